#pragma once

#include "models/AIConversationTurn.h"
#include "models/AIPageContext.h"
#include "models/AISidebarContextChip.h"
#include "models/AISidebarContextMention.h"
#include "models/Uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// A prompt frozen with what goes with it at the moment it is sent.
struct KivoSubmission {
    std::string prompt;                             // trimmed
    std::vector<AISidebarContextChip> contextChips; // none removable
    std::vector<AISidebarContextMention> contextMentions;
    std::vector<AIConversationTurn> recentTurns; // at most the last 6
    // The active tab, when its page goes with the prompt.
    std::optional<Uuid> currentPageTabID;
    // The active tab: the one a browser-control request of the reply acts on.
    std::optional<Uuid> browserControlTabID;
    // Sent when the prompt gathers no context of its own.
    std::optional<AIPageContext> inheritedPageContext;
};

} // namespace orvane

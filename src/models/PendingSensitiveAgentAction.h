#pragma once

#include "models/BrowserAgentRunState.h"
#include "models/PageActionProposal.h"
#include "models/Uuid.h"

#include <string>

namespace orvane {

// An agent step that waits for the user's "Continue" or "Stop".
struct PendingSensitiveAgentAction {
    Uuid id;
    PageActionProposal action;
    BrowserAgentRunState state;
    // The address of the page the step was checked against.
    std::string previousURL;

    friend bool operator==(const PendingSensitiveAgentAction&, const PendingSensitiveAgentAction&) = default;
};

} // namespace orvane

#pragma once

#include "models/AISidebarContextChip.h"
#include "models/AISidebarMessageRole.h"
#include "models/AISidebarResponseFeedback.h"
#include "models/Uuid.h"
#include "platform/Bytes.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One entry of the assistant conversation. Replies and agent runs find
// their message by id and change it in place.
struct AISidebarMessage {
    Uuid id = Uuid::random();
    AISidebarMessageRole role = AISidebarMessageRole::user;
    // The prompt as sent, or the reply received so far.
    std::string text;
    // A reply is arriving, or an agent run reports into the message.
    bool isStreaming = false;
    // A status line shown while the message streams (an agent step's).
    std::optional<std::string> transientStatus;
    // For a user message, the chips that went with the prompt.
    std::vector<AISidebarContextChip> contextChips;
    std::optional<AISidebarResponseFeedback> feedback;
    std::optional<Bytes> responseImageData;

    // There is something to copy: any text (white space too) or image data,
    // whether or not the data decode.
    bool hasCopyableContent() const { return !text.empty() || responseImageData.has_value(); }

    // Every field counts, also the id: a message whose text grew is another value.
    friend bool operator==(const AISidebarMessage& a, const AISidebarMessage& b);
};

} // namespace orvane

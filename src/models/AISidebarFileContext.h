#pragma once

#include "models/Uuid.h"
#include "platform/Bytes.h"

#include <optional>
#include <string>

namespace orvane {

// An uploaded file or a pasted image attached to a prompt, with the text
// that goes to the assistant.
struct AISidebarFileContext {
    Uuid id; // new for every attachment
    std::string name;
    std::string text;
    std::optional<Bytes> previewImageData; // a thumbnail of an image

    friend bool operator==(const AISidebarFileContext& a, const AISidebarFileContext& b);
};

} // namespace orvane

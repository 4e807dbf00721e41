#pragma once

#include "platform/Bytes.h"

#include <optional>
#include <string>

namespace orvane {

// A chip of the assistant composer's row and, once sent, under the user's
// message. Its id tells what it stands for: "current" (the active page),
// "tab-", "history-" or "file-" followed by the item's id.
struct AISidebarContextChip {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string symbolName;
    std::optional<Bytes> faviconData;
    std::optional<Bytes> previewImageData;
    // Only chips of the composer offer a remove control.
    bool isRemovable = false;

    // Every field counts, texts as users read them (canonically equal).
    friend bool operator==(const AISidebarContextChip& a, const AISidebarContextChip& b);
};

} // namespace orvane

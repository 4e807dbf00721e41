#pragma once

#include "models/AISidebarContextMention.h"
#include "platform/Bytes.h"

#include <optional>
#include <string>

namespace orvane {

// One row of the "@" menu: a mention to attach, or the upload row
// (no mention) that opens the file chooser.
struct AISidebarMentionOption {
    std::string id; // "tab-<id>", "history-<id>" or "upload-file"
    std::string title;
    std::optional<std::string> detail;
    std::string symbolName;
    std::optional<Bytes> faviconData;
    std::optional<AISidebarContextMention> mention; // none: upload a file
};

} // namespace orvane

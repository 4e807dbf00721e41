#include "models/AISidebarContextChip.h"
#include "models/AISidebarContextMention.h"
#include "models/AISidebarFileContext.h"
#include "models/AISidebarHistoryContext.h"
#include "models/AISidebarMessage.h"
#include "platform/UnicodeText.h"

#include <algorithm>

namespace orvane {
namespace {

bool sameText(const std::string& a, const std::string& b) {
    return UnicodeText::canonicallyEqual(a, b);
}

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

} // namespace

bool operator==(const AISidebarContextChip& a, const AISidebarContextChip& b) {
    return sameText(a.id, b.id) && sameText(a.title, b.title) && sameText(a.subtitle, b.subtitle) &&
           sameText(a.symbolName, b.symbolName) && a.faviconData == b.faviconData &&
           a.previewImageData == b.previewImageData && a.isRemovable == b.isRemovable;
}

bool operator==(const AISidebarHistoryContext& a, const AISidebarHistoryContext& b) {
    return a.id == b.id && sameText(a.title, b.title) && a.url == b.url;
}

bool operator==(const AISidebarFileContext& a, const AISidebarFileContext& b) {
    return a.id == b.id && sameText(a.name, b.name) && sameText(a.text, b.text) &&
           a.previewImageData == b.previewImageData;
}

bool operator==(const AISidebarMessage& a, const AISidebarMessage& b) {
    return a.id == b.id && a.role == b.role && sameText(a.text, b.text) && a.isStreaming == b.isStreaming &&
           sameText(a.transientStatus, b.transientStatus) && a.contextChips == b.contextChips &&
           a.feedback == b.feedback && a.responseImageData == b.responseImageData;
}

std::string AISidebarContextMention::chipID() const {
    if (const auto* id = tabID())
        return "tab-" + id->string();
    if (const auto* history = historyContext())
        return "history-" + history->id.string();
    return "file-" + fileContext()->id.string();
}

} // namespace orvane

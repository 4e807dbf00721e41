/*
 * Converts page action kinds to and from text through one constant table, which keeps both
 * directions in step. A new kind needs its own entry here and a larger table size, as extending
 * the enum alone adds no text.
 */
#include "models/PageActionKind.h"

#include "models/RawValueTable.h"

namespace orvane::PageActionKinds {

namespace {

constexpr RawValueTable<PageActionKind, 5> table{{{{PageActionKind::navigate, "navigate"},
                                                   {PageActionKind::click, "click"},
                                                   {PageActionKind::select, "select"},
                                                   {PageActionKind::fill, "fill"},
                                                   {PageActionKind::scroll, "scroll"}}}};

} // namespace

std::string rawValue(PageActionKind kind) {
    return table.rawValue(kind);
}

std::optional<PageActionKind> fromRawValue(std::string_view raw) {
    return table.fromRawValue(raw);
}

} // namespace orvane::PageActionKinds

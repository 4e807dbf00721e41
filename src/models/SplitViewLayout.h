#pragma once

#include "models/RawValueTable.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// How split panes are arranged; stored in the window state as its raw value.
enum class SplitViewLayout { horizontal, vertical, grid };

namespace SplitViewLayouts {

inline constexpr RawValueTable<SplitViewLayout, 3> table{{{{SplitViewLayout::horizontal, "horizontal"},
                                                           {SplitViewLayout::vertical, "vertical"},
                                                           {SplitViewLayout::grid, "grid"}}}};

inline std::string rawValue(SplitViewLayout layout) {
    return table.rawValue(layout);
}
// Matches exactly; nothing for any other text.
inline std::optional<SplitViewLayout> fromRawValue(std::string_view text) {
    return table.fromRawValue(text);
}

} // namespace SplitViewLayouts
} // namespace orvane

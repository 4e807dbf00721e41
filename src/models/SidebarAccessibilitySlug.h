#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The identifier slug of a sidebar item's title: lower-cased, letters, marks
// and numbers kept, every run of anything else one "-", no "-" at either end;
// "item" when nothing is left. Titles that differ only in case or punctuation
// share a slug.
std::string sidebarAccessibilitySlug(std::string_view title);
// The tab rows' name for the same rule.
inline std::string orvaneAccessibilitySlug(std::string_view title) {
    return sidebarAccessibilitySlug(title);
}

} // namespace orvane

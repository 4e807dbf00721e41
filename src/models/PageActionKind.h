#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The kind of a browser-agent step on a page, in this order.
enum class PageActionKind { navigate, click, select, fill, scroll };

namespace PageActionKinds {

// "navigate", "click", "select", "fill", "scroll".
std::string rawValue(PageActionKind kind);
std::optional<PageActionKind> fromRawValue(std::string_view raw);

} // namespace PageActionKinds

} // namespace orvane

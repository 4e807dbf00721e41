#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::PropertyListNesting {

// How deep arrays and dictionaries nest in property-list data, XML or binary,
// found without building the list (the parser recurses once per level and
// would exhaust its thread's stack on a crafted file). Counting stops once it
// passes stopAbove. Nothing when binary data's references leave the data or
// run in a loop.
std::optional<std::size_t> depth(std::string_view data, std::size_t stopAbove);

} // namespace orvane::PropertyListNesting

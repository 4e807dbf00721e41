#pragma once

#include <string>

namespace orvane::testing {

// A PNG of the given size in one colour, or of random pixels (which do not
// compress) when noisy.
std::string pngBytes(int width, int height, bool noisy = false);

} // namespace orvane::testing

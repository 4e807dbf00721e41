#pragma once

namespace orvane {

// A light or dark appearance.
enum class ColorScheme { light, dark };

} // namespace orvane

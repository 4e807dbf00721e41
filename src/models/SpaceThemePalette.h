#pragma once

#include "models/SpaceColor.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Hue, saturation and brightness, each 0 to 1.
struct SpaceHsb {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
};

SpaceHsb hsbFromRgb(const SpaceRgb& rgb);
SpaceRgb rgbFromHsb(const SpaceHsb& hsb);

// "#RRGGBB" in upper case, each channel rounded with halves away from zero.
std::string formatSpaceHex(const SpaceRgb& rgb);

// Turns a Space's one to three theme colours into the three colours its
// backdrop paints, deriving the missing ones from the primary colour.
//
// The theme colours are read as device-independent RGB and written back as
// sRGB. GTK paints sRGB and has no other device-independent space, so both
// are sRGB here and a neutral shift gives the input colour back.
struct SpaceThemePalette {
    // None when no text is non-empty.
    static std::optional<std::vector<std::string>> resolvedHexes(const std::vector<std::string>& hexes);
    // "#007AFF" for a text that does not read.
    static std::string shiftedHex(const std::string& hex, double hueOffset, double saturationScale,
                                  double brightnessScale);
};

} // namespace orvane

#pragma once

#include <optional>
#include <string>

namespace orvane {

// A Space colour as sRGB channels from 0 to 1, always opaque.
struct SpaceRgb {
    double red = 0;
    double green = 0;
    double blue = 0;
    friend bool operator==(const SpaceRgb&, const SpaceRgb&) = default;
};

// Reads a Space colour text: "#" characters trimmed from both ends, then
// exactly six characters read as one signed base-16 integer whose low 24 bits
// are red, green and blue. Nothing else is trimmed. None when it does not read.
std::optional<SpaceRgb> parseSpaceHex(const std::string& text);

// The colour every view paints for a Space colour text; a text that does not
// read gives a medium blue, so a damaged theme value still paints.
SpaceRgb spaceColorFromHex(const std::string& text);

inline constexpr SpaceRgb spaceColorFallback{0.43, 0.55, 1.0};

} // namespace orvane

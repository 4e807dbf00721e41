/*
 * Converts colours between RGB and HSB so that missing backdrop colours can be derived by moving
 * hue, saturation and brightness separately. The expansion drops empty texts, then the number left
 * decides which slots are derived. A derived slot goes from hex to RGB to HSB, is shifted and
 * bounded, and comes back as hex. Nothing keeps state between calls.
 */
#include "models/SpaceThemePalette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane {

SpaceHsb hsbFromRgb(const SpaceRgb& rgb) {
    const double maximum = std::max({rgb.red, rgb.green, rgb.blue});
    const double minimum = std::min({rgb.red, rgb.green, rgb.blue});
    const double range = maximum - minimum;
    SpaceHsb hsb;
    hsb.brightness = maximum;
    hsb.saturation = maximum > 0 ? range / maximum : 0;
    // Must return before the hue step, which divides by the range.
    if (range <= 0)
        return hsb; // a grey reports hue 0
    double hue;
    if (maximum == rgb.red)
        hue = (rgb.green - rgb.blue) / range;
    else if (maximum == rgb.green)
        hue = 2 + (rgb.blue - rgb.red) / range;
    else
        hue = 4 + (rgb.red - rgb.green) / range;
    hue /= 6;
    // Only the red branch can go negative, when blue exceeds green: (1, 0, 0.5) gives -0.5 / 6,
    // about -0.083, which wraps to 0.917.
    if (hue < 0)
        hue += 1;
    hsb.hue = hue;
    return hsb;
}

SpaceRgb rgbFromHsb(const SpaceHsb& hsb) {
    const double v = hsb.brightness;
    const double s = hsb.saturation;
    double h = (hsb.hue - std::floor(hsb.hue)) * 6;
    // A tiny negative hue can round up to a full turn, making h exactly 6; the cap keeps it in the
    // last sector, where f = 1 still yields red.
    const int sector = std::min(5, static_cast<int>(h));
    const double f = h - sector;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

std::string formatSpaceHex(const SpaceRgb& rgb) {
    auto channel = [](double c) { return static_cast<unsigned>(std::clamp(std::lround(c * 255), 0L, 255L)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", channel(rgb.red), channel(rgb.green),
                  channel(rgb.blue));
    return text;
}

std::string SpaceThemePalette::shiftedHex(const std::string& hex, double hueOffset, double saturationScale,
                                          double brightnessScale) {
    auto rgb = parseSpaceHex(hex);
    if (!rgb)
        return "#007AFF";
    SpaceHsb hsb = hsbFromRgb(*rgb);
    // fmod keeps the sign, so hue 0.01 shifted by -0.015 gives -0.005 and needs the wrap to 0.995.
    double hue = std::fmod(hsb.hue + hueOffset, 1.0);
    if (hue < 0)
        hue += 1;
    hsb.hue = hue;
    // The floor also lifts a grey's zero saturation to 0.16.
    hsb.saturation = std::min(std::max(hsb.saturation * saturationScale, 0.16), 0.94);
    hsb.brightness = std::min(std::max(hsb.brightness * brightnessScale, 0.24), 0.98);
    return formatSpaceHex(rgbFromHsb(hsb));
}

std::optional<std::vector<std::string>>
SpaceThemePalette::resolvedHexes(const std::vector<std::string>& hexes) {
    std::vector<std::string> kept;
    // Empty texts go first, so the primary is the first non-empty entry.
    for (const auto& hex : hexes)
        if (!hex.empty())
            kept.push_back(hex);
    switch (kept.size()) {
    case 0:
        return std::nullopt;
    case 1:
        return std::vector<std::string>{shiftedHex(kept[0], -0.015, 1.08, 1.08), kept[0],
                                        shiftedHex(kept[0], 0.045, 0.72, 0.92)};
    case 2:
        return std::vector<std::string>{kept[0], shiftedHex(kept[0], 0.1, 0.72, 1.08), kept[1]};
    default:
        kept.resize(3);
        return kept;
    }
}

} // namespace orvane

/*
 * Picks dark or light text by working out which needs the weaker overlay on the backdrop's
 * colours. Theme colours are first expanded to the palette, each readable entry becomes a
 * luminance, and the darkest and brightest of these decide. The resulting flag selects both the
 * text shade and the overlay colour, so the two fields belong together.
 */
#include "models/SpaceThemeReadability.h"

#include "models/SpaceColor.h"
#include "models/SpaceThemePalette.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace orvane {

namespace {

// Black text reaches a contrast of 4.5 here: (0.175 + 0.05) / 0.05.
constexpr double kDarkTextFloor = 0.175;
// White text reaches 4.5 here: 1.05 / (11/60 + 0.05).
constexpr double kLightTextCeiling = 11.0 / 60.0;
// Near this luminance black and white text contrast about equally, at roughly 4.58.
constexpr double kTieBreakMean = 0.179;

double linearized(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

std::optional<double> SpaceThemeReadability::relativeLuminance(const std::string& hex) {
    auto rgb = parseSpaceHex(hex);
    if (!rgb)
        return std::nullopt;
    return relativeLuminance(rgb->red, rgb->green, rgb->blue);
}

double SpaceThemeReadability::relativeLuminance(double red, double green, double blue) {
    return 0.2126 * linearized(red) + 0.7152 * linearized(green) + 0.0722 * linearized(blue);
}

double SpaceThemeReadability::contrastRatio(double luminance, double otherLuminance) {
    return (std::max(luminance, otherLuminance) + 0.05) / (std::min(luminance, otherLuminance) + 0.05);
}

SpaceThemeReadability
SpaceThemeReadability::resolvedForPalette(const std::vector<std::string>& paletteHexes) {
    std::vector<double> luminances;
    for (const auto& hex : paletteHexes)
        if (auto luminance = relativeLuminance(hex))
            luminances.push_back(*luminance);
    // With no readable colour the defaults stand: light text, no overlay.
    if (luminances.empty())
        return {};
    double minimum = *std::min_element(luminances.begin(), luminances.end());
    double maximum = *std::max_element(luminances.begin(), luminances.end());
    // Solves minimum + a * (1 - minimum) = floor for the white overlay's alpha. A minimum of 0.01
    // needs 0.165 / 0.99, about 0.167.
    double lighten = minimum < kDarkTextFloor ? (kDarkTextFloor - minimum) / (1 - minimum) : 0;
    // Solves maximum * (1 - a) = ceiling for the black overlay. A maximum of 0.5 needs about
    // 0.633, so with the minimum above, dark text wins.
    double darken = maximum > kLightTextCeiling ? 1 - kLightTextCeiling / maximum : 0;
    if (lighten < darken)
        return {true, lighten};
    if (darken < lighten)
        return {false, darken};
    // Both strengths are equal here, for instance both 0 when every luminance lies between floor
    // and ceiling, so either can be returned.
    double mean = std::accumulate(luminances.begin(), luminances.end(), 0.0) / luminances.size();
    return {mean >= kTieBreakMean, lighten};
}

SpaceThemeReadability SpaceThemeReadability::resolved(const std::vector<std::string>& themeHexes) {
    auto palette = SpaceThemePalette::resolvedHexes(themeHexes);
    return palette ? resolvedForPalette(*palette) : SpaceThemeReadability{};
}

SpaceThemeReadability::Rgba SpaceThemeReadability::overlayColor() const {
    double level = prefersDarkForeground ? 1.0 : 0.0;
    return {level, level, level, overlayStrength};
}

} // namespace orvane

#include "models/SpaceThemeReadability.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace orvane {

namespace {

constexpr double kDarkTextFloor = 0.175;
constexpr double kLightTextCeiling = 11.0 / 60.0;
constexpr double kTieBreakMean = 0.179;

double linearized(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

std::optional<double> SpaceThemeReadability::relativeLuminance(const std::string& hex) {
    std::size_t begin = hex.find_first_not_of('#');
    if (begin == std::string::npos)
        return std::nullopt;
    std::size_t end = hex.find_last_not_of('#');
    std::string digits = hex.substr(begin, end - begin + 1);
    if (digits.size() != 6)
        return std::nullopt;
    // A leading "+" leaves the value valid, as the standard parser allows.
    std::size_t first = digits[0] == '+' ? 1 : 0;
    if (first == digits.size())
        return std::nullopt;
    unsigned long value = 0;
    for (std::size_t i = first; i < digits.size(); ++i) {
        char c = digits[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 16 + std::stoul(std::string(1, c), nullptr, 16);
    }
    double red = linearized(((value >> 16) & 0xFF) / 255.0);
    double green = linearized(((value >> 8) & 0xFF) / 255.0);
    double blue = linearized((value & 0xFF) / 255.0);
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue;
}

SpaceThemeReadability
SpaceThemeReadability::resolvedForPalette(const std::vector<std::string>& paletteHexes) {
    std::vector<double> luminances;
    for (const auto& hex : paletteHexes)
        if (auto luminance = relativeLuminance(hex))
            luminances.push_back(*luminance);
    if (luminances.empty())
        return {};
    double minimum = *std::min_element(luminances.begin(), luminances.end());
    double maximum = *std::max_element(luminances.begin(), luminances.end());
    double lighten = minimum < kDarkTextFloor ? (kDarkTextFloor - minimum) / (1 - minimum) : 0;
    double darken = maximum > kLightTextCeiling ? 1 - kLightTextCeiling / maximum : 0;
    if (lighten < darken)
        return {true, lighten};
    if (darken < lighten)
        return {false, darken};
    double mean = std::accumulate(luminances.begin(), luminances.end(), 0.0) / luminances.size();
    return {mean >= kTieBreakMean, lighten};
}

SpaceThemeReadability::Rgba SpaceThemeReadability::overlayColor() const {
    double level = prefersDarkForeground ? 1.0 : 0.0;
    return {level, level, level, overlayStrength};
}

} // namespace orvane

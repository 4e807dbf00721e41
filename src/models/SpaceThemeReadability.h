#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Whether text and icons over a Space's theme should be dark or light, and how
// strong a readability overlay the theme backdrop needs.
struct SpaceThemeReadability {
    bool prefersDarkForeground = false;
    double overlayStrength = 0; // 0 to 1; 0 is no overlay

    // From the Space's resolved palette (the colours its backdrop paints, as the
    // theme palette expands them from the Space's theme colours).
    static SpaceThemeReadability resolvedForPalette(const std::vector<std::string>& paletteHexes);
    // From a Space's theme colours, expanded to the palette its backdrop paints.
    static SpaceThemeReadability resolved(const std::vector<std::string>& themeHexes);

    // WCAG relative luminance of a "#RRGGBB" text; nothing when it does not parse.
    static std::optional<double> relativeLuminance(const std::string& hex);
    // The same of sRGB components from 0 to 1.
    static double relativeLuminance(double red, double green, double blue);
    // WCAG contrast ratio of two relative luminances, from 1 to 21.
    static double contrastRatio(double luminance, double otherLuminance);

    // The overlay is white over dark text, black over light text.
    struct Rgba {
        double red, green, blue, alpha;
    };
    Rgba overlayColor() const;

    bool operator==(const SpaceThemeReadability&) const = default;
};

} // namespace orvane

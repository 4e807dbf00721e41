#pragma once

#include "models/SpaceColor.h"
#include "models/SpaceThemeReadability.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

class BrowserStore;
class SpaceSetupModel;

// One colour laid over the window's base colours at an opacity.
struct BackdropTint {
    SpaceRgb color;
    double opacity = 0;
    friend bool operator==(const BackdropTint&, const BackdropTint&) = default;
};

// The browsing tint of one Space: the mean of its readable colours.
std::optional<BackdropTint> browsingTint(const std::vector<std::string>& hexes, double themeOpacity);
// The tint partway (t, 0 to 1) from one Space's to another's: a colour fades
// out toward a Space without one instead of changing.
std::optional<BackdropTint> blendedTint(const std::optional<BackdropTint>& current,
                                        const std::optional<BackdropTint>& destination, double t);

// What the window and sidebar backdrops draw over their base colours, worked
// out afresh from the store and its chrome transition.
struct WindowBackdropModel {
    // A new Space is being set up: strong tint, themed backdrop, readability.
    bool usesSetupInterface = false;
    std::optional<BackdropTint> tint;
    // Browsing: the dot texture's opacity; 0 draws none.
    double dotOpacity = 0;
    // Setup: the themed backdrop's colours, strength and texture.
    std::vector<std::string> themeHexes;
    double themeIntensity = 0;
    double themeTexture = 0;
    std::optional<SpaceThemeReadability::Rgba> readabilityOverlay;
    // Changes of the theme values are eased, except while the composer or a
    // colour preview is up.
    bool animatesThemeChanges = true;

    // `fraction` replaces the transition's own for the blend, so a view can
    // ease it; the transition still decides whether there is a destination.
    static WindowBackdropModel make(const BrowserStore& store, const SpaceSetupModel& setup,
                                    std::optional<double> fraction = std::nullopt);

    friend bool operator==(const WindowBackdropModel&, const WindowBackdropModel&);
};

} // namespace orvane

/*
 * Works out the tint, dots and overlay of a window's backdrops as plain values, keeping no state
 * between calls. make reads the setup model's active theme first; while a new Space is being set
 * up it fills the setup fields and returns early. Otherwise it looks for a Space being switched
 * to, averages each Space's colours with browsingTint and mixes the two tints with blendedTint.
 */
#include "stores/WindowBackdropModel.h"

#include "stores/BrowserStore.h"
#include "stores/SpaceSetupModel.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr SpaceRgb privateTint{0.62, 0.62, 0.64};

// The opacity grows with the theme's intensity up to a ceiling: a multiplier of 1 gives 0.38, and
// from about 1.37 it stays at 0.52.
double tintOpacity(double themeOpacity) {
    return std::min(0.38 * SpaceSetupModel::themeIntensityMultiplier(themeOpacity), 0.52);
}

// NaN needs its own case because std::clamp would hand it back and it would spread into every
// blended value.
double clampedFraction(double fraction) {
    return std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
}

} // namespace

std::optional<BackdropTint> browsingTint(const std::vector<std::string>& hexes, double themeOpacity) {
    SpaceRgb sum;
    int count = 0;
    for (const auto& hex : hexes)
        if (auto rgb = parseSpaceHex(hex)) {
            sum.red += rgb->red;
            sum.green += rgb->green;
            sum.blue += rgb->blue;
            ++count;
        }
    // Unreadable colours are not counted, so reds of 0.2 and 0.6 beside one unreadable entry
    // average 0.4; with none readable there is no tint and no division by zero.
    if (count == 0)
        return std::nullopt;
    return BackdropTint{{sum.red / count, sum.green / count, sum.blue / count}, tintOpacity(themeOpacity)};
}

std::optional<BackdropTint> blendedTint(const std::optional<BackdropTint>& current,
                                        const std::optional<BackdropTint>& destination, double t) {
    if (!current && !destination)
        return std::nullopt;
    // With one side missing only the opacity moves: at t 0.25 an opacity of 0.4 becomes 0.1 while
    // fading in and 0.3 while fading out.
    if (!current)
        return BackdropTint{destination->color, t * destination->opacity};
    if (!destination)
        return BackdropTint{current->color, (1 - t) * current->opacity};
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    const SpaceRgb& a = current->color;
    const SpaceRgb& b = destination->color;
    return BackdropTint{{mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)},
                        mix(current->opacity, destination->opacity)};
}

WindowBackdropModel WindowBackdropModel::make(const BrowserStore& store, const SpaceSetupModel& setup,
                                              std::optional<double> fraction) {
    WindowBackdropModel model;
    const auto hexes = setup.activeThemeColorHexes();
    const double opacity = setup.activeThemeOpacity();
    const double texture = setup.activeThemeTexture();
    model.usesSetupInterface = setup.isSpaceSetupPresented() && !setup.editingSpaceID();
    // Editing an existing Space keeps the browsing look but still stops the easing.
    model.animatesThemeChanges = !setup.isSpaceSetupPresented() && !setup.isSpaceThemeColorPreviewActive();
    const double multiplier = SpaceSetupModel::themeIntensityMultiplier(opacity);

    if (model.usesSetupInterface) {
        if (!hexes.empty()) {
            model.tint = BackdropTint{spaceColorFromHex(hexes.front()), 0.74};
            auto readability = SpaceThemeReadability::resolved(hexes);
            if (readability.overlayStrength > 0)
                model.readabilityOverlay = readability.overlayColor();
        }
        model.themeHexes = hexes;
        model.themeIntensity = (hexes.empty() ? 0.08 : 0.04) * multiplier;
        model.themeTexture = texture;
        return model;
    }

    const auto& transition = store.chromeTransition();
    const BrowserSpace* destination = nullptr;
    // A destination that is the active Space, or is not in the list, leaves the pointer null and
    // the active theme unblended.
    if (transition.fraction() > 0 && transition.destinationSpaceID() &&
        *transition.destinationSpaceID() != store.activeSpaceID())
        for (const auto& space : store.spaces())
            if (space.id == *transition.destinationSpaceID()) {
                destination = &space;
                break;
            }
    const double t = clampedFraction(fraction.value_or(transition.fraction()));

    auto current = browsingTint(hexes, opacity);
    double chromeTexture = texture;
    if (destination) {
        current = blendedTint(current,
                              browsingTint(destination->themePaletteHexes(), destination->themeOpacity), t);
        chromeTexture = texture + (destination->themeTexture - texture) * t;
    }
    // A private window drops the Space colours just worked out, yet its dots still follow the
    // theme's texture.
    if (store.isPrivate())
        model.tint = BackdropTint{privateTint, 0.1};
    else
        model.tint = current;
    // Any texture above 0 starts from 0.025 and the opacity tops out at 0.145; a texture of 0.5
    // gives 0.085.
    if (chromeTexture > 0)
        model.dotOpacity = 0.025 + 0.12 * std::min(chromeTexture, 1.0);
    return model;
}

bool operator==(const WindowBackdropModel& a, const WindowBackdropModel& b) {
    auto sameOverlay = [](const auto& x, const auto& y) {
        if (x.has_value() != y.has_value())
            return false;
        return !x || (x->red == y->red && x->green == y->green && x->blue == y->blue && x->alpha == y->alpha);
    };
    return a.usesSetupInterface == b.usesSetupInterface && a.tint == b.tint && a.dotOpacity == b.dotOpacity &&
           a.themeHexes == b.themeHexes && a.themeIntensity == b.themeIntensity &&
           a.themeTexture == b.themeTexture && sameOverlay(a.readabilityOverlay, b.readabilityOverlay) &&
           a.animatesThemeChanges == b.animatesThemeChanges;
}

} // namespace orvane

#include "models/SpaceThemeAppearance.h"

#include "platform/Localization.h"

namespace orvane {

std::string rawValue(SpaceThemeAppearance appearance) {
    switch (appearance) {
    case SpaceThemeAppearance::automatic:
        return "automatic";
    case SpaceThemeAppearance::light:
        return "light";
    case SpaceThemeAppearance::dark:
        return "dark";
    }
    return "automatic";
}

std::optional<SpaceThemeAppearance> spaceThemeAppearanceFromRawValue(std::string_view text) {
    for (auto appearance : allSpaceThemeAppearances)
        if (rawValue(appearance) == text)
            return appearance;
    return std::nullopt;
}

std::string title(SpaceThemeAppearance appearance) {
    switch (appearance) {
    case SpaceThemeAppearance::automatic:
        return tr("Automatic");
    case SpaceThemeAppearance::light:
        return tr("Light");
    case SpaceThemeAppearance::dark:
        return tr("Dark");
    }
    return tr("Automatic");
}

std::string symbolName(SpaceThemeAppearance appearance) {
    switch (appearance) {
    case SpaceThemeAppearance::automatic:
        return "sparkles";
    case SpaceThemeAppearance::light:
        return "sun.max.fill";
    case SpaceThemeAppearance::dark:
        return "moon.fill";
    }
    return "sparkles";
}

} // namespace orvane

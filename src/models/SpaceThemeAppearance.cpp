/*
 * Converts an appearance to and from its raw value through one table, and gives it a translated
 * label and a symbol for display.
 */
#include "models/SpaceThemeAppearance.h"

#include "models/RawValueTable.h"
#include "platform/Localization.h"

namespace orvane {

namespace {
// These texts stay the same in every language, unlike the titles below, so they can be read back.
constexpr RawValueTable<SpaceThemeAppearance, 3> rawValues{{{
    {SpaceThemeAppearance::automatic, "automatic"},
    {SpaceThemeAppearance::light, "light"},
    {SpaceThemeAppearance::dark, "dark"},
}}};
} // namespace

std::string rawValue(SpaceThemeAppearance appearance) {
    return rawValues.rawValue(appearance);
}

std::optional<SpaceThemeAppearance> spaceThemeAppearanceFromRawValue(std::string_view text) {
    return rawValues.fromRawValue(text);
}

std::string title(SpaceThemeAppearance appearance) {
    switch (appearance) {
    case SpaceThemeAppearance::light:
        return tr("Light");
    case SpaceThemeAppearance::dark:
        return tr("Dark");
    // Leaves the switch to share the last return with a value outside the enum, so both read as
    // automatic.
    case SpaceThemeAppearance::automatic:
        break;
    }
    return tr("Automatic");
}

std::string symbolName(SpaceThemeAppearance appearance) {
    switch (appearance) {
    case SpaceThemeAppearance::light:
        return "sun.max.fill";
    case SpaceThemeAppearance::dark:
        return "moon.fill";
    case SpaceThemeAppearance::automatic:
        break;
    }
    return "sparkles";
}

} // namespace orvane

#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The appearance a Space's theme asks of the window; coded as its raw value.
enum class SpaceThemeAppearance { automatic, light, dark };

inline constexpr std::array<SpaceThemeAppearance, 3> allSpaceThemeAppearances = {
    SpaceThemeAppearance::automatic, SpaceThemeAppearance::light, SpaceThemeAppearance::dark};

// "automatic", "light", "dark"; also the id.
std::string rawValue(SpaceThemeAppearance appearance);
std::optional<SpaceThemeAppearance> spaceThemeAppearanceFromRawValue(std::string_view text);
// Labels of the theme editor's choices (title localised).
std::string title(SpaceThemeAppearance appearance);
std::string symbolName(SpaceThemeAppearance appearance);

} // namespace orvane

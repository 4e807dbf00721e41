#pragma once

#include "platform/Forward.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// The tips of the quick tour, in tour order; the raw values are the integers.
enum class InitialTourTip : int { commandBar = 0, spaces = 1, ask = 2 };

inline std::optional<InitialTourTip> initialTourTipFromRawValue(std::int64_t value) {
    if (value < 0 || value > 2)
        return std::nullopt;
    return static_cast<InitialTourTip>(value);
}

namespace InitialTourTips {

inline constexpr std::array<InitialTourTip, 3> all{InitialTourTip::commandBar, InitialTourTip::spaces,
                                                   InitialTourTip::ask};

// The tip after or before `tip` in tour order; none past either end.
std::optional<InitialTourTip> next(InitialTourTip tip);
std::optional<InitialTourTip> previous(InitialTourTip tip);

// Localised texts of the tip's bubble. Those naming keys name the ones in
// force now; a shortcut the user removed is named by none.
std::string title(InitialTourTip tip);
std::string detail(InitialTourTip tip, const Preferences& preferences);
std::string accessibilityShortcutLabel(InitialTourTip tip, const Preferences& preferences);
// Fixed: "command-bar", "spaces", "ask".
std::string identifier(InitialTourTip tip);
std::string symbolName(InitialTourTip tip);
// The key caps shown in the bubble, as the keys are pressed here ("Ctrl+T"):
// the command's shortcut in force, empty when it has none.
std::string shortcut(InitialTourTip tip, const Preferences& preferences);

} // namespace InitialTourTips
} // namespace orvane

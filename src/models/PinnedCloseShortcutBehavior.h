#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// What the close-tab command does to a pinned or favorite tab.
enum class PinnedCloseShortcutBehavior {
    resetUnloadSwitch,
    unloadSwitch,
    resetSwitch,
    switchOnly,
    reset,
    close
};

namespace PinnedCloseShortcutBehaviors {

std::string rawValue(PinnedCloseShortcutBehavior behavior);
// The case with that raw value; the first case for an absent or unknown text.
PinnedCloseShortcutBehavior fromSettingValue(const std::optional<std::string>& text);

bool resetsURL(PinnedCloseShortcutBehavior behavior);
bool unloadsWebView(PinnedCloseShortcutBehavior behavior);
bool switchesToNextTab(PinnedCloseShortcutBehavior behavior);

} // namespace PinnedCloseShortcutBehaviors
} // namespace orvane

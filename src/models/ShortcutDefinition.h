#pragma once

namespace orvane {

// A remappable keyboard command: its raw value names its stored setting
// ("OrvaneShortcut." + rawValue), and its default applies while none is stored.
struct ShortcutDefinition {
    const char* rawValue;
    const char* defaultShortcut;

    // The commands whose tooltips show their key caps.
    static const ShortcutDefinition toggleSidebar;
    static const ShortcutDefinition goBack;
    static const ShortcutDefinition goForward;
    static const ShortcutDefinition reloadTab;
    static const ShortcutDefinition stopLoading;
};

inline constexpr ShortcutDefinition ShortcutDefinition::toggleSidebar{"toggleSidebar", "Command-S"};
inline constexpr ShortcutDefinition ShortcutDefinition::goBack{"goBack", "Command-Left"};
inline constexpr ShortcutDefinition ShortcutDefinition::goForward{"goForward", "Command-Right"};
inline constexpr ShortcutDefinition ShortcutDefinition::reloadTab{"reloadTab", "Command-R"};
inline constexpr ShortcutDefinition ShortcutDefinition::stopLoading{"stopLoading", "Command-."};

} // namespace orvane

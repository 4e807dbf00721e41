#pragma once

#include "models/ShortcutDefinition.h"

#include <string>

namespace orvane {

// What one row of the shortcut settings shows for a command, from the value
// stored for it (storedShortcut) and the others' (which decide whether Ctrl
// reaches a Control chord), and what its remove/restore button would store.
struct ShortcutSettingsRowState {
    std::string displayShortcut; // the shortcut in force as pressed ("Shift+Ctrl+T"), or "None"
    bool isRemoved = false;      // "none" is stored
    bool canReset = false;       // anything is stored
    std::string toggleSymbol;    // "plus" to restore, "minus" to remove
    std::string toggleTooltip;
    std::string valueAfterToggle; // empty (back to the default) or "none"

    static ShortcutSettingsRowState of(const ShortcutDefinition& command, const Preferences& preferences);
};

} // namespace orvane

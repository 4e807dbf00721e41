/*
 * Reads the command's stored text once and derives the label, the button and its next value from
 * that one read, so they cannot disagree.
 */
#include "models/ShortcutSettingsRowState.h"

#include "models/ShortcutKeyCaps.h"
#include "platform/Localization.h"

namespace orvane {

ShortcutSettingsRowState ShortcutSettingsRowState::of(const ShortcutDefinition& command,
                                                      const Preferences& preferences) {
    ShortcutSettingsRowState state;
    const std::string stored = command.storedShortcut(preferences);
    const auto text = command.currentShortcutText(stored);
    // In the keys' names here; a text that is no shortcut is shown as stored.
    state.displayShortcut = text ? ShortcutKeyCaps::shown(*text, preferences) : "None";
    state.isRemoved = stored == "none";
    // A stored "none" counts too, so a removed shortcut can be reset.
    state.canReset = !stored.empty();
    state.toggleSymbol = state.isRemoved ? "plus" : "minus";
    state.toggleTooltip = state.isRemoved ? tr("Restore Shortcut") : tr("Remove Shortcut");
    // Restoring brings back the default, not an earlier custom shortcut.
    state.valueAfterToggle = state.isRemoved ? "" : "none";
    return state;
}

} // namespace orvane

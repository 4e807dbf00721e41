#include "models/ShortcutSettingsRowState.h"

#include "platform/Localization.h"

namespace orvane {

ShortcutSettingsRowState ShortcutSettingsRowState::of(const ShortcutDefinition& command) {
    const std::string stored = command.storedShortcut();
    ShortcutSettingsRowState state;
    state.displayShortcut = command.currentShortcutText().value_or("None");
    state.isRemoved = stored == "none";
    state.canReset = !stored.empty();
    state.toggleSymbol = state.isRemoved ? "plus" : "minus";
    state.toggleTooltip = state.isRemoved ? tr("Restore Shortcut") : tr("Remove Shortcut");
    state.valueAfterToggle = state.isRemoved ? "" : "none";
    return state;
}

} // namespace orvane

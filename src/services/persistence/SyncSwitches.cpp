/*
 * Changes the two sync switches for a pane and stores each change in the same call. Both members
 * are loaded in the constructor and not read back, so a setter has to keep them in line with what
 * it makes the preferences hold.
 */
#include "services/persistence/SyncSwitches.h"

#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "services/persistence/SyncPreferences.h"

namespace orvane {

SyncSwitches::SyncSwitches(Preferences& preferences)
    : preferences_(preferences), workspace_(SyncPreferences::syncsWorkspaceWithICloud(preferences)),
      history_(SyncPreferences::syncsHistoryWithICloud(preferences)) {}

void SyncSwitches::setWorkspace(bool value) {
    workspace_ = value;
    SyncPreferences::setSyncsWorkspaceWithICloud(preferences_, value);
    // The stored history switch goes off inside the call above; the member has to follow here.
    if (!value)
        history_ = false;
    message_ = value ? tr("Orvane will sync your workspace after it restarts.")
                     : tr("Orvane will keep Spaces and tabs on this computer only after it restarts.");
}

void SyncSwitches::setHistory(bool value) {
    // With both off, setHistory(true) ends with both on; setHistory(false) leaves the workspace
    // alone.
    if (value && !workspace_) {
        workspace_ = true;
        preferences_.setBool(SyncPreferences::workspaceKey, true);
    }
    history_ = value;
    SyncPreferences::setSyncsHistoryWithICloud(preferences_, value);
    message_ = value ? tr("Orvane will sync history after it restarts.")
                     : tr("Orvane will keep history on this computer only after it restarts.");
}

} // namespace orvane

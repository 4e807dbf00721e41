#include "services/persistence/SyncPreferences.h"

#include "platform/Preferences.h"

namespace orvane {

bool SyncPreferences::syncsWorkspaceWithICloud() {
    return Preferences::standard().boolValue(workspaceKey, true);
}

void SyncPreferences::setSyncsWorkspaceWithICloud(bool value) {
    Preferences::standard().setBool(workspaceKey, value);
    if (!value)
        Preferences::standard().setBool(historyKey, false);
}

bool SyncPreferences::syncsHistoryWithICloud() {
    return Preferences::standard().boolValue(historyKey, false);
}

void SyncPreferences::setSyncsHistoryWithICloud(bool value) {
    Preferences::standard().setBool(historyKey, value);
}

} // namespace orvane

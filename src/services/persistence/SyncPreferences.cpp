/*
 * Reads and writes the two sync switches in a preferences store. The overloads without a store
 * argument forward to the standard one, so both forms follow the same rules.
 */
#include "services/persistence/SyncPreferences.h"

#include "platform/Preferences.h"

namespace orvane {

bool SyncPreferences::syncsWorkspaceWithICloud() {
    return syncsWorkspaceWithICloud(Preferences::standard());
}

bool SyncPreferences::syncsWorkspaceWithICloud(const Preferences& preferences) {
    return preferences.boolValue(workspaceKey, true);
}

void SyncPreferences::setSyncsWorkspaceWithICloud(bool value) {
    setSyncsWorkspaceWithICloud(Preferences::standard(), value);
}

void SyncPreferences::setSyncsWorkspaceWithICloud(Preferences& preferences, bool value) {
    preferences.setBool(workspaceKey, value);
    // Turning the workspace off also turns history off, so switching the workspace back on later
    // leaves history off until it is set again.
    if (!value)
        preferences.setBool(historyKey, false);
}

bool SyncPreferences::syncsHistoryWithICloud() {
    return syncsHistoryWithICloud(Preferences::standard());
}

bool SyncPreferences::syncsHistoryWithICloud(const Preferences& preferences) {
    return preferences.boolValue(historyKey, false);
}

void SyncPreferences::setSyncsHistoryWithICloud(bool value) {
    setSyncsHistoryWithICloud(Preferences::standard(), value);
}

void SyncPreferences::setSyncsHistoryWithICloud(Preferences& preferences, bool value) {
    // Stored without looking at the workspace switch; PersistenceSyncConfiguration::current()
    // combines the two.
    preferences.setBool(historyKey, value);
}

} // namespace orvane

#pragma once

namespace orvane {

class Preferences;

// The two mirroring switches in the preferences; read at the next launch.
// The forms without preferences work on the process's preferences.
struct SyncPreferences {
    static constexpr const char* workspaceKey = "Orvane.Sync.WorkspaceWithICloud";
    static constexpr const char* historyKey = "Orvane.Sync.HistoryWithICloud";

    static bool syncsWorkspaceWithICloud(); // true when absent or not a Boolean
    static bool syncsWorkspaceWithICloud(const Preferences& preferences);
    // Switching the workspace off switches history off too.
    static void setSyncsWorkspaceWithICloud(bool value);
    static void setSyncsWorkspaceWithICloud(Preferences& preferences, bool value);
    static bool syncsHistoryWithICloud(); // false when absent
    static bool syncsHistoryWithICloud(const Preferences& preferences);
    static void setSyncsHistoryWithICloud(bool value);
    static void setSyncsHistoryWithICloud(Preferences& preferences, bool value);
};

} // namespace orvane

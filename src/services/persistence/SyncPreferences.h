#pragma once

namespace orvane {

// The two mirroring switches in the preferences; read at the next launch.
struct SyncPreferences {
    static constexpr const char* workspaceKey = "Orvane.Sync.WorkspaceWithICloud";
    static constexpr const char* historyKey = "Orvane.Sync.HistoryWithICloud";

    static bool syncsWorkspaceWithICloud(); // true when absent or not a Boolean
    // Switching the workspace off switches history off too.
    static void setSyncsWorkspaceWithICloud(bool value);
    static bool syncsHistoryWithICloud(); // false when absent
    static void setSyncsHistoryWithICloud(bool value);
};

} // namespace orvane

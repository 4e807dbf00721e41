#pragma once

#include <optional>
#include <string>

namespace orvane {

class Preferences;

// The two sync switches as a settings pane shows them: read once when the
// pane is made, then changed only through the pane, which stores each
// change at once. History never syncs without the workspace. The stored
// switches take effect at the next launch.
class SyncSwitches {
public:
    explicit SyncSwitches(Preferences& preferences);

    bool workspace() const { return workspace_; }
    bool history() const { return history_; }

    // Turning the workspace off turns history off too.
    void setWorkspace(bool value);
    // Turning history on turns the workspace on first.
    void setHistory(bool value);

    // What the last change will do at the next launch; none before any change.
    const std::optional<std::string>& message() const { return message_; }

private:
    Preferences& preferences_;
    bool workspace_;
    bool history_;
    std::optional<std::string> message_;
};

} // namespace orvane

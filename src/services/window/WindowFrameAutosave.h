#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// A window's remembered size and maximised state. The desktop places windows
// itself, so the position is not kept.
struct SavedWindowFrame {
    int width = 0;
    int height = 0;
    bool maximized = false;

    bool operator==(const SavedWindowFrame&) const = default;
};

// Frames saved in the preferences under the window's autosave name
// ("Orvane.BrowserWindow." followed by the window's scene identifier).
namespace WindowFrameAutosave {
std::optional<SavedWindowFrame> load(const std::string& autosaveName);
void save(const std::string& autosaveName, const SavedWindowFrame& frame);
// The frame of a window that will not come back.
void forget(const std::string& autosaveName);
// Every frame saved under the prefix but those of these windows: each window
// ever closed left its own behind.
void forgetAllBut(const std::string& prefix, const std::vector<std::string>& autosaveNames);
} // namespace WindowFrameAutosave

} // namespace orvane

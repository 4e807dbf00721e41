#pragma once

#include <optional>
#include <string>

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
} // namespace WindowFrameAutosave

} // namespace orvane

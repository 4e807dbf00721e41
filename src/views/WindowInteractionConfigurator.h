#pragma once

#include "platform/ScopedConnection.h"
#include "platform/Subscriptions.h"
#include "services/window/WindowFrameAutosave.h"

#include <gtkmm/window.h>
#include <sigc++/sigc++.h>

#include <optional>
#include <string>

namespace orvane::views {

// Sets up a browser window itself: the minimum size (less on a smaller
// screen), the title-less title bar, the private title, and the window's size
// and maximised state, restored once per window and autosave name and saved
// under that name as they change.
// Private windows always open at the initial frame and are never saved.
class WindowInteractionConfigurator {
public:
    static constexpr int minimumWidth = 980;
    static constexpr int minimumHeight = 640;

    WindowInteractionConfigurator() = default;
    WindowInteractionConfigurator(const WindowInteractionConfigurator&) = delete;
    WindowInteractionConfigurator& operator=(const WindowInteractionConfigurator&) = delete;

    // Safe to call on every update of the window root: the frame is placed
    // only when the window or the autosave name is new.
    void configure(Gtk::Window* window, const std::string& autosaveName, bool isPrivate);
    // Writes the window's current size now (the window is closing).
    void saveFrame();

    // The size of the window's monitor (the first monitor before the window is
    // shown) without the desktop's panels; 980 × 640 without any monitor.
    static SavedWindowFrame initialWindowFrame(Gtk::Window& window);
    static void configureWindowInterface(Gtk::Window& window);

private:
    void watch(Gtk::Window& window);
    void scheduleSave();

    Gtk::Window* configuredWindow_ = nullptr;
    std::optional<std::string> configuredAutosaveName_;
    bool isPrivate_ = false;
    ScopedConnection pendingSave_;
    Subscriptions watches_; // of configuredWindow_
};

} // namespace orvane::views

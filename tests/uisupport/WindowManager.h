#pragma once

#include <glib.h>

namespace orvane::testing {

// openbox on the test's display, until the object goes: without a window
// manager X11 has no full screen, and moves or maximizes no window.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    static bool isInstalled();
    // It has taken the display.
    bool managing() const { return managing_; }

private:
    GPid pid_ = 0;
    bool managing_ = false;
};

} // namespace orvane::testing

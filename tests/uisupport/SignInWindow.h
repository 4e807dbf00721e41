#pragma once

#include "support/TestEnvironment.h"

#include <gtkmm/window.h>
#include <webkit/webkit.h>

namespace orvane::testing {

// The account sign-in window once its page has loaded, or null when none
// is shown within the time.
inline Gtk::Window* loadedSignInWindow(double seconds = 20) {
    Gtk::Window* found = nullptr;
    runMainLoopUntil(
        [&] {
            for (auto* shown : Gtk::Window::list_toplevels())
                if (shown->get_name() == "web-auth-window" && shown->get_mapped())
                    if (auto* view = WEBKIT_WEB_VIEW(shown->get_child()->gobj());
                        !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view))
                        return (found = shown) != nullptr;
            return false;
        },
        seconds);
    return found;
}

} // namespace orvane::testing

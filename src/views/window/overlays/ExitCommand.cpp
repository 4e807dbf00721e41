/*
 * Attaches a key controller that turns Escape into a callback.
 */
#include "views/window/overlays/ExitCommand.h"

#include <gtkmm/eventcontrollerkey.h>

#include <gdk/gdkkeysyms.h>

namespace orvane::views {

// The action must not be empty, as it is called unchecked.
void onExitCommand(Gtk::Widget& widget, std::function<void()> action) {
    auto keys = Gtk::EventControllerKey::create();
    // Capturing lets the widget see Escape before a focused child can use it.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [action = std::move(action)](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape)
                return false;
            action();
            return true;
        },
        false);
    widget.add_controller(keys);

} // namespace orvane::views

} // namespace orvane::views

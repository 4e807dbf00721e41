#include "views/ui/ShortcutCaptureField.h"

#include "views/ui/ShortcutKeyPressReader.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/root.h>

namespace orvane::views {

ShortcutCaptureField::ShortcutCaptureField(std::function<void(const std::string&)> onCapture,
                                           std::function<void()> onCancel)
    : onCapture_(std::move(onCapture)), onCancel_(std::move(onCancel)) {
    set_name("shortcut-capture-field");
    set_can_target(false);
    signal_map().connect([this] { install(); });
    signal_unmap().connect([this] { uninstall(); });
}

ShortcutCaptureField::~ShortcutCaptureField() {
    uninstall();
}

void ShortcutCaptureField::install() {
    if (keys_)
        return;
    auto* root = dynamic_cast<Gtk::Widget*>(get_root());
    if (!root)
        return;
    keys_ = Gtk::EventControllerKey::create();
    // Capture phase on the root: ahead of the window's own shortcuts and of
    // the focused control.
    keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys_->signal_key_pressed().connect(
        [this](guint keyval, guint keycode, Gdk::ModifierType state) {
            return handleKey(*keys_, keyval, keycode, state);
        },
        false);
    root->add_controller(keys_);
    keysRoot_ = root;
}

void ShortcutCaptureField::uninstall() {
    if (keys_ && keysRoot_)
        keysRoot_->remove_controller(keys_);
    keys_.reset();
    keysRoot_ = nullptr;
}

bool ShortcutCaptureField::handleKey(const Gtk::EventControllerKey& keys, guint keyval, guint keycode,
                                     Gdk::ModifierType state) {
    // A modifier on its own starts a chord; it is neither recorded nor refused.
    if (isModifierKey(keyval))
        return true;
    if (keyval == GDK_KEY_Escape) {
        if (onCancel_)
            onCancel_();
        return true;
    }
    const auto press = readShortcutKeyPress(keys, keyval, keycode, state);
    // Shift+Tab moves the keyboard back a control in every window: recorded,
    // it would take that move from the browser window's keyboard users.
    const bool movesFocusBack =
        press.key == "Tab" && press.shift && !press.ctrl && !press.alt && !press.super;
    const auto text = movesFocusBack ? std::nullopt : KeyboardShortcutMonitor::shortcutString(press);
    if (!text) {
        error_bell();
        return true;
    }
    if (onCapture_)
        onCapture_(*text);
    return true;
}

} // namespace orvane::views

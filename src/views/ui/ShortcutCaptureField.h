#pragma once

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/widget.h>

#include <functional>
#include <string>

namespace orvane::views {

// Records one key press as shortcut text while it is mapped: it draws
// nothing and takes every key press of its window. Escape cancels (whatever
// modifiers are held), a press with a modifier is handed to `onCapture`
// ("Shift-Command-T"), any other press beeps and recording goes on.
class ShortcutCaptureField : public Gtk::Widget {
public:
    ShortcutCaptureField(std::function<void(const std::string&)> onCapture, std::function<void()> onCancel);
    ~ShortcutCaptureField() override;

    // Takes one key press the way the window's controller hands it over;
    // true: the press was taken (every press is while recording).
    bool handleKey(const Gtk::EventControllerKey& keys, guint keyval, guint keycode, Gdk::ModifierType state);

private:
    void install();
    void uninstall();

    std::function<void(const std::string&)> onCapture_;
    std::function<void()> onCancel_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    Gtk::Widget* keysRoot_ = nullptr;
};

} // namespace orvane::views

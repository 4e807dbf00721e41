#pragma once

#include "platform/WindowPlatform.h"

#include <gtkmm/filechoosernative.h>
#include <gtkmm/widget.h>

namespace orvane::views {

// The desktop as one window's store uses it: the widget's clipboard, the
// display's bell, native file dialogs over the widget's window, focus and the
// theme's dark setting. Made with the window's store, before the view that
// shows it: until that view attaches itself, the default display's
// clipboard and bell serve and a file dialog answers "cancelled".
class GtkWindowPlatform : public WindowPlatform {
public:
    GtkWindowPlatform() = default;
    explicit GtkWindowPlatform(Gtk::Widget& widget) : widget_(&widget) {}

    // The widget whose window the dialogs and the focus belong to; none detaches.
    void attach(Gtk::Widget* widget) { widget_ = widget; }

    void setClipboardText(const std::string& text) override;
    void beep() override;
    void chooseFileToOpen(const std::vector<std::string>& contentTypes, PathCompletion completion) override;
    void chooseSaveDestination(const std::string& suggestedName, const std::string& contentType,
                               const std::filesystem::path& initialFolder,
                               PathCompletion completion) override;
    void endTextEditing() override;
    bool systemUsesDarkAppearance() const override;

private:
    Gtk::Window* window() const;
    Glib::RefPtr<Gdk::Display> display() const;
    void run(Glib::RefPtr<Gtk::FileChooserNative> dialog, PathCompletion completion);

    Gtk::Widget* widget_ = nullptr;
};

} // namespace orvane::views

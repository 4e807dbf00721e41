/*
 * Carries out a window store's requests to the desktop through GTK, starting from one widget
 * pointer that may be null. window() and display() derive what they need from that widget at each
 * call, so attaching another widget takes effect at once. Both file choosers build a native dialog
 * over the window and pass it to run(), which shows it and later reports the answer through the
 * completion.
 */
#include "views/window/GtkWindowPlatform.h"

#include "views/SystemAppearanceObserver.h"

#include "platform/Localization.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <giomm/file.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

namespace orvane::views {

// Null in three cases: no widget, a widget not yet placed in a window, or a root that is not a
// Gtk::Window. Callers must check.
Gtk::Window* GtkWindowPlatform::window() const {
    return widget_ ? dynamic_cast<Gtk::Window*>(widget_->get_root()) : nullptr;

} // namespace orvane::views

Glib::RefPtr<Gdk::Display> GtkWindowPlatform::display() const {
    return widget_ ? widget_->get_display() : Gdk::Display::get_default();
}

void GtkWindowPlatform::setClipboardText(const std::string& text) {
    if (auto shown = display())
        shown->get_clipboard()->set_text(text);
}

void GtkWindowPlatform::beep() {
    if (auto shown = display())
        shown->beep();
}

void GtkWindowPlatform::run(Glib::RefPtr<Gtk::FileChooserNative> dialog, PathCompletion completion) {
    // The dialog keeps itself alive until it answers; the answer is delivered once.
    dialog->signal_response().connect([dialog, completion](int response) {
        std::optional<std::filesystem::path> path;
        // Any other response, such as Cancel, leaves the path unset, and the completion gets
        // nullopt.
        if (response == static_cast<int>(Gtk::ResponseType::ACCEPT))
            if (auto file = dialog->get_file())
                path = file->get_path();
        dialog->hide();
        completion(path);
    });
    dialog->show();
}

void GtkWindowPlatform::chooseFileToOpen(const std::vector<std::string>& contentTypes,
                                         PathCompletion completion) {
    auto* parent = window();
    // Here the completion runs before this method returns; with a window it runs later, from the
    // response signal. Callers must cope with both.
    if (!parent) {
        completion(std::nullopt);
        return;
    }
    auto dialog = Gtk::FileChooserNative::create(tr("Open File"), *parent, Gtk::FileChooser::Action::OPEN,
                                                 tr("Open"), tr("Cancel"));
    auto filter = Gtk::FileFilter::create();
    for (const auto& type : contentTypes)
        filter->add_mime_type(type);
    // A filter without rules accepts no file, so an empty type list adds none and the dialog stays
    // unfiltered.
    if (!contentTypes.empty())
        dialog->add_filter(filter);
    run(dialog, std::move(completion));
}

void GtkWindowPlatform::chooseSaveDestination(const std::string& suggestedName, const std::string&,
                                              const std::filesystem::path& initialFolder,
                                              PathCompletion completion) {
    auto* parent = window();
    if (!parent) {
        completion(std::nullopt);
        return;
    }
    auto dialog = Gtk::FileChooserNative::create(tr("Save"), *parent, Gtk::FileChooser::Action::SAVE,
                                                 tr("Save"), tr("Cancel"));
    dialog->set_current_name(suggestedName);
    if (!initialFolder.empty())
        dialog->set_current_folder(Gio::File::create_for_path(initialFolder.string()));
    run(dialog, std::move(completion));
}

// Taking the focus from the window's focused widget ends its editing; without a window nothing
// happens.
void GtkWindowPlatform::endTextEditing() {
    if (auto* root = window())
        root->unset_focus();
}

bool GtkWindowPlatform::systemUsesDarkAppearance() const {
    // The desktop portal's colour scheme, with GTK's prefer-dark as fallback.
    return SystemAppearanceObserver::currentSystemColorScheme() == ColorScheme::dark;
}

} // namespace orvane::views

/*
 * Carries out desktop requests through GTK, looking up the default display or the active window
 * afresh at each call and keeping nothing itself. Both file choosers build a native dialog and
 * pass it to run, which shows it and returns at once; the answer comes later through the
 * completion, as a path or as nothing.
 */
#include "views/GtkWindowPlatform.h"

#include "platform/Localization.h"
#include "views/SystemAppearanceObserver.h"

#include <gtkmm.h>

namespace orvane {
namespace {

// Null when there is no default application, when it is not a GTK one, or when no window is
// active.
Gtk::Window* activeWindow() {
    auto application = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    return application ? application->get_active_window() : nullptr;
}

// The dialog lives until it answers; the handler owns the last reference.
void run(const Glib::RefPtr<Gtk::FileChooserNative>& dialog, WindowPlatform::PathCompletion completion) {
    // The dialog owns its response handler and the handler owns the dialog through this shared
    // holder, a cycle that keeps it alive after run returns and that the handler must break.
    auto keep = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(dialog);
    dialog->signal_response().connect([keep, completion = std::move(completion)](int response) {
        std::optional<std::filesystem::path> chosen;
        if (response == Gtk::ResponseType::ACCEPT) {
            // A chosen file without a local path counts as no choice, just like a cancelled
            // dialog.
            if (auto file = (*keep)->get_file(); file && !file->get_path().empty())
                chosen = file->get_path();
        }
        // Emptying the holder without this local reference could destroy the dialog, and with it
        // the handler and its captured completion, while the handler is still running.
        auto dialogAlive = *keep; // released after the completion
        keep->reset();
        completion(chosen);
    });
    if (auto* parent = activeWindow())
        dialog->set_transient_for(*parent);
    dialog->set_modal(true);
    dialog->show();
}

} // namespace

void GtkWindowPlatform::setClipboardText(const std::string& text) {
    if (auto display = Gdk::Display::get_default())
        display->get_clipboard()->set_text(text);
}

void GtkWindowPlatform::beep() {
    if (auto display = Gdk::Display::get_default())
        display->beep();
}

void GtkWindowPlatform::chooseFileToOpen(const std::vector<std::string>& contentTypes, PathCompletion completion) {
    auto dialog = Gtk::FileChooserNative::create(tr("Open File"), Gtk::FileChooser::Action::OPEN,
                                                 tr("Open"), tr("Cancel"));
    auto filter = Gtk::FileFilter::create();
    filter->set_name(tr("Web pages, text, images and PDF"));
    for (const auto& type : contentTypes)
        filter->add_mime_type(type);
    dialog->add_filter(filter);
    dialog->set_select_multiple(false);
    run(dialog, std::move(completion));
}

void GtkWindowPlatform::chooseSaveDestination(const std::string& suggestedName, const std::string& contentType,
                                              const std::filesystem::path& initialFolder, PathCompletion completion) {
    auto dialog = Gtk::FileChooserNative::create(tr("Save"), Gtk::FileChooser::Action::SAVE,
                                                 tr("Save"), tr("Cancel"));
    auto filter = Gtk::FileFilter::create();
    filter->add_mime_type(contentType);
    dialog->add_filter(filter);
    dialog->set_create_folders(true);
    // A folder that is missing or is really a file is passed over, and the dialog picks where to
    // start.
    if (std::filesystem::is_directory(initialFolder))
        dialog->set_current_folder(Gio::File::create_for_path(initialFolder.string()));
    dialog->set_current_name(suggestedName);
    run(dialog, std::move(completion));
}

void GtkWindowPlatform::endTextEditing() {
    if (auto* window = activeWindow())
        window->unset_focus();
}

bool GtkWindowPlatform::systemUsesDarkAppearance() const {
    return SystemAppearanceObserver::currentSystemColorScheme() == ColorScheme::dark;
}

} // namespace orvane

/*
 * Shows a modal warning that owns itself: its response handler hides it, runs the caller's
 * callback and frees it from an idle callback.
 */
#include "views/history/HistoryAlert.h"

#include "platform/Localization.h"

#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>

namespace orvane::views {

void showHistoryAlert(Gtk::Widget* host, const std::string& name, const std::string& title,
                      const std::string& message, std::function<void()> dismissed) {
    auto* dialog =
        new Gtk::MessageDialog(title, false, Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
    dialog->set_name(name);
    dialog->set_secondary_text(message);
    dialog->add_button(tr("OK"), Gtk::ResponseType::CANCEL);
    dialog->set_default_response(Gtk::ResponseType::CANCEL);
    dialog->set_hide_on_close(true);
    // A null host, or one that is in no window, leaves the alert without a parent.
    if (auto* window = host ? dynamic_cast<Gtk::Window*>(host->get_root()) : nullptr)
        dialog->set_transient_for(*window);
    // The response code is ignored, so OK and closing the window both run dismissed.
    dialog->signal_response().connect([dialog, dismissed = std::move(dismissed)](int) {
        dialog->hide();
        if (dismissed)
            dismissed();
        // The dialog is answering right now: it goes once its handler has returned.
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
    });
    dialog->present();
}

} // namespace orvane::views

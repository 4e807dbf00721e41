#include "views/window/RelaunchAlert.h"

#include "platform/Localization.h"
#include "stores/BrowserStore.h"

#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

namespace orvane::views {

RelaunchAlert::RelaunchAlert(BrowserStore& store, Gtk::Widget& host) : store_(store), host_(host) {
    messageObserver_ = store_.syncRestartMessage.signalChanged().connect([this] { messageChanged(); });
    messageChanged();
}

RelaunchAlert::~RelaunchAlert() {
    close();
}

void RelaunchAlert::messageChanged() {
    const auto& message = store_.syncRestartMessage();
    if (!message) {
        close();
        return;
    }
    if (dialog_) {
        dialog_->set_secondary_text(*message);
        return;
    }
    dialog_ = std::make_unique<Gtk::MessageDialog>(tr("Relaunch Orvane"), false, Gtk::MessageType::INFO,
                                                   Gtk::ButtonsType::NONE, true);
    dialog_->set_name("relaunch-alert");
    dialog_->set_secondary_text(*message);
    dialog_->add_button(tr("OK"), Gtk::ResponseType::CANCEL);
    dialog_->set_default_response(Gtk::ResponseType::CANCEL);
    // Closed, it is only hidden: this object deletes it.
    dialog_->set_hide_on_close(true);
    if (auto* window = dynamic_cast<Gtk::Window*>(host_.get_root()))
        dialog_->set_transient_for(*window);
    // The button, Escape and the close button all answer here.
    responseObserver_ =
        dialog_->signal_response().connect([this](int) { store_.dismissSyncRestartMessage(); });
    dialog_->present();
}

void RelaunchAlert::close() {
    if (!dialog_)
        return;
    // The dialog may be answering right now: it goes once its handler has returned.
    responseObserver_.disconnect();
    Gtk::MessageDialog* closing = dialog_.release();
    closing->hide();
    Glib::signal_idle().connect_once([closing] { delete closing; });
}

} // namespace orvane::views

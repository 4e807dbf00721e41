#include "app/OrvaneApplication.h"

#include "BuildConfig.h"
#include "platform/Localization.h"

#include <gtkmm/applicationwindow.h>

namespace orvane {

Glib::RefPtr<OrvaneApplication> OrvaneApplication::create() {
    return Glib::make_refptr_for_instance<OrvaneApplication>(new OrvaneApplication());
}

OrvaneApplication::OrvaneApplication() : Gtk::Application(ORVANE_APP_ID, Gio::Application::Flags::HANDLES_OPEN) {}

void OrvaneApplication::on_startup() {
    Gtk::Application::on_startup();
    initializeLocalization();
}

void OrvaneApplication::on_activate() {
    auto* window = new Gtk::ApplicationWindow();
    window->set_title("Orvane");
    window->set_default_size(1200, 800);
    add_window(*window);
    window->signal_hide().connect([window] { delete window; });
    window->present();
}

} // namespace orvane

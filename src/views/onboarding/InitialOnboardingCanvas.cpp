#include "views/onboarding/InitialOnboardingCanvas.h"

#include "platform/Localization.h"
#include "stores/BrowserStore.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace orvane::views {

InitialOnboardingCanvas::InitialOnboardingCanvas(BrowserStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16) {
    set_name("initial-onboarding-canvas");
    add_css_class("orvane-window-backdrop");
    set_valign(Gtk::Align::FILL);
    set_halign(Gtk::Align::FILL);
    auto* title = Gtk::make_managed<Gtk::Label>(tr("Welcome to Orvane"));
    title->add_css_class("orvane-onboarding-title");
    title->set_vexpand(true);
    title->set_valign(Gtk::Align::END);
    auto* startBrowsing = Gtk::make_managed<Gtk::Button>(tr("Start Browsing"));
    startBrowsing->set_name("onboarding-start-browsing");
    startBrowsing->set_halign(Gtk::Align::CENTER);
    startBrowsing->set_vexpand(true);
    startBrowsing->set_valign(Gtk::Align::START);
    startBrowsing->signal_clicked().connect([&store] { store.passInitialOnboardingPlaceholder(); });
    append(*title);
    append(*startBrowsing);
}

} // namespace orvane::views

#include "views/assistant/KivoSidebarView.h"

#include "views/ui/InitialTourPopover.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace orvane::views {

KivoSidebarView::KivoSidebarView(BrowserWindowModel& model, std::function<void()> onClose)
    : Gtk::Box(Gtk::Orientation::VERTICAL) {
    set_name("assistant-sidebar");
    add_css_class("orvane-assistant-panel");
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::FILL);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->set_name("assistant-sidebar-top-bar");
    // The assistant's name, never translated.
    auto* title = Gtk::make_managed<Gtk::Label>("Kivo");
    title->set_hexpand(true);
    title->set_xalign(0);
    auto* close = Gtk::make_managed<Gtk::Button>();
    close->set_icon_name("window-close-symbolic");
    close->set_name("assistant-sidebar-close");
    close->signal_clicked().connect(std::move(onClose));
    header->append(*title);
    header->append(*close);
    append(*header);
    initialTourPopover(*header, InitialTourTip::ask, model, TourArrowEdge::trailing);
}

} // namespace orvane::views

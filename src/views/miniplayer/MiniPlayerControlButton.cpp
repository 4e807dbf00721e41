/*
 * Builds a plain button whose child is a row with a symbol and a one-line title, and forwards
 * clicks to the action given at construction.
 */
#include "views/miniplayer/MiniPlayerControlButton.h"

#include "views/ui/ButtonTreatment.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace orvane::views {

MiniPlayerControlButton::MiniPlayerControlButton(const std::string& title, const std::string& systemImage,
                                                 std::function<void()> action) {
    buttonTreatment(*this, ButtonTreatment::plain);
    add_css_class("orvane-mini-player-pill");
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    label->set_valign(Gtk::Align::CENTER);
    label->append(*Gtk::make_managed<SymbolImage>(systemImage, 11));
    auto* text = Gtk::make_managed<Gtk::Label>(title);
    text->set_single_line_mode(true);
    label->append(*text);
    set_child(*label);
    set_tooltip_text(title);
    set_valign(Gtk::Align::CENTER);
    // The handler owns its copy of the action, so the caller need not keep one; an empty action
    // makes the click do nothing.
    signal_clicked().connect([action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace orvane::views

/*
 * Builds a seek button from a symbol and, when the symbol's name ends in a number, lays that
 * number over it as a label. Clicks run the given action.
 */
#include "views/miniplayer/MiniPlayerSeekButton.h"

#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

namespace orvane::views {

namespace {

// The step a seek symbol names ("gobackward.15"), drawn inside its arrow.
std::string stepOf(const std::string& systemImage) {
    // Takes what follows the last dot if it is all digits: "gobackward.15" gives "15", while
    // "arrow.up.left", a name without a dot or one ending in a dot gives an empty string.
    const auto dot = systemImage.rfind('.');
    if (dot == std::string::npos || dot + 1 == systemImage.size())
        return {};
    const std::string step = systemImage.substr(dot + 1);
    return step.find_first_not_of("0123456789") == std::string::npos ? step : std::string();
}

} // namespace

MiniPlayerSeekButton::MiniPlayerSeekButton(const std::string& systemImage, const std::string& help,
                                           std::function<void()> action) {
    buttonTreatment(*this, ButtonTreatment::plain);
    add_css_class("orvane-mini-player-seek");
    auto* glyph = Gtk::make_managed<Gtk::Overlay>();
    glyph->set_child(*Gtk::make_managed<SymbolImage>(systemImage, 32));
    // The digits come from the symbol's name, not from the action, so a different step means
    // changing both at the call site.
    if (const std::string step = stepOf(systemImage); !step.empty()) {
        auto* digits = Gtk::make_managed<Gtk::Label>(step);
        digits->set_name("mini-player-seek-step");
        digits->add_css_class("orvane-mini-player-seek-step");
        digits->set_halign(Gtk::Align::CENTER);
        digits->set_valign(Gtk::Align::CENTER);
        digits->set_can_target(false);
        hideFromAccessibility(*digits);
        glyph->add_overlay(*digits);
    }
    glyph->set_halign(Gtk::Align::CENTER);
    glyph->set_valign(Gtk::Align::CENTER);
    set_child(*glyph);
    set_size_request(52, 64);
    set_tooltip_text(help);
    // An empty action makes the click do nothing.
    signal_clicked().connect([action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace orvane::views

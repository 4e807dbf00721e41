#include "views/miniplayer/MiniPlayerSeekButton.h"

#include "views/ui/ButtonTreatment.h"
#include "views/ui/SymbolImage.h"

namespace orvane::views {

MiniPlayerSeekButton::MiniPlayerSeekButton(const std::string& systemImage, const std::string& help,
                                           std::function<void()> action) {
    buttonTreatment(*this, ButtonTreatment::plain);
    add_css_class("orvane-mini-player-seek");
    set_child(*Gtk::make_managed<SymbolImage>(systemImage, 32));
    set_size_request(52, 64);
    set_tooltip_text(help);
    signal_clicked().connect([action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace orvane::views

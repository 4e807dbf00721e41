/*
 * Builds the send button once, with fixed texts, and runs the given action when it is clicked. The
 * constructor leaves the sensitivity alone, so the button starts enabled.
 */
#include "views/assistant/AISidebarComposerSendButton.h"

#include "platform/Localization.h"
#include "views/assistant/KivoSidebarStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/SymbolImage.h"

namespace orvane::views {

AISidebarComposerSendButton::AISidebarComposerSendButton(std::function<void()> action) {
    installKivoSidebarStyle();
    buttonTreatment(*this, ButtonTreatment::borderless);
    add_css_class("kivo-send-button");
    set_child(*Gtk::make_managed<SymbolImage>("arrow.up", 17));
    set_size_request(34, 34);
    set_valign(Gtk::Align::END);
    // A click leaves the keyboard focus where it was, for example in a text field.
    set_focus_on_click(false);
    set_tooltip_text(tr("Send to Kivo"));
    setAccessibleLabel(*this, tr("Send to Kivo"));
    set_name("agent-send-button");
    signal_clicked().connect(std::move(action));
}

} // namespace orvane::views

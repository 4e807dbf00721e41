/*
 * Sets up an icon-only button entirely in its constructor.
 */
#include "views/assistant/AISidebarTopBarIconButton.h"

#include "views/assistant/KivoSidebarStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/ShortcutTooltipController.h"
#include "views/ui/SymbolImage.h"

namespace orvane::views {

AISidebarTopBarIconButton::AISidebarTopBarIconButton(const std::string& symbolName,
                                                     const std::string& helpText, int iconSize,
                                                     std::optional<ShortcutDefinition> shortcut,
                                                     const Preferences& preferences,
                                                     std::function<void()> action) {
    installKivoSidebarStyle();
    buttonTreatment(*this, ButtonTreatment::plain);
    add_css_class("kivo-top-bar-button");
    set_child(*Gtk::make_managed<SymbolImage>(symbolName, iconSize));
    set_size_request(34, 34);
    set_valign(Gtk::Align::CENTER);
    // The button has no text of its own, so the help text also serves as its accessible name.
    setAccessibleLabel(*this, helpText);
    // preferences is used only with a shortcut; without one the tooltip is the plain help text.
    if (shortcut)
        shortcutTooltip(*this, helpText, *shortcut, preferences);
    else
        set_tooltip_text(helpText);
    // Connected directly, with no check for an empty function, so the caller has to pass one that
    // can be called.
    signal_clicked().connect(std::move(action));
}

} // namespace orvane::views

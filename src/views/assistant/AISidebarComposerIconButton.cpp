/*
 * Builds a borderless symbol button whose tooltip and accessible label share one text. The
 * constructor sets the first help text through the same method that later changes use, so the two
 * are written together.
 */
#include "views/assistant/AISidebarComposerIconButton.h"

#include "views/assistant/KivoSidebarStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/SymbolImage.h"

namespace orvane::views {

AISidebarComposerIconButton::AISidebarComposerIconButton(const std::string& symbolName,
                                                         const std::string& helpText,
                                                         std::function<void()> action) {
    installKivoSidebarStyle();
    buttonTreatment(*this, ButtonTreatment::borderless);
    add_css_class("kivo-composer-icon-button");
    set_child(*Gtk::make_managed<SymbolImage>(symbolName, 17));
    set_size_request(28, 28);
    set_valign(Gtk::Align::END);
    set_focus_on_click(false);
    setHelpText(helpText);
    signal_clicked().connect(std::move(action));
}

void AISidebarComposerIconButton::setHelpText(const std::string& helpText) {
    // The tooltip itself serves as the record of the current text. A new button's tooltip is
    // empty, so an empty first text returns here as well.
    if (get_tooltip_text().raw() == helpText)
        return;
    set_tooltip_text(helpText);
    setAccessibleLabel(*this, helpText);
}

} // namespace orvane::views

/*
 * An icon button that remembers the Look it shows, so that update() touches only the tooltip,
 * label and state that differ; the constructor goes through the same update().
 */
#include "views/assistant/AISidebarNativeIconButton.h"

#include "views/assistant/KivoSidebarStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/SymbolImage.h"

namespace orvane::views {

AISidebarNativeIconButton::AISidebarNativeIconButton(const std::string& identifier, const Look& look,
                                                     std::function<void()> action)
    : image_(Gtk::make_managed<SymbolImage>(look.symbolName, 13)), action_(std::move(action)) {
    installKivoSidebarStyle();
    buttonTreatment(*this, ButtonTreatment::borderless);
    add_css_class("kivo-reply-action");
    set_name(identifier);
    set_child(*image_);
    set_size_request(22, 22);
    set_focus_on_click(false);
    // action_ is read at the click, so setAction() needs no new connection; an empty one does
    // nothing.
    signal_clicked().connect([this] {
        if (action_)
            action_();
    });
    look_.isSelected = !look.isSelected; // so that the first update writes everything
    update(look);
}

// look_ stands for what the widget shows now. At construction its isSelected is the inverse of the
// new one, so an unselected look still clears CHECKED and sets "not selected".
void AISidebarNativeIconButton::update(const Look& look) {
    image_->setSymbol(look.symbolName);
    if (look.toolTip != look_.toolTip)
        set_tooltip_text(look.toolTip);
    if (look.accessibilityLabel != look_.accessibilityLabel)
        setAccessibleLabel(*this, look.accessibilityLabel);
    if (look.isSelected != look_.isSelected) {
        // A state rather than a class: the symbol redraws in its new colour.
        if (look.isSelected)
            set_state_flags(Gtk::StateFlags::CHECKED, false);
        else
            unset_state_flags(Gtk::StateFlags::CHECKED);
        setAccessibleValue(*this, look.isSelected ? "selected" : "not selected");
    }
    look_ = look;
}

} // namespace orvane::views

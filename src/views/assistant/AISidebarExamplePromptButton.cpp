/*
 * Builds a button from a symbol and a title side by side and runs the given action on a click. The
 * title is used twice, for the visible label and for the accessible one, because the label sits
 * inside a box.
 */
#include "views/assistant/AISidebarExamplePromptButton.h"

#include "views/assistant/KivoSidebarStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace orvane::views {

AISidebarExamplePromptButton::AISidebarExamplePromptButton(const std::string& title,
                                                           const std::string& symbolName,
                                                           std::function<void()> action) {
    installKivoSidebarStyle();
    buttonTreatment(*this, ButtonTreatment::plain);
    add_css_class("kivo-example-prompt");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    content->append(*Gtk::make_managed<SymbolImage>(symbolName, 13));
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0);
    // Lets the button become narrower than its title: the end is cut with an ellipsis instead of
    // widening the parent.
    label->set_ellipsize(Pango::EllipsizeMode::END);
    content->append(*label);
    set_child(*content);
    // GTK reads a button's text only from a label that is its child.
    views::setAccessibleLabel(*this, title);
    set_hexpand(true);
    signal_clicked().connect(std::move(action));
}

} // namespace orvane::views

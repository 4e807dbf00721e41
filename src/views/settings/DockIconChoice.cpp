/*
 * Builds a clickable tile from an icon over its title and reports clicks through the action it was
 * given. A click does not change the highlight here; the owner does that through setSelected.
 */
#include "views/settings/DockIconChoice.h"

#include "views/settings/kit/SettingsCard.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"

#include <gdkmm/display.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/window.h>

namespace orvane::views {

DockIconChoice::DockIconChoice(DockIconPreference preference, bool isSelected, std::function<void()> action)
    : preference_(preference) {
    installSettingsStyle();
    buttonTreatment(*this, ButtonTreatment::plain);
    add_css_class("dock-icon-choice");
    set_name("settings-dock-icon-" + preference_.rawValue());
    set_tooltip_text(preference_.title());
    // The title inside the button does not name it for a screen reader.
    setAccessibleLabel(*this, preference_.title());
    set_size_request(124, -1);
    image_.set_pixel_size(72);
    title_.set_text(preference_.title());
    stack_.set_halign(Gtk::Align::CENTER);
    stack_.append(image_);
    stack_.append(title_);
    set_child(stack_);
    signal_clicked().connect(std::move(action));
    setSelected(isSelected);
    refreshImage();
}

// Adding a class already present or removing an absent one does nothing in GTK, so calling this
// again with the same value is harmless.
void DockIconChoice::setSelected(bool isSelected) {
    isSelected_ = isSelected;
    if (isSelected)
        add_css_class("selected");
    else
        remove_css_class("selected");
}

// The image name is asked for on each call, so a choice whose icon varies shows the present one
// only after this has run again.
void DockIconChoice::refreshImage() {
    std::string name = preference_.imageName();
    auto display = Gdk::Display::get_default();
    // Without the image, the program's current icon stands in for it.
    if (!display || !Gtk::IconTheme::get_for_display(display)->has_icon(name))
        name = Gtk::Window::get_default_icon_name();
    image_.set_from_icon_name(name);
}

} // namespace orvane::views

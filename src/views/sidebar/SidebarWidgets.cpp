/*
 * Builds the small managed widgets that the sidebar's pieces share and adds hover and
 * keyboard-focus behaviour to existing ones. The icon and header button builders form a chain, the
 * second replacing the first's tooltip. Nothing is kept between calls: callers parent the returned
 * widgets, and the callbacks live in the signal connections.
 */
#include "views/sidebar/SidebarWidgets.h"

#include "models/BrowserSpace.h"
#include "views/ui/ShortcutTooltipController.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/Tooltip.h"

#include <gtkmm/eventcontrollermotion.h>

namespace orvane::views {

Gtk::Button* sidebarIconButton(const std::string& symbol, const std::string& tooltip,
                               std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("sidebar-icon-button");
    button->set_child(*Gtk::make_managed<SymbolImage>(symbol, 15));
    button->set_size_request(25, 25);
    setTooltip(*button, tooltip);
    button->signal_clicked().connect(std::move(action));
    return button;
}

Gtk::Button* sidebarHeaderButton(const std::string& symbol, const std::string& title,
                                 const ShortcutDefinition& shortcut, const Preferences& preferences,
                                 std::function<void()> action) {
    auto* button = sidebarIconButton(symbol, title, std::move(action));
    // The plain tooltip sidebarIconButton set is turned off before the shortcut one goes on.
    button->set_has_tooltip(false);
    shortcutTooltip(*button, title, shortcut, preferences);
    return button;
}

Gtk::Label* sidebarLabel(const std::string& text, std::initializer_list<const char*> classes) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->set_xalign(0);
    l->set_ellipsize(Pango::EllipsizeMode::END);
    l->set_single_line_mode(true);
    for (const char* c : classes)
        l->add_css_class(c);
    return l;
}

Gtk::Widget* sidebarSpaceIcon(const BrowserSpace& space, int size) {
    // Matches only at the start: "emoji:X" gives a label of "X", which ignores `size`.
    if (space.symbolName.rfind("emoji:", 0) == 0) {
        auto* emoji = Gtk::make_managed<Gtk::Label>(space.symbolName.substr(6));
        emoji->set_size_request(18, 18);
        return emoji;
    }
    return Gtk::make_managed<SymbolImage>(space.symbolName, size);
}

bool isBlankText(const std::string& text) {
    // Empty text counts as blank too, since nothing is found in it.
    return Glib::ustring(text).find_first_not_of(" \t\r\n") == Glib::ustring::npos;
}

void trackHover(Gtk::Widget& widget, std::function<void(bool)> action) {
    auto motion = Gtk::EventControllerMotion::create();
    // Each handler holds its own copy of `action`, so state captured by value is not shared
    // between enter and leave.
    motion->signal_enter().connect([action](double, double) { action(true); });
    motion->signal_leave().connect([action] { action(false); });
    widget.add_controller(motion);
}

gboolean focusItemAroundChildren(GtkWidget* item, GtkDirectionType direction,
                                 WidgetFocusFunction childrenFocus) {
    const bool forward = direction == GTK_DIR_TAB_FORWARD;
    // Only Tab forward enters the children from here; any other direction, arrows included,
    // returns false and leaves the item.
    if (gtk_widget_is_focus(item))
        return forward && childrenFocus(item, direction);
    if (gtk_widget_get_focus_child(item)) {
        if (childrenFocus(item, direction))
            return true;
        // Going back past the first child lands on the item; going forward past the last leaves
        // it.
        return !forward && gtk_widget_grab_focus(item);
    }
    // Focus is arriving from outside: backwards it tries the children first, and the item takes it
    // if none does.
    if (!forward && childrenFocus(item, direction))
        return true;
    return gtk_widget_grab_focus(item);
}

} // namespace orvane::views

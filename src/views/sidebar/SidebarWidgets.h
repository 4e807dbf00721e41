#pragma once

#include "models/Forward.h"
#include "platform/Forward.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace orvane {
class ShortcutDefinition;
} // namespace orvane

namespace orvane::views {

// The small widgets the sidebar's pieces share.

// A 25 x 25 symbol button with a tooltip.
Gtk::Button* sidebarIconButton(const std::string& symbol, const std::string& tooltip,
                               std::function<void()> action);
// A header button: its tooltip names it with the command's current key caps.
Gtk::Button* sidebarHeaderButton(const std::string& symbol, const std::string& title,
                                 const ShortcutDefinition& shortcut, const Preferences& preferences,
                                 std::function<void()> action);
// One line of text, start-aligned and cut at its end.
Gtk::Label* sidebarLabel(const std::string& text, std::initializer_list<const char*> classes = {});
// A Space's symbol, or its emoji.
Gtk::Widget* sidebarSpaceIcon(const BrowserSpace& space, int size);
bool isBlankText(const std::string& text);
// Runs `action` with the widget's pointer hover state.
void trackHover(Gtk::Widget& widget, std::function<void(bool)> action);

using WidgetFocusFunction = gboolean (*)(GtkWidget*, GtkDirectionType);
// One step of the keyboard focus for an item that takes it itself, as a
// button does: before its children going forward, after them going back.
// `childrenFocus` is its parent class's step, which passes the focus on among
// the children.
gboolean focusItemAroundChildren(GtkWidget* item, GtkDirectionType direction,
                                 WidgetFocusFunction childrenFocus);

} // namespace orvane::views

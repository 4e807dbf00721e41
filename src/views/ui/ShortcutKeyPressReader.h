#pragma once

#include "stores/KeyboardShortcutMonitor.h"

#include <gdkmm/enums.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/widget.h>

namespace orvane::views {

// A key event in the shortcut texts' terms: the held modifiers and the key's
// name from its unshifted key in the event's layout, so Shift with "=" names
// the key "=" whatever the layout's shifted character is; a key that gives no
// ASCII character there (a Cyrillic or Greek layout) is named by the first
// layout that does. `focus` is the widget with the keyboard focus, if any.
ShortcutKeyPress readShortcutKeyPress(const Gtk::EventControllerKey& controller, guint keyval, guint keycode,
                                      Gdk::ModifierType state, const Gtk::Widget* focus = nullptr);

// Whether Control, Alt or Super is held: the key is a shortcut, not typing.
bool holdsShortcutModifier(Gdk::ModifierType state);

// Whether the key is a modifier of its own (Shift, Ctrl, Alt, Super, AltGr).
bool isModifierKey(guint keyval);

// Whether releasing the key, a modifier, leaves none of Shift, Ctrl, Alt and
// Super held; `state` is the release event's, from before it.
bool isLastModifierReleased(guint keyval, Gdk::ModifierType state);

// Whether the key is Return or Enter with Shift, Ctrl or Alt held: a text
// field activates on the bare key only.
bool isModifiedReturn(guint keyval, Gdk::ModifierType state);

// Whether the widget edits text: an editable entry or text view.
bool isTextField(const Gtk::Widget* widget);

} // namespace orvane::views

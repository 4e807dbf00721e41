#pragma once

#include <gtk/gtk.h>

namespace orvane {

// The window's keyboard focus is on `widget` or inside it.
bool holdsFocus(GtkWidget* widget);

// Takes the window's keyboard focus off `widget` and whatever lies inside it,
// before the widget is hidden or taken out of its window. GTK 4.8 keeps a
// reference to the focused widget each time it is hidden or unparented before
// the next frame, and gives back only the last: a focused page hidden and
// taken out in one turn was never freed, nor its web process. With nothing
// focused inside it, GTK keeps nothing. Where the focus goes next is the
// window's to decide, as when GTK drops it.
void releaseFocusWithin(GtkWidget* widget);

// Gives the keyboard to a web view: to the sign-in prompt the engine shows
// over its page while there is one, whose field would otherwise need a
// click, else to the page. False when neither takes it.
bool focusWebViewContent(GtkWidget* view);

// Gives the keyboard back to a widget that had it: a text field keeps its
// selection and caret, where its own grab would select all of its text.
void refocus(GtkWidget* widget);

// The engine puts an empty text view of its own inside each web view, only
// to read key bindings off it. Tab past a page's last control moved the focus
// into it, where every further Tab and letter was typed out of sight, and the
// keyboard never got out of the page again. It leaves the Tab order here.
void keepEngineHelpersOutOfTabOrder(GtkWidget* view);

} // namespace orvane

#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace orvane::views {

// Gives the widget a tooltip, made when the pointer rests on it, and the same
// text as its description for assistive technologies. GTK's own
// set_tooltip_text asks the display where the pointer is each time it is
// called on a shown widget, a round trip to the X server that a sidebar paid
// for each row it built. An empty text takes the tooltip away; one longer
// than a few lines is cut short, with an ellipsis.
void setTooltip(Gtk::Widget& widget, const std::string& text);

// For a view that has made its widgets again under a resting pointer: GTK
// drops the tooltip of a widget that goes and asks the new one only once the
// pointer moves. Asks again, once laid out, when the pointer is in the view.
void askTooltipAgainUnderPointer(Gtk::Widget& view);

// Whether the pointer is over the shown widget now, though GTK marks a widget
// made under a resting pointer as hovered only once it moves. Asks the
// display, a round trip.
bool pointerRestsWithin(Gtk::Widget& widget);

// The text the widget's tooltip shows: the one setTooltip gave it, else GTK's own.
std::string tooltipText(const Gtk::Widget& widget);

} // namespace orvane::views

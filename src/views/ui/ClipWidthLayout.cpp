/*
 * Measures and places a widget's first child, letting it overrun a width that is too small. The
 * widget reports a minimum width of 0 but keeps the child's natural width, and both height
 * measuring and allocation widen to the child's minimum, so the two passes agree.
 */
#include "views/ui/ClipWidthLayout.h"

#include <gtkmm/widget.h>

#include <algorithm>

namespace orvane::views {

namespace {

int minimumWidth(const Gtk::Widget& child) {
    int minimum = 0, natural = 0, unused = 0;
    child.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, unused, unused);
    return minimum;
}

} // namespace

Glib::RefPtr<ClipWidthLayout> ClipWidthLayout::create() {
    return Glib::make_refptr_for_instance(new ClipWidthLayout());
}

// The name makes glibmm register a GType of its own for this class.
ClipWidthLayout::ClipWidthLayout() : Glib::ObjectBase("OrvaneClipWidthLayout") {}

void ClipWidthLayout::measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize,
                                    int& minimum, int& natural, int& minimumBaseline,
                                    int& naturalBaseline) const {
    const Gtk::Widget* child = widget.get_first_child();
    if (!child) {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        return;
    }
    // Its height for the width it will get, which is never under its minimum.
    if (orientation == Gtk::Orientation::VERTICAL && forSize >= 0)
        forSize = std::max(forSize, minimumWidth(*child));
    // With a child minimum of 300 and 200 on offer, the height is that for 300; measuring for 200
    // could ask for lines the child never wraps to.
    child->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation == Gtk::Orientation::HORIZONTAL)
        minimum = 0;
}

void ClipWidthLayout::allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) {
    auto* child = const_cast<Gtk::Widget*>(widget.get_first_child());
    if (!child)
        return;
    const int childWidth = std::max(width, minimumWidth(*child));
    // For a width of 200 and a child of 300, x is 0 left to right and -100 right to left, which
    // keeps the leading edge in view.
    const int x = widget.get_direction() == Gtk::TextDirection::RTL ? width - childWidth : 0;
    child->size_allocate(Gtk::Allocation(x, 0, childWidth, height), baseline);
}

} // namespace orvane::views

#include "views/ui/MaxWidthLayout.h"

#include <gtkmm/widget.h>

#include <algorithm>

namespace orvane::views {

Glib::RefPtr<MaxWidthLayout> MaxWidthLayout::create(int maxWidth, Gtk::Align placement) {
    return Glib::make_refptr_for_instance(new MaxWidthLayout(maxWidth, placement));
}

MaxWidthLayout::MaxWidthLayout(int maxWidth, Gtk::Align placement)
    : Glib::ObjectBase("OrvaneMaxWidthLayout"), maxWidth_(maxWidth), placement_(placement) {}

Gtk::SizeRequestMode MaxWidthLayout::get_request_mode_vfunc(const Gtk::Widget&) const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void MaxWidthLayout::measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize,
                                   int& minimum, int& natural, int& minimumBaseline,
                                   int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    const Gtk::Widget* child = widget.get_first_child();
    if (!child)
        return;
    if (orientation == Gtk::Orientation::VERTICAL && (forSize < 0 || forSize > maxWidth_)) {
        // The height for the width the child will get at most.
        int childMinimum = 0, childNatural = 0, unused = 0;
        child->measure(Gtk::Orientation::HORIZONTAL, -1, childMinimum, childNatural, unused, unused);
        forSize = std::max(std::min(forSize < 0 ? childNatural : forSize, maxWidth_), childMinimum);
    }
    // Its width never depends on the height it is offered: a box laying out
    // a row would otherwise narrow a wrapping text to the fewest lines that
    // fit the row's height, short of the limit.
    if (orientation == Gtk::Orientation::HORIZONTAL)
        forSize = -1;
    child->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = std::min(minimum, maxWidth_);
        natural = std::clamp(natural, minimum, maxWidth_);
    }
}

void MaxWidthLayout::allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) {
    auto* child = const_cast<Gtk::Widget*>(widget.get_first_child());
    if (!child)
        return;
    // Given more room, the child still gets no more than the limit.
    int minimum = 0, natural = 0, unused = 0;
    child->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, unused, unused);
    const int childWidth = std::min(width, std::max(maxWidth_, minimum));
    const bool rtl = widget.get_direction() == Gtk::TextDirection::RTL;
    int x = (width - childWidth) / 2;
    if (placement_ == Gtk::Align::START)
        x = rtl ? width - childWidth : 0;
    else if (placement_ == Gtk::Align::END)
        x = rtl ? 0 : width - childWidth;
    child->size_allocate(Gtk::Allocation(x, 0, childWidth, height), baseline);
}

} // namespace orvane::views

#include "views/ui/MaxWidthLayout.h"

#include <gtkmm/widget.h>

#include <algorithm>

namespace orvane::views {

Glib::RefPtr<MaxWidthLayout> MaxWidthLayout::create(int maxWidth) {
    return Glib::make_refptr_for_instance(new MaxWidthLayout(maxWidth));
}

MaxWidthLayout::MaxWidthLayout(int maxWidth)
    : Glib::ObjectBase("OrvaneMaxWidthLayout"), maxWidth_(maxWidth) {}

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
    child->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = std::min(minimum, maxWidth_);
        natural = std::clamp(natural, minimum, maxWidth_);
    }
}

void MaxWidthLayout::allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) {
    if (auto* child = const_cast<Gtk::Widget*>(widget.get_first_child()))
        child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

} // namespace orvane::views

#include "views/sidebar/SpacePager.h"

#include <cmath>

namespace orvane::views {

SpacePager::SpacePager() {
    set_overflow(Gtk::Overflow::HIDDEN);
    set_hexpand(true);
    set_vexpand(true);
    // The pages go while the widget is disposed, before it is finalised.
    signal_destroy().connect([this] { clearPages(); });
}

SpacePager::~SpacePager() {
    clearPages();
}

void SpacePager::clearPages() {
    for (auto& page : pages_)
        if (page) {
            page->unparent();
            page.reset();
        }
}

void SpacePager::setPage(int slot, std::unique_ptr<Gtk::Widget> page) {
    auto& current = pages_[std::size_t(slot + 1)];
    if (current == page)
        return;
    if (current)
        current->unparent();
    current = std::move(page);
    if (current) {
        current->set_parent(*this);
        // Only the current page takes clicks, hovers and drops.
        current->set_can_target(slot == 0);
    }
    queue_resize();
}

void SpacePager::setOffset(double offset) {
    if (offset == offset_)
        return;
    offset_ = offset;
    queue_allocate();
}

Gtk::SizeRequestMode SpacePager::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void SpacePager::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                               int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (auto* page = pages_[1].get()) {
        int min = 0, nat = 0, mb = 0, nb = 0;
        page->measure(orientation, -1, min, nat, mb, nb);
        minimum = orientation == Gtk::Orientation::HORIZONTAL ? min : 0;
        natural = nat;
    }
}

void SpacePager::size_allocate_vfunc(int width, int height, int) {
    for (int slot = -1; slot <= 1; ++slot) {
        auto* page = pages_[std::size_t(slot + 1)].get();
        if (!page)
            continue;
        int x = int(std::lround((slot + offset_) * width));
        int min = 0, nat = 0, mb = 0, nb = 0;
        page->measure(Gtk::Orientation::VERTICAL, width, min, nat, mb, nb);
        Gtk::Allocation allocation(x, 0, width, std::max(height, min));
        page->size_allocate(allocation, -1);
    }
}

} // namespace orvane::views

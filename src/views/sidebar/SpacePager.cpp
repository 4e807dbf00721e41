/*
 * Lays up to three child widgets side by side and slides them by a fraction of the pager's width,
 * while further children wait hidden. A page enters through add, gets a slot through place, and
 * setOffset then shifts whatever the slots hold. The pages_ list owns the widgets and slots_ only
 * points at them, so a page must leave its slots before it is freed.
 */
#include "views/sidebar/SpacePager.h"

#include <algorithm>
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
    // Both the destroy signal and the destructor come here; the second call finds the list empty
    // and does nothing.
    slots_ = {};
    for (auto& page : pages_)
        page->unparent();
    pages_.clear();
}

Gtk::Widget& SpacePager::add(std::unique_ptr<Gtk::Widget> page) {
    auto& added = *page;
    // Hidden until placed: a kept page costs no styling, layout or drawing.
    added.set_visible(false);
    added.set_parent(*this);
    pages_.push_back(std::move(page));
    return added;
}

void SpacePager::remove(Gtk::Widget& page) {
    auto held = std::find_if(pages_.begin(), pages_.end(), [&](const auto& p) { return p.get() == &page; });
    if (held == pages_.end())
        return;
    for (auto*& slot : slots_)
        if (slot == &page)
            slot = nullptr;
    page.unparent();
    pages_.erase(held);
    queue_resize();
}

bool SpacePager::isPlaced(const Gtk::Widget* page) const {
    return std::find(slots_.begin(), slots_.end(), page) != slots_.end();
}

void SpacePager::place(int slot, Gtk::Widget* page) {
    auto& current = slots_[std::size_t(slot + 1)];
    if (current != page) {
        auto* left = std::exchange(current, page);
        // A page that moves to another slot stays visible if its new slot is filled first:
        // place(-1, page), then place(0, next).
        if (left && !isPlaced(left))
            left->set_visible(false);
        queue_resize();
    }
    if (page) {
        page->set_visible(true);
        // Only the current page takes clicks, hovers and drops.
        page->set_can_target(slot == 0);
    }
}

void SpacePager::setOffset(double offset) {
    if (offset == offset_)
        return;
    offset_ = offset;
    // A shift changes no size request, so a new allocation is enough.
    queue_allocate();
}

Gtk::SizeRequestMode SpacePager::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void SpacePager::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                               int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (auto* page = slots_[1]) {
        int min = 0, nat = 0, mb = 0, nb = 0;
        page->measure(orientation, -1, min, nat, mb, nb);
        // Only the width minimum is passed on. A tall page does not force the pager to its height;
        // it is clipped instead.
        minimum = orientation == Gtk::Orientation::HORIZONTAL ? min : 0;
        natural = nat;
    }
}

void SpacePager::size_allocate_vfunc(int width, int height, int) {
    for (int slot = -1; slot <= 1; ++slot) {
        auto* page = slots_[std::size_t(slot + 1)];
        if (!page)
            continue;
        // At width 300 and offset 0.25 the three slots start at -225, 75 and 375.
        int x = int(std::lround((slot + offset_) * width));
        int min = 0, nat = 0, mb = 0, nb = 0;
        page->measure(Gtk::Orientation::VERTICAL, width, min, nat, mb, nb);
        Gtk::Allocation allocation(x, 0, width, std::max(height, min));
        page->size_allocate(allocation, -1);
    }
}

} // namespace orvane::views

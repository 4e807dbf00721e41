#pragma once

#include <gtkmm/widget.h>

#include <array>
#include <memory>
#include <vector>

namespace orvane::views {

// Space pages side by side (previous, current, next), each as wide and high
// as the pager, shifted sideways by `offset` pages; positive uncovers the
// previous page. Content outside the pager is clipped. The pager holds more
// pages than it shows: a page out of every slot stays among its children,
// unmapped, until it is placed again or removed.
class SpacePager : public Gtk::Widget {
public:
    SpacePager();
    ~SpacePager() override;

    // Takes the page, hidden until placed.
    Gtk::Widget& add(std::unique_ptr<Gtk::Widget> page);
    // Frees a page it holds, in a slot or not.
    void remove(Gtk::Widget& page);
    // Shows a page it holds (or nothing) in slot -1, 0 or +1.
    void place(int slot, Gtk::Widget* page);
    Gtk::Widget* pageAt(int slot) const { return slots_[std::size_t(slot + 1)]; }
    std::size_t pageCount() const { return pages_.size(); }

    void setOffset(double offset);
    double offset() const { return offset_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    bool isPlaced(const Gtk::Widget* page) const;
    void clearPages();

    std::vector<std::unique_ptr<Gtk::Widget>> pages_;
    std::array<Gtk::Widget*, 3> slots_{};
    double offset_ = 0;
};

} // namespace orvane::views

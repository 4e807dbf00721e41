#pragma once

#include <gtkmm/widget.h>

#include <array>
#include <memory>

namespace orvane::views {

// Three Space pages side by side (previous, current, next), each as wide and
// high as the pager, shifted sideways by `offset` pages; positive uncovers the
// previous page. Content outside the pager is clipped.
class SpacePager : public Gtk::Widget {
public:
    SpacePager();
    ~SpacePager() override;

    // Slot -1, 0 or +1; the pager owns the widget.
    void setPage(int slot, std::unique_ptr<Gtk::Widget> page);
    void setOffset(double offset);
    double offset() const { return offset_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void clearPages();

    std::array<std::unique_ptr<Gtk::Widget>, 3> pages_;
    double offset_ = 0;
};

} // namespace orvane::views

#pragma once

#include "models/ContentAreaGeometry.h"
#include "stores/SplitViewLayout.h"

#include <gtkmm/widget.h>

#include <vector>

namespace orvane {

// Lays its children out at the split pane frames of the row's size, in pane
// order; the row recomputes the frames on every allocation.
class SplitPaneRow : public Gtk::Widget {
public:
    SplitPaneRow();
    ~SplitPaneRow() override;

    void setPanes(std::vector<Gtk::Widget*> panes, SplitViewLayout layout, std::vector<double> ratios,
                  double spacing, InterfaceStrips laneInsets);
    const std::vector<Rect>& frames() const { return frames_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void removePanes();

    std::vector<Gtk::Widget*> panes_;
    SplitViewLayout layout_ = SplitViewLayout::horizontal;
    std::vector<double> ratios_;
    double spacing_ = 0;
    InterfaceStrips laneInsets_;
    std::vector<Rect> frames_;
};

} // namespace orvane

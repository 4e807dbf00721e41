#pragma once

#include <gtkmm/layoutmanager.h>

namespace orvane::views {

// Lays out a widget's one child at the widget's width, or at the child's
// minimum width where that is more, and asks for no width of its own: a
// child that cannot be as narrow as the room left to it is cut at its
// trailing edge instead of widening the window past the screen.
class ClipWidthLayout : public Gtk::LayoutManager {
public:
    static Glib::RefPtr<ClipWidthLayout> create();

protected:
    ClipWidthLayout();
    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                       int& natural, int& minimumBaseline, int& naturalBaseline) const override;
    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) override;
};

} // namespace orvane::views

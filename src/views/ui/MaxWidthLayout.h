#pragma once

#include <gtkmm/layoutmanager.h>

namespace orvane::views {

// Lays out a widget's one child, never asking for more than a given width, so
// the child wraps or ellipsizes within it; a narrower child keeps its own width.
class MaxWidthLayout : public Gtk::LayoutManager {
public:
    static Glib::RefPtr<MaxWidthLayout> create(int maxWidth);

protected:
    explicit MaxWidthLayout(int maxWidth);
    Gtk::SizeRequestMode get_request_mode_vfunc(const Gtk::Widget& widget) const override;
    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                       int& natural, int& minimumBaseline, int& naturalBaseline) const override;
    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) override;

private:
    int maxWidth_;
};

} // namespace orvane::views

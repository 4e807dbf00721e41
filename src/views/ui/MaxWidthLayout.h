#pragma once

#include <gtkmm/enums.h>
#include <gtkmm/layoutmanager.h>

namespace orvane::views {

// Lays out a widget's one child, never asking for more than a given width and
// never handing the child more, so the child wraps or ellipsizes within it; a
// narrower child keeps its own width. In a wider allocation the child's box
// lies at `placement`: the leading or trailing edge, or the middle.
class MaxWidthLayout : public Gtk::LayoutManager {
public:
    static Glib::RefPtr<MaxWidthLayout> create(int maxWidth, Gtk::Align placement = Gtk::Align::CENTER);

protected:
    MaxWidthLayout(int maxWidth, Gtk::Align placement);
    Gtk::SizeRequestMode get_request_mode_vfunc(const Gtk::Widget& widget) const override;
    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                       int& natural, int& minimumBaseline, int& naturalBaseline) const override;
    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) override;

private:
    int maxWidth_;
    Gtk::Align placement_;
};

} // namespace orvane::views

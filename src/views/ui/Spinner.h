#pragma once

#include "platform/ScopedTickCallback.h"

#include <gtkmm/widget.h>

namespace orvane::views {

// A turning arc in the widget's text colour, for work under way. GTK's own
// spinner draws the icon theme's SVG, which brings an SVG renderer of
// several megabytes into the process for a 16-pixel ring; this one is drawn
// with cairo and turns only while spinning and shown.
class Spinner : public Gtk::Widget {
public:
    Spinner();

    void start() { set_spinning(true); }
    void stop() { set_spinning(false); }
    void set_spinning(bool spinning);
    bool get_spinning() const { return spinning_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void turn();

    bool spinning_ = false;
    ScopedTickCallback tick_;
    double turns_ = 0;
};

} // namespace orvane::views

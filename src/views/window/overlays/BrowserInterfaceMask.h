#pragma once

#include "platform/Subscriptions.h"
#include "views/window/overlays/SurfaceShape.h"

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <functional>

namespace orvane::views {

// Gives the content surface its shape beside the sidebar and the trailing
// panel: rounded corners a padding away from each strip, a full-height body
// between them, and the surface border. Without either strip nothing is
// clipped. The visible region is a union of two shapes, drawn as two
// disjoint clips of the same child since GTK 4.8 has no mask; a child that
// has clipped itself to the shape is drawn once, as it is.
class BrowserInterfaceMask : public Gtk::Widget {
public:
    struct Values {
        double leadingInset = 0;
        double trailingInset = 0;
        double slideOverTrailingInset = 0;
        double surfaceCornerRadius = 12;
        double surfacePadding = 8;
        double trailingSurfacePadding = 8;
        bool drawsFullSurfaceBorder = true;
        friend bool operator==(const Values&, const Values&) = default;
    };

    BrowserInterfaceMask();
    ~BrowserInterfaceMask() override;

    // The surface's visible part, rounded, and where the surface's shadow
    // shows, in the mask's coordinates.
    using Shape = SurfaceShape;

    void setChild(Gtk::Widget& child);
    void setValues(const Values& values);
    const Values& values() const { return values_; }
    Shape shape() const;
    // Asked after the child's picture is taken: whether that picture clipped
    // itself to the shape, which the mask then leaves as it is.
    void setChildClipsItself(std::function<bool()> clipsItself);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void releaseChild();

    Gtk::Widget* child_ = nullptr;
    Values values_;
    std::function<bool()> childClipsItself_;
    Subscriptions subscriptions_;
};

} // namespace orvane::views

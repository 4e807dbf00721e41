#pragma once

#include "platform/Subscriptions.h"

#include <gtk/gtk.h>
#include <gtkmm/box.h>

#include <functional>
#include <optional>

namespace orvane::views {

// A layer of the content area's translucent surface fill under what it
// shows: the surface card itself (rounded) or the page's own fill under its
// web view. The fill is left out under a page that has drawn itself over
// it, which hides it anyway; a playing video's frames then draw only the
// page, as a bare web view's do. The fill's colour is the scheme's surface
// fill at `fillAlpha`, with rounded corners as GTK draws a background of
// that radius; it is drawn only while the layer has `fillClass`.
class SurfaceCard : public Gtk::Box {
public:
    // Where a drawn page covers the layer, in the layer's coordinates.
    using DrawnPage = std::function<std::optional<graphene_rect_t>(const Gtk::Widget&)>;

    SurfaceCard(const char* fillClass, double fillAlpha, double cornerRadius, double pageEdge,
                DrawnPage drawnPage);
    ~SurfaceCard() override;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    const char* fillClass_;
    double fillAlpha_, cornerRadius_, pageEdge_;
    DrawnPage drawnPage_;
    Subscriptions subscriptions_;
};

} // namespace orvane::views

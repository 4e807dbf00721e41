#include "views/window/SurfaceCard.h"

#include "views/InterfaceStyle.h"
#include "views/window/PageCover.h"

#include <gtkmm/snapshot.h>

namespace orvane::views {

SurfaceCard::SurfaceCard(const char* fillClass, double fillAlpha, double cornerRadius, double pageEdge,
                         DrawnPage drawnPage)
    : Glib::ObjectBase("OrvaneSurfaceCard"), fillClass_(fillClass), fillAlpha_(fillAlpha),
      cornerRadius_(cornerRadius), pageEdge_(pageEdge), drawnPage_(std::move(drawnPage)) {
    subscriptions_.releaseWhenDisposed(*this);
    // The fill takes the colour of the window's scheme.
    subscriptions_ += InterfaceStyle::signalSchemeApplied().connect([this] { queue_draw(); });
}

SurfaceCard::~SurfaceCard() = default;

void SurfaceCard::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double width = get_width(), height = get_height();
    if (has_css_class(fillClass_) && width > 0 && height > 0) {
        Gdk::RGBA color = InterfaceStyle::color(InterfaceStyle::schemeOf(*this), "surfaceFill");
        color.set_alpha(color.get_alpha() * fillAlpha_);
        const GdkRGBA fill = *color.gobj();
        graphene_rect_t bounds;
        graphene_rect_init(&bounds, 0, 0, float(width), float(height));
        GskRoundedRect card;
        gsk_rounded_rect_init_from_rect(&card, &bounds, float(cornerRadius_));
        PageCover::snapshotAround(snapshot->gobj(), width, height,
                                  drawnPage_ ? drawnPage_(*this) : std::nullopt, pageEdge_,
                                  [&](GtkSnapshot* s) {
                                      if (cornerRadius_ > 0)
                                          gtk_snapshot_push_rounded_clip(s, &card);
                                      gtk_snapshot_append_color(s, &fill, &bounds);
                                      if (cornerRadius_ > 0)
                                          gtk_snapshot_pop(s);
                                  });
    }
    Gtk::Box::snapshot_vfunc(snapshot);
}

} // namespace orvane::views

/*
 * Paints a window backdrop beneath the children of a vertical box. Nothing is painted until
 * attach() has created the painter and setPaintsBackdrop(true) has switched it on.
 */
#include "views/spaces/SidebarBackdropBox.h"

#include "views/spaces/WindowBackdropPainter.h"

#include <gtkmm/snapshot.h>

namespace orvane::views {

SidebarBackdropBox::SidebarBackdropBox()
    : Glib::ObjectBase("OrvaneSidebarBackdropBox"), Gtk::Box(Gtk::Orientation::VERTICAL) {}

// Defaulted here, where the painter's type is complete, as unique_ptr needs to delete it.
SidebarBackdropBox::~SidebarBackdropBox() = default;

void SidebarBackdropBox::attach(BrowserStore& store, SpaceSetupModel& setup, OnboardingModel& onboarding) {
    painter_ = std::make_unique<WindowBackdropPainter>(*this, store, setup, onboarding);
}

void SidebarBackdropBox::setPaintsBackdrop(bool paints) {
    if (paints == paints_)
        return;
    paints_ = paints;
    queue_draw();
}

void SidebarBackdropBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // The backdrop comes before the base class draws the children, or it would cover them.
    if (painter_ && paints_)
        painter_->snapshot(snapshot->gobj(), get_width(), get_height());
    Gtk::Box::snapshot_vfunc(snapshot);
}

} // namespace orvane::views

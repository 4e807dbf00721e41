#include "views/sidebar/WindowControlsView.h"

#include "views/sidebar/SidebarStyle.h"

#include <gtkmm/widgetpaintable.h>

#include <algorithm>

namespace orvane::views {

WindowControlsView::WindowControlsView(bool isLive) {
    set_name("sidebar-window-controls");
    set_size_request(70, 24);
    set_valign(Gtk::Align::CENTER);
    slot_.set_size_request(70, 24);
    set_child(slot_);
    if (isLive) {
        live_ = Gtk::make_managed<Gtk::WindowControls>(Gtk::PackType::START);
        live_->set_valign(Gtk::Align::CENTER);
        slot_.append(*live_);
    }
    picture_.set_can_target(false);
    picture_.set_halign(Gtk::Align::START);
    picture_.set_valign(Gtk::Align::CENTER);
    picture_.set_can_shrink(false);
    picture_.set_visible(false);
    hideFromAccessibility(picture_);
    add_overlay(picture_);
}

void WindowControlsView::setRevealProgress(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    apply();
}

void WindowControlsView::setSuppressed(bool suppressed) {
    suppressed_ = suppressed;
    apply();
}

bool WindowControlsView::areLiveControlsShown() const {
    return live_ && live_->get_opacity() > 0;
}

Glib::RefPtr<Gdk::Paintable> WindowControlsView::capturePicture() {
    if (!live_ || live_->get_width() <= 0 || live_->get_height() <= 0)
        return {};
    auto paintable = Gtk::WidgetPaintable::create(*live_);
    return std::const_pointer_cast<Gdk::Paintable>(paintable->get_current_image());
}

void WindowControlsView::showPicture(const Glib::RefPtr<Gdk::Paintable>& picture) {
    picture_.set_paintable(picture);
    picture_.set_visible(bool(picture));
}

void WindowControlsView::apply() {
    if (!live_)
        return;
    double effective = suppressed_ ? 0 : progress_;
    // Part-way through the slide a picture moves with the sidebar; taken
    // before the live buttons turn transparent.
    bool sliding = !suppressed_ && progress_ > hiddenBelow && progress_ < fullyRevealed;
    if (sliding && !picture_.get_visible())
        showPicture(capturePicture());
    else if (!sliding && !suppressed_)
        showPicture({});
    bool shown = effective >= fullyRevealed;
    live_->set_opacity(shown ? 1 : 0);
    live_->set_can_target(shown);
    live_->set_sensitive(shown);
    live_->set_can_focus(shown);
}

} // namespace orvane::views

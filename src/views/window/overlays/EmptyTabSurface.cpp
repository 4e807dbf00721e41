/*
 * Fills the area of a tab without a page with an expanding widget that draws nothing itself and
 * turns a click into a call of the given callback.
 */
#include "views/window/overlays/EmptyTabSurface.h"

#include "models/BrowserDefaults.h"
#include "views/ui/Accessibility.h"
#include "views/ui/SplitPaneStyle.h"

#include <gtkmm/gestureclick.h>

namespace orvane::views {

EmptyTabSurface::EmptyTabSurface(std::function<void()> openCommandBar)
    : Glib::ObjectBase("OrvaneEmptyTabSurface"), openCommandBar_(std::move(openCommandBar)) {
    set_name("empty-tab-surface");
    set_hexpand(true);
    set_vexpand(true);
    set_tooltip_text(BrowserDefaults::addressPlaceholder());
    views::setAccessibleLabel(*this, BrowserDefaults::addressPlaceholder());
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this](int count, double, double) {
        // The second release of a double click arrives with a count of 2, so it does not call the
        // callback again.
        if (count == 1 && openCommandBar_)
            openCommandBar_();
    });
    add_controller(click);

} // namespace orvane::views

} // namespace orvane::views

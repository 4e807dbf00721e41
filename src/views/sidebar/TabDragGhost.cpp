/*
 * Builds the small card that follows the pointer during a tab drag: a header with icon and title,
 * a divider, and bars that suggest lines of a page. Everything is read from the tab once, in the
 * constructor, so later changes to the tab do not reach the card.
 */
#include "views/sidebar/TabDragGhost.h"

#include "models/BrowserCommandTitles.h"
#include "models/DisplayTitle.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>

namespace orvane::views {

std::string TabDragGhost::displayTitle(const BrowserTab& tab) {
    if (!tab.title.empty())
        return DisplayTitle::shown(tab.title);
    // An untitled tab shows its host; a missing address, a missing host and an empty host all fall
    // through to the new tab title.
    if (tab.url && tab.url->host() && !tab.url->host()->empty())
        return *tab.url->host();
    return BrowserCommandTitles::newTab();
}

int TabDragGhost::barWidth(double fraction, int width) {
    // At width 168 there are 148 points for bars: a fraction of 0.5 gives 74, while 0.1 would give
    // 14 and is raised to 24.
    return std::max(24, int(fraction * (width - 20)));
}

TabDragGhost::TabDragGhost(const BrowserTab& tab, int width, int height)
    : Gtk::Box(Gtk::Orientation::VERTICAL) {
    installSidebarStyle();
    add_css_class("tab-drag-ghost");
    set_size_request(width, height);
    set_overflow(Gtk::Overflow::HIDDEN);
    set_can_target(false);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->add_css_class("ghost-header");
    if (auto texture = faviconTexture(tab.faviconData)) {
        auto* image = Gtk::make_managed<Gtk::Image>(texture);
        image->set_pixel_size(13);
        image->set_valign(Gtk::Align::CENTER);
        header->append(*image);
    } else {
        header->append(*Gtk::make_managed<SymbolImage>(tab.faviconSymbol, 13));
    }
    auto* title = Gtk::make_managed<Gtk::Label>(displayTitle(tab));
    // The size request is only a minimum, so without the ellipsis a long title could widen the
    // card.
    title->set_ellipsize(Pango::EllipsizeMode::END);
    title->set_xalign(0);
    title->set_hexpand(true);
    header->append(*title);
    append(*header);

    auto* divider = Gtk::make_managed<Gtk::Box>();
    divider->add_css_class("ghost-divider");
    append(*divider);

    auto* sketch = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    // Ten points in from the card's edge, inside its border.
    sketch->set_margin_top(10);
    sketch->set_margin_start(9);
    sketch->set_margin_end(9);
    sketch->set_vexpand(true);
    for (double fraction : bodyLineWidths) {
        auto* bar = Gtk::make_managed<Gtk::Box>();
        bar->add_css_class("ghost-bar");
        bar->set_size_request(barWidth(fraction, width), 5);
        // Aligned to the start, as the vertical box would otherwise stretch every bar to the same
        // full width.
        bar->set_halign(Gtk::Align::START);
        sketch->append(*bar);
    }
    append(*sketch);
}

} // namespace orvane::views

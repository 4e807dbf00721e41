/*
 * Builds its whole content in the constructor: host and origin, connection, tracking protection,
 * then the permission rows, stacked in root_ with separators between them. The upper sections are
 * written once and are not refreshed while the popover lives. The permission rows can be redone: a
 * picker or the reset button writes to the store, then rebuildSoon schedules rebuildPermissions,
 * which reads the store again. An owner can ask describes whether an existing popover still fits a
 * page or a new one is needed.
 */
#include "views/history/SiteInfoPopoverView.h"

#include "models/SiteInfoText.h"
#include "models/SitePermissionConfiguration.h"
#include "platform/Localization.h"
#include "stores/BrowserStore.h"
#include "views/ui/Accessibility.h"
#include "views/ui/MaxWidthLayout.h"
#include "views/ui/SymbolImage.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/stringlist.h>

namespace orvane::views {

namespace {

// The label is managed, so the container it is appended to owns it. Passing false for wraps suits
// a single line, such as the origin, which is shortened with an ellipsis instead.
Gtk::Label* caption(const std::string& text, bool wraps = true) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("caption");
    label->add_css_class("dim-label");
    label->set_xalign(0);
    label->set_wrap(wraps);
    return label;
}

// A symbol beside a title over a detail, read as one element.
Gtk::Box* stateLabel(const SiteInfoText::Label& state, const char* name) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_name(name);
    auto* symbol = Gtk::make_managed<SymbolImage>(state.symbol, 16);
    // Keeps the symbol level with the title when the detail wraps over several lines; centred, it
    // would drift down.
    symbol->set_valign(Gtk::Align::START);
    row->append(*symbol);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    // The rest of the row: the detail wraps at the popover's width.
    texts->set_hexpand(true);
    auto* title = Gtk::make_managed<Gtk::Label>(state.title);
    title->set_xalign(0);
    title->add_css_class("heading");
    texts->append(*title);
    texts->append(*caption(state.detail));
    row->append(*texts);
    // The accessible name joins both texts as "title, detail", so the state is announced in one
    // piece.
    setAccessibleLabel(*row, state.title + ", " + state.detail);
    return row;
}

} // namespace

// The store is kept by reference and used by later clicks, so it must outlive the popover. The
// summary is an optional and goes to SiteInfoText as it is, without a check here.
SiteInfoPopoverView::SiteInfoPopoverView(BrowserStore& store, Url url, std::optional<Uuid> tabID,
                                         std::function<void()> onShowPrivacyReport)
    : store_(store), url_(std::move(url)), tabID_(tabID), summary_(store.siteSecuritySummary(tabID)),
      onShowPrivacyReport_(std::move(onShowPrivacyReport)) {
    set_name("site-info-popover");
    // 340 wide with its padding, whatever its texts: they wrap or shorten within.
    frame_.set_layout_manager(MaxWidthLayout::create(contentWidth));
    frame_.append(root_);
    frame_.set_margin_start(16);
    frame_.set_margin_end(16);
    frame_.set_margin_top(16);
    frame_.set_margin_bottom(16);
    // The minimum width is 340 - 2 * 16 = 308, and the two side margins of 16 bring it back to
    // 340. Without it, short texts would let the popover shrink; -1 leaves the height to the
    // contents.
    root_.set_size_request(contentWidth, -1);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    auto* host = Gtk::make_managed<Gtk::Label>(SiteInfoText::displayName(url_));
    host->set_name("site-info-host");
    host->add_css_class("title-4");
    host->set_xalign(0);
    // Shortening in the middle keeps both the start and the end of a long host readable.
    host->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    host->set_selectable(true);
    // Selectable with the pointer, out of the keyboard's way: an opening
    // popover focuses its first control, and a focused label selects all.
    host->set_focusable(false);
    header->append(*host);
    if (auto origin = SiteInfoText::displayOrigin(url_)) {
        auto* line = caption(*origin, false);
        line->set_name("site-info-origin");
        line->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        line->set_selectable(true);
        line->set_focusable(false);
        header->append(*line);
    }
    root_.append(*header);
    root_.append(*Gtk::make_managed<Gtk::Separator>());

    auto* connection = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    connection->append(*stateLabel(SiteInfoText::connection(summary_), "site-info-connection"));
    // With no certificate line there is no expander at all, rather than an empty one.
    if (auto certificate = SiteInfoText::certificateLine(summary_)) {
        auto* details = Gtk::make_managed<Gtk::Expander>(tr("Details"));
        details->set_name("site-info-certificate");
        // Indented past the 16 symbol and the 8 spacing of the row above, so it sits under the
        // texts and not under the symbol.
        details->set_margin_start(26);
        auto* line = caption(*certificate);
        line->set_selectable(true);
        line->set_margin_top(2);
        details->set_child(*line);
        connection->append(*details);
    }
    root_.append(*connection);
    root_.append(*Gtk::make_managed<Gtk::Separator>());

    auto* tracking = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    tracking->append(*stateLabel(
        SiteInfoText::trackingProtection(SiteInfoText::strictTrackingProtection(store_.preferences())),
        "site-info-tracking"));
    auto* report = Gtk::make_managed<Gtk::Button>(tr("Privacy Report…"));
    report->set_name("site-info-privacy-report");
    report->add_css_class("flat");
    report->set_halign(Gtk::Align::START);
    report->set_margin_start(26);
    report->signal_clicked().connect([this] {
        // An empty std::function throws when called, so a popover made without a callback ignores
        // the click.
        if (onShowPrivacyReport_)
            onShowPrivacyReport_();
    });
    tracking->append(*report);
    root_.append(*tracking);
    root_.append(*Gtk::make_managed<Gtk::Separator>());

    // The box is a member and is appended once. Rebuilding swaps only its children, so the section
    // keeps its place below the last separator.
    root_.append(permissions_);
    rebuildPermissions();
    set_child(frame_);
}

// Compares what the popover would display rather than the raw URLs, so two pages of one site can
// match although their addresses differ. The last test asks the store for the tab's summary now
// and sets it against the one taken at construction, so a changed connection gives false.
bool SiteInfoPopoverView::describes(const Url& url, const std::optional<Uuid>& tabID) const {
    return tabID == tabID_ && SiteInfoText::displayName(url) == SiteInfoText::displayName(url_) &&
           SiteInfoText::displayOrigin(url) == SiteInfoText::displayOrigin(url_) &&
           SitePermissionConfiguration::originKey(url) == SitePermissionConfiguration::originKey(url_) &&
           store_.siteSecuritySummary(tabID) == summary_;
}

void SiteInfoPopoverView::rebuildSoon() {
    // Not inside the handler of the control that is about to be replaced.
    Glib::signal_idle().connect_once([this, alive = lifetime_.observer()] {
        // The idle callback is not tied to the widget and may run after the popover is gone, so
        // the token is asked before any member is touched. Two quick changes queue two passes; the
        // second just builds the rows again.
        if (alive.isAlive())
            rebuildPermissions();
    });
}

// Discards every row and builds new ones from the store's current values, so no picker has to be
// kept in step by hand.
void SiteInfoPopoverView::rebuildPermissions() {
    while (auto* child = permissions_.get_first_child())
        permissions_.remove(*child);
    // A page without an origin key gets only the note: no pickers and no reset button.
    if (!SitePermissionConfiguration::originKey(url_)) {
        permissions_.append(*caption(tr("Site permissions aren't available for this page.")));
        return;
    }
    permissions_.append(*caption(tr("Permissions"), false));
    for (auto permission : allSitePermissions) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->append(*Gtk::make_managed<SymbolImage>(SiteInfoText::permissionSymbol(permission), 14));
        auto* title = Gtk::make_managed<Gtk::Label>(SiteInfoText::permissionTitle(permission));
        title->set_xalign(0);
        title->set_hexpand(true);
        title->set_margin_end(12);
        row->append(*title);
        const auto options = SiteInfoText::permissionOptions(permission);
        std::vector<Glib::ustring> names;
        // Stays 0 when the stored value matches none of the options, so the picker then shows the
        // first one.
        guint selected = 0;
        const auto current = store_.sitePermission(permission, url_);
        for (std::size_t index = 0; index < options.size(); ++index) {
            names.emplace_back(options[index].second);
            if (options[index].first == current)
                selected = static_cast<guint>(index);
        }
        // The names are in the same order as the options, so one index serves both: if the stored
        // value is options[2].first, row 2 is selected, and choosing row 0 later stores
        // options[0].first.
        auto* picker = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(names));
        picker->set_name("site-info-permission-" + rawValue(permission));
        // Must come before the handler below is connected, or showing the stored value would count
        // as a choice, write it back and schedule another rebuild.
        picker->set_selected(selected);
        setAccessibleLabel(*picker, SiteInfoText::permissionTitle(permission));
        // The options are captured by copy because the local ends with this loop pass. The raw
        // picker pointer is fine in a handler of the picker's own signal.
        picker->property_selected().signal_changed().connect([this, picker, permission, options] {
            const guint index = picker->get_selected();
            // With nothing selected GTK reports the largest guint, which this bound also turns
            // away.
            if (index >= options.size())
                return;
            store_.setSitePermission(options[index].first, permission, url_);
            rebuildSoon();
        });
        row->append(*picker);
        permissions_.append(*row);
    }
    // Checked on each rebuild, so the button comes and goes with the site's stored decisions.
    if (store_.hasSitePermissions(url_)) {
        auto* reset = Gtk::make_managed<Gtk::Button>(tr("Reset Permissions"));
        reset->set_name("site-info-reset");
        reset->add_css_class("flat");
        reset->set_halign(Gtk::Align::START);
        reset->signal_clicked().connect([this] {
            store_.resetSitePermissions(url_);
            rebuildSoon();
        });
        permissions_.append(*reset);
    }
}

} // namespace orvane::views

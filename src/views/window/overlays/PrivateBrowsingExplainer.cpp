/*
 * Builds the card of a private window once, in the constructor: an icon, a title, a subtitle and
 * four feature rows, stacked in one box that the layout manager caps at 520 wide. The helpers
 * above the class make the labels and rows as managed widgets, so the box they are appended to
 * owns them. After construction the strip insets are what changes; they only rewrite the side
 * margins, and the centred card then sits in the middle of the space left.
 */
#include "views/window/overlays/PrivateBrowsingExplainer.h"

#include "platform/Localization.h"
#include "views/ui/MaxWidthLayout.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/label.h>

namespace orvane::views {

namespace {

// Gap kept at either side even where no strip shows; setStripInsets adds the strip widths to it.
constexpr int sideMargin = 44;

Gtk::Label* label(const std::string& text, const char* cssClass) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->add_css_class(cssClass);
    l->set_wrap(true);
    return l;

} // namespace orvane::views

Gtk::Box* featureRow(const char* symbol, const std::string& title, const std::string& detail) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    auto* icon = Gtk::make_managed<views::SymbolImage>(symbol, 19);
    // The symbol gets a slot of fixed width, so that the texts of the rows start at the same x
    // although symbols differ in width.
    icon->set_size_request(28, -1);
    icon->set_valign(Gtk::Align::START);
    icon->add_css_class("dim-label");
    row->append(*icon);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    auto* heading = label(title, "heading");
    // Labels centre their text by default; 0 lines the heading up with the body at the left.
    heading->set_xalign(0);
    auto* body = label(detail, "dim-label");
    body->set_max_width_chars(52);
    body->set_xalign(0);
    texts->append(*heading);
    texts->append(*body);
    texts->set_hexpand(true);
    row->append(*texts);
    return row;
}

} // namespace

PrivateBrowsingExplainer::PrivateBrowsingExplainer() : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    set_name("private-browsing-explainer");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    setStripInsets(0, 0);
    // The card is the one child, never wider than 520 points.
    set_layout_manager(views::MaxWidthLayout::create(520));
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    card->add_css_class("orvane-private-explainer");
    append(*card);
    // Hides Gtk::Box::append from here on: the calls below add to the card, not to this box.
    // Appending to the box itself would give it a second child beside the card.
    auto append = [card](Gtk::Widget& child) { card->append(child); };

    auto* icon = Gtk::make_managed<views::SymbolImage>("hand.raised.fill", 26);
    icon->set_size_request(64, 64);
    icon->set_margin_top(36);
    icon->set_margin_bottom(16);
    append(*icon);
    auto* title = label(tr("Private Browsing"), "title-2");
    title->set_margin_bottom(4);
    append(*title);
    auto* subtitle = label(tr("Browse without leaving a trace on this computer."), "dim-label");
    subtitle->set_margin_bottom(26);
    append(*subtitle);

    auto* features = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    features->set_margin_start(44);
    features->set_margin_end(44);
    features->set_margin_bottom(40);
    features->append(*featureRow("clock.arrow.circlepath", tr("No history"),
                                 tr("Pages you visit and searches you make aren't saved.")));
    features->append(*featureRow("wind", tr("Nothing sticks"),
                                 tr("Cookies, logins, and site data vanish when you close this window.")));
    features->append(*featureRow("square.grid.2x2", tr("Outside your Spaces"),
                                 tr("Tabs here never join your workspace or sync to other devices.")));
    features->append(*featureRow("arrow.down.circle", tr("Downloads are kept"),
                                 tr("Files you save stay in your Downloads folder.")));
    append(*features);
}

// Replaces both margins instead of adding to them, so pass the full current widths. Fractions are
// cut off: a leading width of 10.6 gives 44 + 10 = 54.
void PrivateBrowsingExplainer::setStripInsets(double leading, double trailing) {
    set_margin_start(sideMargin + static_cast<int>(leading));
    set_margin_end(sideMargin + static_cast<int>(trailing));
}

} // namespace orvane::views

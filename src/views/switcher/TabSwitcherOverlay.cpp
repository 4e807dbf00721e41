/*
 * Shows the model's tabs as a grid of cards in a centred panel, drawn over its surroundings
 * without taking clicks or focus. update() compares the model with the cards already built: it
 * either adjusts selection and previews in place or has rebuildCards() make the grid anew. Card
 * sizes depend on the width at hand, so an allocation with a new width schedules a rebuild. The
 * panel is parented by hand, which leaves measuring, allocating and unparenting it to this class.
 */
#include "views/switcher/TabSwitcherOverlay.h"

#include "models/DisplayTitle.h"
#include "platform/GObjectRef.h"
#include "stores/TabSwitcherModel.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/SymbolImage.h"

#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

#include <algorithm>
#include <cmath>

namespace orvane::views {
namespace {

// Rounds to the nearest whole point, halves away from zero: 12.5 becomes 13.
int points(double value) {
    return static_cast<int>(std::lround(value));
}

// An empty box drawn only through its CSS class and passed over by the pointer. It is managed, so
// the caller must add it to a container, which then owns it.
Gtk::Box& layer(const char* cssClass) {
    auto* box = Gtk::make_managed<Gtk::Box>();
    box->add_css_class(cssClass);
    box->set_can_target(false);
    return *box;
}

} // namespace

TabSwitcherOverlay::TabSwitcherOverlay(TabSwitcherModel& model) : model_(model) {
    set_name("tab-switcher");
    set_can_target(false);
    set_can_focus(false);
    hideFromAccessibility(*this);
    panel_.add_css_class("orvane-tab-switcher-panel");
    panel_.set_can_target(false);
    grid_.set_column_spacing(static_cast<unsigned>(TabSwitcherGridLayout::columnSpacing));
    grid_.set_row_spacing(static_cast<unsigned>(TabSwitcherGridLayout::rowSpacing));
    grid_.set_halign(Gtk::Align::START);
    grid_.set_margin(static_cast<int>(TabSwitcherGridLayout::panelPadding));
    panel_.append(grid_);
    // A child attached with set_parent() needs a matching unparent(), which releasePanel() does.
    panel_.set_parent(*this);
    // The panel goes while the widget is disposed, before it is finalised.
    signal_destroy().connect([this] { releasePanel(); });
}

// Repeats the release for the case that no destroy signal came first; a second call finds nothing
// left to do.
TabSwitcherOverlay::~TabSwitcherOverlay() {
    releasePanel();
}

void TabSwitcherOverlay::releasePanel() {
    // The waiting idle callback uses this object and its cards, so it must not run once the panel
    // is released.
    relayout_.disconnect();
    if (panel_.get_parent())
        panel_.unparent();
}

// Matches measure_vfunc(), whose answer does not depend on the size offered.
Gtk::SizeRequestMode TabSwitcherOverlay::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void TabSwitcherOverlay::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                       int& minimumBaseline, int& naturalBaseline) const {
    // It covers whatever it is given and never asks the window for room.
    minimum = natural = 0;
    // -1 tells GTK that there is no baseline.
    minimumBaseline = naturalBaseline = -1;
}

void TabSwitcherOverlay::size_allocate_vfunc(int width, int height, int) {
    // Without cards there is nothing to fit, and a rebuild already waiting reads the newest width
    // when it runs, so one is enough.
    if (width != laidOutWidth_ && !cards_.empty() && !relayout_.connected()) {
        // Cards take their width from the space; build them for it after this pass.
        relayout_ = Glib::signal_idle().connect([this] {
            rebuildCards();
            return false;
        });
    }
    if (!panel_.get_visible())
        return;
    int panelMin = 0, panelNatural = 0, ignored = 0;
    panel_.measure(Gtk::Orientation::HORIZONTAL, -1, panelMin, panelNatural, ignored, ignored);
    // The minimum follows from the sizes the cards request. The natural width can be larger, since
    // an ellipsized title still asks for room for its full text, and would stretch the cards.
    const int panelWidth = panelMin;
    int heightMin = 0, heightNatural = 0;
    panel_.measure(Gtk::Orientation::VERTICAL, panelWidth, heightMin, heightNatural, ignored, ignored);
    // Centred, spilling over both edges when the space is too narrow.
    Gtk::Allocation allocation((width - panelWidth) / 2, (height - heightMin) / 2, panelWidth, heightMin);
    // The offsets may be negative: a panel 620 wide in a space of 500 sits at x = -60.
    panel_.size_allocate(allocation, -1);
}

// Before the first allocation the overlay's own width is 0, so the parent's width stands in;
// without a parent the result is 0.
double TabSwitcherOverlay::availableWidth() const {
    if (get_width() > 0)
        return get_width();
    const auto* parent = get_parent();
    return parent ? parent->get_width() : 0;
}

std::size_t TabSwitcherOverlay::picturedCardCount() const {
    return static_cast<std::size_t>(
        std::count_if(cards_.begin(), cards_.end(), [](const Card& card) { return card.hasPicture; }));
}

// Reads the built cards rather than the model, so it tells what is shown since the last update()
// or rebuild, and nothing if no card is selected.
std::optional<Uuid> TabSwitcherOverlay::highlightedTabID() const {
    for (const auto& card : cards_)
        if (card.isSelected)
            return card.tab.id;
    return std::nullopt;
}

// Brings the cards in line with the model and rebuilds them only if the tabs, their order or the
// width differ. Selection and snapshots change in place, which keeps the other widgets as they
// are.
void TabSwitcherOverlay::update() {
    const auto& tabs = model_.tabSwitcherTabs();
    bool sameCards = tabs.size() == cards_.size() && availableWidth() == laidOutWidth_;
    for (std::size_t i = 0; sameCards && i < tabs.size(); ++i)
        sameCards = tabs[i] == cards_[i].tab;
    if (!sameCards) {
        rebuildCards();
        return;
    }
    const auto& selected = model_.tabSwitcherSelectedTabID();
    const auto& snapshots = model_.tabSwitcherSnapshots();
    for (auto& card : cards_) {
        const bool isSelected = selected == card.tab.id;
        if (isSelected != card.isSelected) {
            card.isSelected = isSelected;
            if (isSelected)
                card.root->add_css_class("orvane-tab-switcher-card-selected");
            else
                card.root->remove_css_class("orvane-tab-switcher-card-selected");
        }
        // A tab without an entry counts as having an empty image, so a card whose snapshot has
        // gone returns to its fallback.
        const auto found = snapshots.find(card.tab.id);
        const Image snapshot = found == snapshots.end() ? Image() : found->second;
        if (snapshot != card.snapshot)
            setPreview(card, snapshot);
    }
}

void TabSwitcherOverlay::rebuildCards() {
    // A waiting relayout is dropped, as this rebuild already uses the current width.
    relayout_.disconnect();
    // The grid must let go of the cards before the list is cleared, since the list holds the
    // pointers that find them.
    for (auto& card : cards_)
        grid_.remove(*card.root);
    cards_.clear();
    const auto& tabs = model_.tabSwitcherTabs();
    // Recorded for update() and size_allocate_vfunc() to compare with. The layout must be computed
    // before the loop, because makeCard() takes its sizes from layout_.
    laidOutWidth_ = availableWidth();
    layout_ = TabSwitcherGridLayout::forWidth(laidOutWidth_, tabs.size());
    panel_.set_visible(!tabs.empty());
    const auto& selected = model_.tabSwitcherSelectedTabID();
    const auto& snapshots = model_.tabSwitcherSnapshots();
    // At least one column, as the count divides the index below.
    const std::size_t columns = std::max<std::size_t>(layout_.columnCount, 1);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        Card card = makeCard(tabs[i]);
        card.isSelected = selected == tabs[i].id;
        if (card.isSelected)
            card.root->add_css_class("orvane-tab-switcher-card-selected");
        const auto found = snapshots.find(tabs[i].id);
        setPreview(card, found == snapshots.end() ? Image() : found->second);
        // Rows fill from the leading edge in store order.
        grid_.attach(*card.root, static_cast<int>(i % columns), static_cast<int>(i / columns));
        cards_.push_back(std::move(card));
    }
    // The overlay's own request stays 0 whatever the cards need, so a new allocation, which
    // measures the panel again, is enough.
    queue_allocate();
}

// Builds one card at the sizes in layout_, with an empty preview area that the caller fills
// through setPreview(). The widgets are managed and belong to the grid once the root is attached.
TabSwitcherOverlay::Card TabSwitcherOverlay::makeCard(const BrowserTab& tab) const {
    const double cardWidth = layout_.cardWidth;
    const int contentWidth = points(TabSwitcherGridLayout::cardContentWidth(cardWidth));
    const int previewHeight = points(TabSwitcherGridLayout::previewHeight(cardWidth));

    Card card;
    card.tab = tab;
    card.root = Gtk::make_managed<Gtk::Overlay>();
    card.root->add_css_class("orvane-tab-switcher-card");
    card.root->set_can_target(false);

    // Insets are margins, not CSS padding, so the card is exactly its width.
    auto* fill = Gtk::make_managed<Gtk::Box>();
    fill->add_css_class("orvane-tab-switcher-card-fill");
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 7);
    stack->set_size_request(contentWidth, -1);
    // Shares what the content leaves over between both sides: a card of 200 with 184 of content
    // gets 8 on each. An odd remainder loses a point, and content wider than the card gives 0.
    const int inset = (points(cardWidth) - contentWidth) / 2;
    stack->set_margin(std::max(inset, 0));
    fill->append(*stack);
    card.root->set_child(*fill);
    // The border is its own layer, so a thicker selected border moves nothing.
    card.root->add_overlay(layer("orvane-tab-switcher-card-border"));

    card.preview = Gtk::make_managed<Gtk::Overlay>();
    card.preview->add_css_class("orvane-tab-switcher-preview");
    card.preview->set_overflow(Gtk::Overflow::HIDDEN);
    card.preview->set_size_request(contentWidth, previewHeight);
    // The border is an overlay child, so it stays in place when setPreview() swaps the main child.
    card.preview->add_overlay(layer("orvane-tab-switcher-preview-border"));
    stack->append(*card.preview);

    auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    titleRow->set_size_request(contentWidth, -1);
    // A title of stacked marks would draw across the card and the window.
    titleRow->set_overflow(Gtk::Overflow::HIDDEN);
    titleRow->append(makeFavicon(tab));
    auto* title = Gtk::make_managed<Gtk::Label>(DisplayTitle::shown(tab.title));
    title->add_css_class("orvane-tab-switcher-title");
    title->set_single_line_mode(true);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    title->set_xalign(0);
    title->set_hexpand(true);
    titleRow->append(*title);
    stack->append(*titleRow);
    return card;
}

// Replaces the card's preview with the snapshot or, for an empty image, with the tab's icon and
// title. It records the snapshot first, which lets update() skip a card whose image is unchanged.
void TabSwitcherOverlay::setPreview(Card& card, const Image& snapshot) const {
    card.snapshot = snapshot;
    if (card.previewContent) {
        // Taking the child out drops the container's hold on it, so the pointer is cleared along
        // with it.
        card.preview->unset_child();
        card.previewContent = nullptr;
    }
    if (snapshot) {
        auto texture = adoptGObject(gdk_texture_new_for_pixbuf(snapshot.get()));
        auto* picture = Gtk::make_managed<Gtk::Picture>();
        // The picture takes its own reference to the texture, so the local handle may end with
        // this block.
        gtk_picture_set_paintable(picture->gobj(), GDK_PAINTABLE(texture.get()));
        // Fills the area, cropped evenly along the longer side.
        picture->set_content_fit(Gtk::ContentFit::COVER);
        // Without this the picture would ask for the snapshot's full size and push the card beyond
        // its width.
        picture->set_can_shrink(true);
        picture->add_css_class("orvane-tab-switcher-picture");
        card.previewContent = picture;
        card.hasPicture = true;
    } else {
        auto* fallback = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        fallback->add_css_class("orvane-tab-switcher-fallback");
        auto* centre = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 7);
        centre->set_halign(Gtk::Align::CENTER);
        centre->set_valign(Gtk::Align::CENTER);
        // Takes the fallback's full height, so that the icon and title can sit in its middle.
        centre->set_vexpand(true);
        centre->set_margin_start(8);
        centre->set_margin_end(8);
        auto& favicon = makeFavicon(card.tab);
        favicon.set_halign(Gtk::Align::CENTER);
        centre->append(favicon);
        auto* title = Gtk::make_managed<Gtk::Label>(DisplayTitle::shown(card.tab.title));
        title->add_css_class("orvane-tab-switcher-fallback-title");
        title->set_wrap(true);
        title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        // The limit of two lines works together with the wrapping and the ellipsis set around it:
        // a longer title ends in an ellipsis on the second line.
        title->set_lines(2);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        title->set_justify(Gtk::Justification::CENTER);
        // About 100 points of text at this size.
        title->set_max_width_chars(16);
        centre->append(*title);
        fallback->append(*centre);
        card.previewContent = fallback;
        card.hasPicture = false;
    }
    card.preview->set_child(*card.previewContent);
}

// Makes a new widget at each call, because a widget has one parent and a card without a snapshot
// shows the icon twice, in its preview and in its title row.
Gtk::Widget& TabSwitcherOverlay::makeFavicon(const BrowserTab& tab) const {
    auto* frame = Gtk::make_managed<Gtk::Box>();
    frame->set_size_request(14, 14);
    frame->set_valign(Gtk::Align::CENTER);
    // The icon keeps its 14 points; the title takes the rest of the row.
    frame->set_hexpand(false);
    if (auto texture = faviconTexture(tab.faviconData)) {
        auto* picture = Gtk::make_managed<Gtk::Picture>(texture);
        picture->set_content_fit(Gtk::ContentFit::CONTAIN);
        // Lets an icon larger than 14 points scale down to the frame instead of widening it.
        picture->set_can_shrink(true);
        picture->set_size_request(14, 14);
        frame->add_css_class("orvane-tab-switcher-favicon");
        frame->set_overflow(Gtk::Overflow::HIDDEN);
        frame->append(*picture);
        return *frame;
    }
    // Bytes that do not decode fall back to the tab's symbol.
    auto* symbol = Gtk::make_managed<SymbolImage>(tab.faviconSymbol, 12);
    symbol->add_css_class("orvane-tab-switcher-symbol");
    // Expands within the frame so that the symbol can be centred. The frame's explicit
    // set_hexpand(false) keeps this from spreading to the title row, where it would take room from
    // the title.
    symbol->set_hexpand(true);
    symbol->set_halign(Gtk::Align::CENTER);
    frame->append(*symbol);
    return *frame;
}

} // namespace orvane::views

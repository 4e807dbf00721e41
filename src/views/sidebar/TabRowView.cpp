/*
 * Builds a sidebar row as one widget that measures, places and draws most of its parts itself. The
 * setters compare new state with the stored state, then queue a resize, an allocation or a redraw
 * according to what changed. Measuring and allocation share the same sizes and gaps, and
 * allocation stores the positions that drawing reads later, so a part added to one has to be added
 * to the others. Pointer, focus and key handlers end in the caller's actions, in the row's menu,
 * or in the hover and focus flags that decide whether the close mark shows.
 */
#include "views/sidebar/TabRowView.h"

#include "models/BrowserCommandTitles.h"
#include "models/DisplayTitle.h"
#include "models/SidebarAccessibilitySlug.h"
#include "platform/Localization.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/sidebar/SidebarWidgets.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/CssClass.h"
#include "views/ui/Spinner.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/Tooltip.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popover.h>
#include <gtkmm/snapshot.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvane::views {

namespace {

// Pixel sizes used alike by measuring, allocation and drawing.
constexpr int faviconSize = 16;
constexpr int spacing = 8;
constexpr int soundWidth = 16;
constexpr int splitSize = 12;
constexpr int closeMarkSize = 10;

// GtkWidget's own focus handler, saved by initRowClass before it is replaced. It stays null until
// the row's class is initialised, which happens before a row can receive focus.
WidgetFocusFunction widgetFocus = nullptr;

gboolean rowFocus(GtkWidget* row, GtkDirectionType direction) {
    return focusItemAroundChildren(row, direction, widgetFocus);
}

// The dispose handler that rowDispose replaces and must still call, or GTK's own teardown of the
// widget would not run.
void (*widgetDispose)(GObject*) = nullptr;

// As a box does: the children go when the row does, its menu's popover too.
void rowDispose(GObject* row) {
    // Unparenting takes the child out of the list, so the first child is asked for again each time
    // round. GObject may run dispose more than once; a second run finds no children and goes
    // straight on.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(row)))
        gtk_widget_unparent(child);
    widgetDispose(row);
}

// Runs once for the row's GType, not once per row. Both old handlers are read before being
// overwritten; in the other order rowDispose and rowFocus would get themselves back and recurse
// without end.
void initRowClass(void* klass, void*) {
    widgetDispose = G_OBJECT_CLASS(klass)->dispose;
    G_OBJECT_CLASS(klass)->dispose = rowDispose;
    auto* widget = GTK_WIDGET_CLASS(klass);
    widgetFocus = widget->focus;
    widget->focus = rowFocus;
    gtk_widget_class_set_css_name(widget, "box");
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GROUP);
}

// Measures with -1 for the other dimension, that is, unconstrained.
int naturalOf(const Gtk::Widget& widget, Gtk::Orientation orientation) {
    int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
    widget.measure(orientation, -1, minimum, natural, minimumBaseline, naturalBaseline);
    return natural;
}

} // namespace

// The initialiser takes effect because TabRowView names a GType of its own through
// Glib::ObjectBase, and because this base stands before Gtk::Widget, whose construction registers
// that type.
TabRowFocusClass::TabRowFocusClass() : Glib::ExtraClassInit(initRowClass) {}

// Media that is neither muted nor playing, such as a paused video, gives no icon and so no sound
// button, though menuTitles still lists the mute entry for it.
std::optional<std::string> TabRowView::audioIndicatorIcon(const TabMediaMarks& media) {
    if (!media.hasMedia)
        return std::nullopt;
    if (media.isMuted)
        return "speaker.slash.fill";
    if (media.isPlaying)
        return "speaker.wave.2.fill";
    return std::nullopt;
}

// Gives five titles, or six with the mute entry in front. showMenu pairs them by position with its
// list of actions, so a title added or moved here needs the same change there.
std::vector<std::string> TabRowView::menuTitles(const BrowserTab& tab, const TabMediaMarks& media) {
    std::vector<std::string> titles;
    if (media.hasMedia)
        titles.push_back(media.isMuted ? tr("Unmute Tab") : tr("Mute Tab"));
    titles.push_back(tab.isFavorite ? tr("Remove from Favorites") : tr("Add to Favorites"));
    titles.push_back(tab.isPinned ? tr("Unpin Tab") : tr("Pin Tab"));
    titles.push_back(BrowserCommandTitles::duplicateTab());
    titles.push_back(tr("Open in Split View"));
    titles.push_back(tr("Close Tab"));
    return titles;
}

TabRowView::TabRowView(const BrowserTab& tab, bool isActive, bool isSplit, const TabMediaMarks& media,
                       bool isLoading, Actions actions)
    : Glib::ObjectBase("OrvaneTabRowView"), tab_(tab), actions_(std::move(actions)), isSplit_(isSplit) {
    installSidebarStyle();
    add_css_class("sidebar-row");
    add_css_class("tab-row");
    set_hexpand(true);
    // A title of stacked marks would draw across the rows above and below.
    set_overflow(Gtk::Overflow::HIDDEN);
    title_ = create_pango_layout("");
    title_->set_ellipsize(Pango::EllipsizeMode::END);
    title_->set_single_paragraph_mode(true);
    ellipsis_ = create_pango_layout("\u2026");
    showMedia(media);
    // Set to the opposite so that setActive cannot return early: the title and the ellipsis get
    // their first attributes in that call.
    isActive_ = !isActive;
    setActive(isActive);

    // Drawn by the row; the button takes the clicks, the keyboard and the
    // accessible name.
    closeButton_.add_css_class("sidebar-plain-button");
    closeButton_.set_size_request(14, 14);
    setTooltip(closeButton_, tr("Close Tab"));
    setAccessibleLabel(closeButton_, tr("Close Tab"));
    closeButton_.set_name("tab-row-close-button");
    // Transparent rather than hidden, so the button keeps its room and the title does not change
    // width when the pointer enters the row.
    closeButton_.set_opacity(0);
    closeButton_.set_can_target(false);
    closeButton_.signal_clicked().connect([this] {
        if (actions_.onClose)
            actions_.onClose();
    });
    // A plain Gtk::Widget has no append or add, so children are parented by hand and later
    // released in rowDispose.
    closeButton_.set_parent(*this);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovering(true); });
    // Motion sets the hover as well as enter, because showMenu's closing callback can clear it
    // while the pointer is still inside. Repeated calls cost little, as setHovering returns when
    // nothing changes.
    motion->signal_motion().connect([this](double, double) { setHovering(true); });
    motion->signal_leave().connect([this] { setHovering(false); });
    add_controller(motion);

    // Buttons claim their own clicks, so a click here is on the row itself.
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_released().connect([this](int count, double, double) {
        // The second release of a double click arrives with a count of 2 and is ignored, so a
        // double click selects once.
        if (count == 1 && actions_.onSelect)
            actions_.onSelect();
    });
    add_controller(click);
    // A middle click closes the tab, as in every other browser's tab list.
    auto middle = Gtk::GestureClick::create();
    middle->set_button(GDK_BUTTON_MIDDLE);
    middle->signal_released().connect([this](int count, double, double) {
        // As above, a double middle click asks for one close, not two.
        if (count == 1 && actions_.onClose)
            actions_.onClose();
    });
    add_controller(middle);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double x, double y) { showMenu(x, y); });
    add_controller(secondary);

    // The keyboard reaches the row itself, not only its close button, which
    // shows while the focus is in the row: Return or the space bar selects
    // the tab, the Menu key or Shift+F10 opens its menu.
    set_focusable(true);
    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this] { setFocusWithin(true); });
    focus->signal_leave().connect([this] { setFocusWithin(false); });
    add_controller(focus);
    handleItemKeys(
        *this,
        [this] {
            if (actions_.onSelect)
                actions_.onSelect();
        },
        [this](double x, double y) { showMenu(x, y); });

    // tab_ already equals this tab, so a comparison alone would find nothing to show;
    // faviconShown_ is still false here, which makes showTab fill in both title and favicon.
    showTab(tab);
    setLoading(isLoading);
}

TabRowView::~TabRowView() = default;

// The differences are worked out before tab_ is overwritten. Other fields, such as isPinned, are
// stored without a redraw and are read the next time the menu opens.
void TabRowView::showTab(const BrowserTab& tab) {
    // Only what the row shows is touched.
    const bool first = !faviconShown_;
    const bool titleChanged = first || tab.title != tab_.title;
    const bool faviconChanged =
        first || tab.faviconData != tab_.faviconData || tab.faviconSymbol != tab_.faviconSymbol;
    tab_ = tab;
    if (titleChanged) {
        set_name("tab-row-" + orvaneAccessibilitySlug(tab.title));
        const std::string shown = DisplayTitle::shown(tab.title);
        setTooltip(*this, shown);
        setAccessibleLabel(*this, shown);
        title_->set_text(shown);
        // Marks the cached width as stale; measure_vfunc lays the new text out again when the
        // queued resize reaches it.
        naturalTitleWidth_ = -1;
        queue_resize();
    }
    if (faviconChanged) {
        // Set even when no texture results, since it records that a favicon was processed, not
        // that a picture exists. Without a texture, snapshot_vfunc draws the tab's symbol.
        faviconShown_ = true;
        faviconPicture_ = faviconTexture(tab.faviconData);
        queue_draw();
    }
}

void TabRowView::setLoading(bool loading) {
    if (loading == isLoading_)
        return;
    isLoading_ = loading;
    // The spinner stands where the favicon was.
    if (spinner_) {
        // The parent held the managed spinner alive, so the pointer must not be used after this
        // and is cleared at once.
        spinner_->unparent();
        spinner_ = nullptr;
    }
    if (loading) {
        spinner_ = Gtk::make_managed<Spinner>();
        spinner_->add_css_class("tab-row-spinner");
        spinner_->set_size_request(9, 9);
        spinner_->start();
        // A null sibling inserts the spinner as the first child, and also makes the row its
        // parent.
        gtk_widget_insert_after(GTK_WIDGET(spinner_->gobj()), GTK_WIDGET(gobj()), nullptr);
    }
    // No resize is needed: the spinner stands in the favicon's 16 pixels, which measure_vfunc
    // counts whether or not the page is loading.
    queue_allocate();
    queue_draw();
}

void TabRowView::showMedia(const TabMediaMarks& media) {
    if (media == media_)
        return;
    media_ = media;
    auto icon = audioIndicatorIcon(media);
    if (!icon) {
        if (sound_) {
            // soundSymbol_ was the button's child and goes with it. It is used only after sound_
            // is known to be set, and both are assigned together when the button is made again.
            std::exchange(sound_, nullptr)->unparent();
            queue_resize();
        }
        return;
    }
    if (!sound_) {
        sound_ = Gtk::make_managed<Gtk::Button>();
        sound_->add_css_class("sidebar-plain-button");
        soundSymbol_ = Gtk::make_managed<SymbolImage>(*icon, 11);
        sound_->set_child(*soundSymbol_);
        sound_->set_size_request(16, 16);
        sound_->set_name("tab-row-sound-button");
        sound_->signal_clicked().connect([this] {
            if (actions_.onToggleMute)
                actions_.onToggleMute();
        });
        gtk_widget_insert_after(GTK_WIDGET(sound_->gobj()), GTK_WIDGET(gobj()), nullptr);
        // The sound button adds its width and a gap to the row, so its coming and going change the
        // measured size, unlike a mere change of icon below.
        queue_resize();
    }
    soundSymbol_->setSymbol(*icon);
    setTooltip(*sound_, media.isMuted ? tr("Unmute Tab") : tr("Mute Tab"));
}

void TabRowView::setActive(bool active) {
    // Applied before the early return, so the class is right even when the flag already matches.
    setCssClass(*this, "active", active);
    if (active == isActive_)
        return;
    isActive_ = active;
    // Only the title: a weight on the row would reach its menu.
    Pango::AttrList attributes;
    // Weight 500 goes on the ellipsis too, since measure_vfunc takes the title's minimum width
    // from it. The cached natural width is dropped because the heavier text is wider or narrower
    // than before.
    if (active) {
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight(500));
        attributes.insert(weight);
    }
    title_->set_attributes(attributes);
    ellipsis_->set_attributes(attributes);
    naturalTitleWidth_ = -1;
    queue_resize();
}

void TabRowView::setHovering(bool hovering) {
    if (hovering == isHovering_)
        return;
    isHovering_ = hovering;
    setCssClass(*this, "hovered", hovering);
    showCloseButton();
}

void TabRowView::setFocusWithin(bool within) {
    focusWithin_ = within;
    showCloseButton();
}

// Focus alone makes the close mark visible, but the button takes the pointer only while the row is
// hovered.
void TabRowView::showCloseButton() {
    const double opacity = isHovering_ || focusWithin_ ? 1 : 0;
    // The mark is drawn by the row, not by the button, so the row itself has to be redrawn. The
    // old opacity must be compared before the new one is set.
    if (opacity != closeButton_.get_opacity())
        queue_draw();
    closeButton_.set_opacity(opacity);
    closeButton_.set_can_target(isHovering_);
}

// Neither dimension depends on the other, as the title stays on one line; measure_vfunc therefore
// ignores the size it is given.
Gtk::SizeRequestMode TabRowView::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// Laid out as a box of its parts would be: the favicon, the sound button, the
// title taking what is left, the split marker and the close button, 8 pixels
// apart.
void TabRowView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                               int& minimumBaseline, int& naturalBaseline) const {
    // -1 tells GTK that the row has no baseline to align by.
    minimumBaseline = naturalBaseline = -1;
    int titleWidth = 0, titleHeight = 0;
    title_->get_pixel_size(titleWidth, titleHeight);
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The whole title's width, not the ellipsized one of the last allocation.
        const guint serial = pango_context_get_serial(pango_layout_get_context(title_->gobj()));
        // The Pango context's serial changes when the font or another of its settings does, so the
        // cached width is reused only while both text and context are the same.
        if (naturalTitleWidth_ < 0 || serial != naturalTitleSerial_) {
            naturalTitleSerial_ = serial;
            // The layout measured here is the one that is drawn, so its allocated width is lifted
            // for the measurement and put back afterwards. Without that the title would be drawn
            // unellipsized over the marks beside it.
            const int shownWidth = title_->get_width();
            title_->set_width(-1);
            int unused = 0;
            title_->get_pixel_size(naturalTitleWidth_, unused);
            title_->set_width(shownWidth);
        }
        titleWidth = naturalTitleWidth_;
    }
    if (orientation == Gtk::Orientation::VERTICAL) {
        int height = std::max({faviconSize, titleHeight, naturalOf(closeButton_, orientation)});
        if (sound_)
            height = std::max(height, naturalOf(*sound_, orientation));
        minimum = natural = height;
        return;
    }
    // With a close button 14 wide this is 16 + 16 + 14 = 46. A sound button 16 wide brings it to
    // 70, and the split marker to 90.
    int fixed = faviconSize + spacing * 2 + naturalOf(closeButton_, orientation);
    if (sound_)
        fixed += std::max(soundWidth, naturalOf(*sound_, orientation)) + spacing;
    if (isSplit_)
        fixed += splitSize + spacing;
    // Ellipsized, the title needs no more than its ellipsis.
    int ellipsisWidth = 0, ellipsisHeight = 0;
    if (!title_->get_text().empty())
        ellipsis_->get_pixel_size(ellipsisWidth, ellipsisHeight);
    // A title narrower than the ellipsis asks for its own width only, and an empty one for
    // nothing, so the minimum never exceeds the natural width.
    minimum = fixed + std::min(ellipsisWidth, titleWidth);
    natural = fixed + titleWidth;
}

// Works from both ends towards the middle: x moves past the leading parts, titleEnd moves back
// past the trailing ones, and the title gets what lies between. For a width of 200 with a split
// marker, no sound button and a close button 14 wide, x is 24, closeX 186, the marker stands at
// 166, titleEnd ends at 158 and the title is 134 wide.
void TabRowView::size_allocate_vfunc(int width, int height, int) {
    // Placed left to right, then mirrored for a right-to-left interface.
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    // In a row 200 wide, the favicon at 0 goes to 200 - 0 - 16 = 184 when mirrored.
    auto mirrored = [&](int x, int shown) { return rtl ? width - x - shown : x; };
    faviconX_ = mirrored(0, faviconSize);
    if (spinner_) {
        const int side = naturalOf(*spinner_, Gtk::Orientation::HORIZONTAL);
        spinner_->size_allocate(
            Gtk::Allocation(faviconX_ + (faviconSize - side) / 2, (height - side) / 2, side, side), -1);
    }
    int x = faviconSize + spacing;
    if (sound_) {
        // Must be the same width that measure_vfunc counted, or the title would get more or less
        // room than was asked for.
        const int soundShown = std::max(soundWidth, naturalOf(*sound_, Gtk::Orientation::HORIZONTAL));
        sound_->size_allocate(Gtk::Allocation(mirrored(x, soundShown), 0, soundShown, height), -1);
        x += soundShown + spacing;
    }
    const int closeWidth = naturalOf(closeButton_, Gtk::Orientation::HORIZONTAL);
    // In a row too narrow for everything, the close button stops at x instead of sliding over the
    // favicon or the sound button.
    const int closeX = std::max(x, width - closeWidth);
    closeButton_.size_allocate(Gtk::Allocation(mirrored(closeX, closeWidth), 0, closeWidth, height), -1);
    int titleEnd = closeX - spacing;
    if (isSplit_) {
        splitX_ = mirrored(titleEnd - splitSize, splitSize);
        titleEnd -= splitSize + spacing;
    }
    // Clamped because Pango reads a negative width as no limit, which would switch ellipsizing off
    // just when there is no room.
    const int titleWidth = std::max(0, titleEnd - x);
    titleX_ = mirrored(x, titleWidth);
    titleWidth_ = titleWidth;
    title_->set_alignment(rtl ? Pango::Alignment::RIGHT : Pango::Alignment::LEFT);
    title_->set_width(titleWidth * PANGO_SCALE);
    // GTK leaves it to a popover's parent to present it again on each allocation; without this an
    // open menu would not follow the row when it moves or changes size.
    for (auto* child = get_first_child(); child; child = child->get_next_sibling())
        if (auto* popover = dynamic_cast<Gtk::Popover*>(child))
            popover->present();
}

// Draws the row's own parts at the positions stored by size_allocate_vfunc, then the child widgets
// on top of them.
void TabRowView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    auto* shot = snapshot->gobj();
    const int height = get_height();
    const int scale = get_scale_factor();
    // The title and the symbols share the row's CSS colour, so style changes such as "active" and
    // "hovered" reach them without further code.
    const Gdk::RGBA color = get_style_context()->get_color();
    const GdkRGBA* rgba = color.gobj();
    // Runs draw with its origin moved to x, y. Save and restore keep the offsets from adding up
    // from one part to the next.
    auto at = [&](double x, double y, auto draw) {
        gtk_snapshot_save(shot);
        const graphene_point_t offset = GRAPHENE_POINT_INIT(float(x), float(y));
        gtk_snapshot_translate(shot, &offset);
        draw();
        gtk_snapshot_restore(shot);
    };
    // The spinner covers the favicon while the page loads.
    if (!isLoading_) {
        if (faviconPicture_) {
            double shownWidth = 0, shownHeight = 0;
            // The picture may come out smaller than the slot in one direction, so what is left
            // over is halved: 8 pixels high in a row of 32, it starts at 12.
            gdk_paintable_compute_concrete_size(GDK_PAINTABLE(faviconPicture_->gobj()), 0, 0, faviconSize,
                                                faviconSize, &shownWidth, &shownHeight);
            at(faviconX_ + (faviconSize - shownWidth) / 2, (height - shownHeight) / 2, [&] {
                gdk_paintable_snapshot(GDK_PAINTABLE(faviconPicture_->gobj()), GDK_SNAPSHOT(shot), shownWidth,
                                       shownHeight);
            });
        } else {
            at(faviconX_, (height - faviconSize) / 2, [&] {
                SymbolImage::snapshotSymbol(shot, tab_.faviconSymbol, faviconSize, scale, *rgba, faviconSize,
                                            faviconSize);
            });
        }
    }
    // Pango aligns a paragraph of the other direction (a Hebrew title in a
    // left-to-right interface) to the far side; as a label does, the title
    // starts beside the favicon whatever its script.
    Pango::Rectangle ink, logical;
    title_->get_pixel_extents(ink, logical);
    // In a right-to-left interface a title 60 wide in a space of 134 starts 74 in, against the
    // favicon on the right. Subtracting the logical x cancels the shift that Pango's own alignment
    // adds, and the floor keeps the text on a whole pixel vertically.
    const int start = get_direction() == Gtk::TextDirection::RTL ? titleWidth_ - logical.get_width() : 0;
    at(titleX_ + start - logical.get_x(), std::floor((height - logical.get_height()) / 2.0),
       [&] { gtk_snapshot_append_layout(shot, title_->gobj(), rgba); });
    if (isSplit_)
        at(splitX_, (height - splitSize) / 2, [&] {
            SymbolImage::snapshotSymbol(shot, "rectangle.split.2x1", splitSize, scale, *rgba, splitSize,
                                        splitSize);
        });
    if (closeButton_.get_opacity() > 0) {
        const int closeWidth = closeButton_.get_width();
        // The mark is centred on the button's allocation, so it already follows the mirrored
        // layout.
        at(closeButton_.get_allocation().get_x() + (closeWidth - closeMarkSize) / 2,
           (height - closeMarkSize) / 2, [&] {
               SymbolImage::snapshotSymbol(shot, "xmark", closeMarkSize, scale, *rgba, closeMarkSize,
                                           closeMarkSize);
           });
    }
    for (auto* child = get_first_child(); child; child = child->get_next_sibling())
        snapshot_child(*child, snapshot);
}

void TabRowView::showMenu(double x, double y) {
    auto titles = menuTitles(tab_, media_);
    // The titles' order, with the mute entry first only when it is listed.
    std::vector<std::function<void()> Actions::*> members{&Actions::onToggleFavorite, &Actions::onTogglePin,
                                                          &Actions::onDuplicate, &Actions::onOpenInSplit,
                                                          &Actions::onClose};
    // Six titles against five members means that the mute entry is listed, so its action goes in
    // front too. From here on both lists have the same length, which the indexing below relies on.
    if (titles.size() > members.size())
        members.insert(members.begin(), &Actions::onToggleMute);
    std::vector<ContextMenuEntry> entries;
    // A row given no action for an entry offers none.
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (actions_.*members[i])
            entries.push_back({titles[i], actions_.*members[i], {}});
    // GTK sends the row no leave once its menu has held the pointer, so the
    // hover look would stay after the pointer went; the next motion over the
    // row brings it back.
    popUpContextMenu(*this, x, y, std::move(entries), "tab-row-menu", [this] {
        // track_obj ties the slot to the row: if the row is destroyed before the idle call runs,
        // as after closing the tab from its menu, the call is dropped instead of reaching a freed
        // row.
        Glib::signal_idle().connect_once(sigc::track_obj([this] { setHovering(false); }, *this));
    });
}

} // namespace orvane::views

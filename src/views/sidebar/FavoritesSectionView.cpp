/*
 * Shows the favorites as a grid of tiles, a drop hint while there are none, or nothing once the
 * hint is dismissed. update() is the entry point: it decides which of the three is wanted,
 * compares that with what was last built, and either adjusts the existing tiles or has build()
 * replace the content. built_, builtFavorites_ and tiles_ describe the widgets now in place and
 * have to change together with them. Clicks, keys and menus go to the store by tab id, while drags
 * go through the drag model, whose state the tiles read back for their marks and opacity.
 */
#include "views/sidebar/FavoritesSectionView.h"

#include "models/BrowserCommandTitles.h"
#include "models/DisplayTitle.h"
#include "models/SidebarAccessibilitySlug.h"
#include "models/SidebarLayout.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "stores/TabDragModel.h"
#include "views/sidebar/SidebarDropIndicators.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/sidebar/TabDragController.h"
#include "views/ui/CssClass.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/Tooltip.h"
#include "views/ui/VectorPathDrawing.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>

namespace orvane::views {

namespace {

constexpr double hintCornerRadius = 11;

// The hint's dashed outline: 6 on, 5 off, which a style sheet's dashed
// border cannot give. Its colour comes from the style sheet.
Gtk::DrawingArea* dashedOutline() {
    auto* outline = Gtk::make_managed<Gtk::DrawingArea>();
    outline->add_css_class("favorites-hint-outline");
    // Lies over the whole hint, so it must let clicks and drops through to what is beneath.
    outline->set_can_target(false);
    // The widget owns this function and so outlives it, which makes the captured pointer valid at
    // every draw.
    outline->set_draw_func([outline](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        const auto color = outline->get_style_context()->get_color();
        cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
        // A stroke is centred on its path. In a width of 100 the path runs from 0.5 to 99.5, so
        // the line covers the outermost unit on each side without being cut off.
        cr->set_line_width(1);
        cr->set_dash(std::vector<double>{6, 5}, 0);
        // Inside the rounded rectangle: half the line in from each edge.
        appendRoundedRect(cr, 0.5, 0.5, width - 1, height - 1, hintCornerRadius - 0.5);
        cr->stroke();
    });
    return outline;
}

} // namespace

FavoritesSectionView::FavoritesSectionView(BrowserStore& store, TabDragModel& tabDrag,
                                           const CommandPaletteModel& palette)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6), store_(store), tabDrag_(tabDrag), palette_(palette) {
    set_name("sidebar-favorites");
}

// Favorites always win over the hint. The preference counts only while there are none, and its
// absence means the hint was not dismissed.
FavoritesSectionView::Shows FavoritesSectionView::wanted(const std::vector<BrowserTab>& favorites) const {
    if (!favorites.empty())
        return Shows::tiles;
    return store_.preferences().boolValue(dismissedKey, false) ? Shows::nothing : Shows::hint;
}

// Compares ids and looks in order, so a reordered list counts as different. The four-iterator form
// also returns false when the lengths differ, without reading past the shorter list. Other changes
// to a tab do not make the tiles be built again.
bool FavoritesSectionView::sameTiles(const std::vector<BrowserTab>& favorites) const {
    return std::equal(favorites.begin(), favorites.end(), builtFavorites_.begin(), builtFavorites_.end(),
                      [](const BrowserTab& now, const BrowserTab& built) {
                          return now.id == built.id &&
                                 now.favoriteDisplayTitle() == built.favoriteDisplayTitle() &&
                                 now.favoriteDisplayFaviconSymbol() == built.favoriteDisplayFaviconSymbol() &&
                                 now.favoriteDisplayFaviconData() == built.favoriteDisplayFaviconData();
                      });
}

bool FavoritesSectionView::update() {
    auto favorites = store_.favoriteTabs();
    const Shows shows = wanted(favorites);
    // Before the first build built_ is empty and equals nothing, so that call always builds. For
    // the hint and for nothing, the kind alone decides.
    if (built_ == shows && (shows != Shows::tiles || sameTiles(favorites))) {
        // The same tiles can still need a new selection, drag opacity or drop marks.
        if (shows == Shows::tiles)
            updateTiles(favorites);
        return false;
    }
    auto ids = [](const std::vector<BrowserTab>& tabs) {
        std::vector<Uuid> result;
        for (const auto& tab : tabs)
            result.push_back(tab.id);
        return result;
    };
    // A retitled or re-iconed favorite is drawn again in place, not faded in.
    const bool listChanged = built_ && (built_ != shows || ids(favorites) != ids(builtFavorites_));
    // build() overwrites built_ and builtFavorites_, so listChanged has to be worked out before
    // it. On the first build listChanged is false, and the content appears without a fade.
    build(shows, favorites);
    // When the section has become empty there is no child to fade in, yet the change is still
    // reported.
    if (listChanged)
        if (auto* content = get_first_child())
            content->add_css_class("favorites-arriving");
    return listChanged;
}

void FavoritesSectionView::build(Shows shows, const std::vector<BrowserTab>& favorites) {
    // Removing the managed children drops the section's hold on them, so the pointers in tiles_
    // must not be used after this and are cleared next.
    while (auto* child = get_first_child())
        remove(*child);
    tiles_.clear();
    // Recorded before the early returns, so that the next update() compares correctly with the
    // hint or with nothing too.
    built_ = shows;
    builtFavorites_ = favorites;
    if (shows == Shows::hint) {
        append(*makeHint());
        return;
    }
    if (shows == Shows::nothing)
        return;
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(6);
    grid->set_column_spacing(6);
    grid->set_column_homogeneous(true);
    const auto columns = SidebarLayout::essentialColumnCount(favorites.size());
    for (std::size_t i = 0; i < favorites.size(); ++i) {
        auto tile = makeTile(favorites[i]);
        // Fills row by row: with 3 columns, the tile at index 4 goes to column 1, row 1.
        grid->attach(*tile.holder, int(i % columns), int(i / columns));
        tiles_.push_back(tile);
    }
    append(*grid);
    // New tiles carry neither selection nor drag state until this call, which needs tiles_
    // complete.
    updateTiles(favorites);
}

// Layers the hint: the texts as the main child, the dashed outline over them, and the dismiss
// button last so that it lies on top. The whole hint is the drop target, not only its texts.
Gtk::Widget* FavoritesSectionView::makeHint() {
    auto* hint = Gtk::make_managed<Gtk::Overlay>();
    hint->add_css_class("sidebar-drop-zone");
    hint->set_name("favorites-drop-zone");
    hint->set_overflow(Gtk::Overflow::HIDDEN);

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 7);
    stack->add_css_class("favorites-hint-stack");
    stack->set_hexpand(true);
    auto* star = Gtk::make_managed<SymbolImage>("star.circle.fill", 19);
    star->add_css_class("hint-symbol");
    star->set_halign(Gtk::Align::CENTER);
    stack->append(*star);
    auto* title = Gtk::make_managed<Gtk::Label>(tr("Drag to add Favorites"));
    title->add_css_class("hint-title");
    title->set_justify(Gtk::Justification::CENTER);
    title->set_wrap(true);
    stack->append(*title);
    auto* detail = Gtk::make_managed<Gtk::Label>(tr("Favorites keep your most used sites and apps close"));
    detail->add_css_class("hint-detail");
    detail->set_justify(Gtk::Justification::CENTER);
    detail->set_wrap(true);
    // The limit works together with ellipsizing: a longer text wraps to three lines and ends in an
    // ellipsis.
    detail->set_lines(3);
    detail->set_ellipsize(Pango::EllipsizeMode::END);
    stack->append(*detail);
    hint->set_child(*stack);
    hint->add_overlay(*dashedOutline());

    auto* dismiss = Gtk::make_managed<Gtk::Button>();
    dismiss->add_css_class("favorites-hint-dismiss");
    dismiss->set_name("favorites-drop-zone-dismiss");
    dismiss->set_child(*Gtk::make_managed<SymbolImage>("xmark", 11));
    dismiss->set_size_request(22, 22);
    dismiss->set_halign(Gtk::Align::END);
    dismiss->set_valign(Gtk::Align::START);
    dismiss->set_margin(6);
    dismiss->set_tooltip_text(tr("Dismiss Favorites Hint"));
    setAccessibleLabel(*dismiss, tr("Dismiss Favorites Hint"));
    // Every window's sidebar follows the preference and drops its hint.
    dismiss->signal_clicked().connect([this] { store_.preferences().setBool(dismissedKey, true); });
    hint->add_overlay(*dismiss);
    setAccessibleLabel(*hint, tr("Drag to add Favorites"));

    attachTabDropTarget(*hint, tabDrag_, [] { return SidebarTabDropTarget::favoritesHint(); });
    return hint;
}

// Builds one tile and returns plain pointers to its parts. The widgets are managed, so the
// pointers stay good only while the tile is in the grid; build() drops both together. The handlers
// copy the tab's id, because the tab reference ends with the call.
FavoritesSectionView::Tile FavoritesSectionView::makeTile(const BrowserTab& tab) {
    Tile tile{.id = tab.id};
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("sidebar-tile");
    button->set_hexpand(true);
    // The small minimum width lets the equal columns shrink with the sidebar; the tile grows by
    // expanding.
    button->set_size_request(10, 40);
    const auto title = DisplayTitle::shown(tab.favoriteDisplayTitle());
    setTooltip(*button, title);
    setAccessibleLabel(*button, title);
    button->set_name("favorite-tile-" + sidebarAccessibilitySlug(title));
    // Without usable icon data there is no texture, and the tab's symbol stands in.
    if (auto texture = faviconTexture(tab.favoriteDisplayFaviconData())) {
        auto* image = Gtk::make_managed<Gtk::Image>(texture);
        image->set_pixel_size(20);
        // Fitted into its 20 points, not into the whole tile.
        image->set_halign(Gtk::Align::CENTER);
        image->set_valign(Gtk::Align::CENTER);
        button->set_child(*image);
    } else {
        button->set_child(*Gtk::make_managed<SymbolImage>(tab.favoriteDisplayFaviconSymbol(), 20));
    }
    button->signal_clicked().connect([this, id = tab.id] { store_.switchTab(id, AccessTime::update); });

    auto* holder = Gtk::make_managed<Gtk::Overlay>();
    holder->set_child(*button);
    // The gesture sits on the button but the menu is anchored to the holder. Since the button
    // fills the holder, the click's coordinates fit both.
    auto menu = Gtk::GestureClick::create();
    menu->set_button(GDK_BUTTON_SECONDARY);
    menu->signal_pressed().connect([this, holder, id = tab.id](int, double x, double y) {
        // On the tile's holder (the tile fills it): a button would take the
        // menu's clicks as its own.
        popUpContextMenu(*holder, x, y, tileMenu(id), "favorite-tile-menu");
    });
    button->add_controller(menu);
    // Opens the same menu from the keyboard, so both ways offer the same entries.
    handleItemKeys(*button, {}, [this, holder, id = tab.id](double x, double y) {
        popUpContextMenu(*holder, x, y, tileMenu(id), "favorite-tile-menu");
    });
    setTabDragSource(*holder, tab.id);
    // Asked again at each refresh, so the marks follow the drag without the tile being rebuilt.
    // Only an indicator for favorites that names this tile sets a flag: with the edge before, the
    // leading mark shows and the trailing one stays off.
    auto* marks = Gtk::make_managed<SidebarDropMarks>([this, id = tab.id] {
        SidebarDropMarkFlags flags;
        auto live = tabDrag_.activeSidebarDropIndicator();
        if (live && live->placement == SidebarTabDropPlacement::favorites() && live->targetTabID == id) {
            flags.leading = live->edge == SidebarTabDropEdge::before;
            flags.trailing = live->edge == SidebarTabDropEdge::after;
        }
        return flags;
    });
    holder->add_overlay(*marks);
    attachTabDropTarget(*holder, tabDrag_, [id = tab.id] { return SidebarTabDropTarget::favoriteTile(id); });
    tile.button = button;
    tile.holder = holder;
    tile.marks = marks;
    return tile;
}

// Brings existing tiles up to date without replacing them. tiles_ must already match the
// favorites, which holds after build() or when sameTiles() was true.
void FavoritesSectionView::updateTiles(const std::vector<BrowserTab>& favorites) {
    // Keeps the newest copies, as fields that sameTiles() does not compare may have changed.
    builtFavorites_ = favorites;
    // While the new tab palette is active no tile is marked, even though the store still has an
    // active tab.
    const bool paletteHidesSelection = palette_.isNewTabPaletteActive();
    for (const auto& tile : tiles_) {
        // The style sheet eases the selection in and out.
        setCssClass(*tile.button, "active", store_.activeTabID() == tile.id && !paletteHidesSelection);
        // The dragged tab's tile keeps its place in the grid.
        tile.holder->set_opacity(
            tabDrag_.shouldHideSidebarTab(tile.id, SidebarTabDropPlacement::favorites()) ? 0 : 1);
        tile.marks->refresh();
    }
}

// Redraws just the drop marks, for the frequent changes during a drag; selection and opacity wait
// for update().
void FavoritesSectionView::refreshDropFeedback() {
    for (const auto& tile : tiles_)
        tile.marks->refresh();
}

// Made anew for each opening. The entries hold the tab's id and not its tile, so they do not
// depend on the tile's widgets.
std::vector<ContextMenuEntry> FavoritesSectionView::tileMenu(const Uuid& id) {
    return {
        {tr("Remove from Favorites"), [this, id] { store_.toggleFavorite(id); }, {}},
        {tr("Move to Pinned Tabs"), [this, id] { store_.togglePin(id); }, {}},
        {BrowserCommandTitles::duplicateTab(), [this, id] { store_.duplicateTab(id); }, {}},
        {tr("Open in Split View"), [this, id] { store_.openSplitView(id); }, {}},
        {tr("Close Tab"), [this, id] { store_.requestCloseTab(id); }, {}},
    };
}

} // namespace orvane::views

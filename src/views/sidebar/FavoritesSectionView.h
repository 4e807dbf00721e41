#pragma once

#include "models/BrowserTab.h"
#include "models/Uuid.h"
#include "views/ui/ContextMenu.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvane {
class BrowserStore;
class CommandPaletteModel;
class TabDragModel;
} // namespace orvane

namespace orvane::views {

class SidebarDropMarks;

// The window's favorites at the top of the sidebar: a grid of icon tiles, or
// while there are none (and until dismissed for good) the hint that takes the
// first dropped favorite. Kept across sidebar redraws: while the favorites and
// their looks stay the same the tiles stay too, so a selection change fades
// instead of jumping and a menu open on a tile survives.
class FavoritesSectionView : public Gtk::Box {
public:
    FavoritesSectionView(BrowserStore& store, TabDragModel& tabDrag, const CommandPaletteModel& palette);

    // Brings the section up to the store. True when the list of favorites
    // (or the hint in its place) changed; the section then fades its new
    // content in.
    bool update();
    void refreshDropFeedback();

    static constexpr const char* dismissedKey = "Orvane.FavoritesDropZoneDismissed";

private:
    enum class Shows { nothing, hint, tiles };
    struct Tile {
        Uuid id;
        Gtk::Button* button = nullptr;
        Gtk::Widget* holder = nullptr;
        SidebarDropMarks* marks = nullptr;
    };

    Shows wanted(const std::vector<BrowserTab>& favorites) const;
    bool sameTiles(const std::vector<BrowserTab>& favorites) const;
    void build(Shows shows, const std::vector<BrowserTab>& favorites);
    Gtk::Widget* makeHint();
    Tile makeTile(const BrowserTab& tab);
    void updateTiles(const std::vector<BrowserTab>& favorites);
    std::vector<ContextMenuEntry> tileMenu(const Uuid& id);

    BrowserStore& store_;
    TabDragModel& tabDrag_;
    const CommandPaletteModel& palette_;
    std::optional<Shows> built_;
    // The favorites the tiles were made from, for their ids and looks.
    std::vector<BrowserTab> builtFavorites_;
    std::vector<Tile> tiles_;
};

} // namespace orvane::views

#pragma once

#include "models/BrowserFolder.h"
#include "models/BrowserTab.h"
#include "models/Forward.h"
#include "models/SidebarDroppedTabSource.h"
#include "models/SidebarTabDropPlacement.h"
#include "models/Uuid.h"
#include "stores/Forward.h"
#include "stores/SidebarTabDropTarget.h"
#include "views/sidebar/SidebarRowDrops.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvane::views {

class AddressPillView;
class FolderRenameField;
class SidebarBannersView;
class SidebarHeaderView;
class TabRowView;
struct SidebarViewState;

// One Space's page of the sidebar: its chrome at the top (header and
// address pill), its banners at the foot, and between them its list (the
// Space label, pinned tabs, folders, the new-tab button and the tabs),
// scrolling on its own. Kept while other Spaces are shown, so that switching
// back shows it as it was left (rows, open folders, scroll position); it
// follows its tabs', folders' and Space's names and looks in place.
class SpacePageView : public Gtk::Box {
public:
    struct Context {
        BrowserStore& store;
        PageStateModel& pageState; // the rows' media marks and spinners
        CommandPaletteModel& palette;
        TabDragModel& tabDrag;
        FolderRenameModel& renaming;
        FolderRenameField& folderNames;
        SidebarViewState& state;
        // The tab as the sidebar was last built from it, for a row made later.
        std::function<const BrowserTab*(const Uuid&)> builtTab;
    };

    // What a page was made from besides its Space's own records, the tabs
    // and the folders: a kept page is shown again only while these stay.
    struct Facts {
        // On the active Space's page: the split group listed apart, its
        // chips and the one drawn active.
        std::vector<Uuid> splitTabIDs, splitChipIDs;
        std::optional<Uuid> activeChipID;
        std::optional<Uuid> draggedTabID, settlingTabID;
        std::optional<SidebarDroppedTabSource> settlingSource;
        friend bool operator==(const Facts&, const Facts&) = default;
    };

    // Makes the list at once as far as `rowsToMakeNow` rows; the rows past
    // them stand as blanks until the page is shown and scrolled near them.
    SpacePageView(Context& context, const Uuid& spaceID, Facts facts, int rowsToMakeNow);
    ~SpacePageView() override;

    // Makes up to `count` of the blanks into rows, from the top of the list;
    // the number made.
    int makeLaterRows(int count);

    const Uuid& spaceID() const { return spaceID_; }
    const Facts& facts() const { return facts_; }
    bool isStale() const { return stale_; }
    // No longer shows its Space's records: made anew when next shown.
    void markStale() { stale_ = true; }

    // The chrome at its top (the header above the address pill) and the
    // banners at its foot, given when the page is first shown and kept.
    void setChrome(SidebarHeaderView& header, AddressPillView& pill, SidebarBannersView& banners);
    SidebarHeaderView* header() const { return header_; }
    AddressPillView* pill() const { return pill_; }
    SidebarBannersView* banners() const { return banners_; }

    // Brings the page about to be placed in `slot` up to the window: only
    // the centre page is read out; its bottom room, the list's room for the
    // favorites, the row drawn active, the armed new-tab button, the marks.
    void show(int slot, int bottomMargin, int contentTop, const std::optional<Uuid>& activeRowID, bool armed);
    void setContentTop(int top);
    Gtk::Widget& newTabButton() { return *newTabButton_; }

    // A tab's own look changed: its row, made or not yet.
    bool listsRow(const Uuid& tabID) const;
    // The tab or folder whose row holds the keyboard focus, if any, and the
    // keyboard back on that row of a page built anew.
    std::optional<Uuid> focusedRowID();
    void focusRow(const Uuid& id);
    void showTab(const BrowserTab& tab);
    // A tab's media marks, on its row if made; a row made later reads them then.
    void showMedia(const Uuid& tabID, const TabMediaMarks& media);
    // The row's spinner; a row not made yet reads it when it is made.
    void showLoading(const Uuid& tabID, bool loading);
    // The tab list changed shape (tabs came, went or moved): the regular
    // rows follow in place, kept rows and blanks alike. False when the page
    // must be made anew for it: its pinned tabs or folders changed, or the
    // list turns empty or stops being so. Past `rowsToMakeNow` new rows, the
    // new tabs stand as blanks until the list comes near them.
    bool applyTabList(int rowsToMakeNow);
    // The Space's new name in its label; false when the page has none to set.
    bool showSpaceName(const std::string& name);
    bool listsFolder(const Uuid& folderID) const { return folders_.contains(folderID); }
    void showFolderName(const BrowserFolder& folder, bool editing);
    void refreshDropFeedback();

    // The shown page's list: rows follow its scrolling, and a page made anew
    // for its Space goes back to `keptOffset`, where the last was scrolled to.
    void watchScroll(double keptOffset);
    void stopWatchingScroll();
    bool isWatchingScroll() const { return !scrollConnections_.empty(); }
    // Where the list stands, or is about to be put back to.
    double scrollOffset() const;

private:
    // A row past the first screen and a half stands as a blank until made.
    struct LaterRow {
        Gtk::Widget* placed; // the blank, then the row
        bool made;
        Uuid tabID, spaceID;
        SidebarTabDropPlacement placement;
        SidebarTabDropTarget dropTarget;
    };
    // A folder's header with its name (a label, or the rename field).
    struct BuiltFolder {
        Gtk::Box* header;
        Gtk::Widget* name;
    };
    // What the rows of the page share while it is built.
    struct RowFacts {
        std::optional<Uuid> shownTabID;
        std::vector<Uuid> splitGroup;
    };

    // What the pinned part of the page lists, to tell whether it still matches.
    std::vector<std::pair<Uuid, int>> pinnedOutline() const;
    Gtk::Widget* makeSpaceLabel();
    Gtk::Widget* makePinnedAndFolders();
    Gtk::Widget* makeFolder(const BrowserFolder& folder, int nestingLevel);
    void showFolderMenu(Gtk::Widget& header, const Uuid& folderID, double x, double y);
    Gtk::Widget* makeNewTabButton();
    Gtk::Widget* makeTabsSection();
    Gtk::Widget* makeSplitGroup(const std::vector<BrowserTab>& split);
    // A tab row with its drag handle, drop target and drop marks, or past the
    // rows a page makes at once, a blank.
    Gtk::Widget* makeRow(const BrowserTab& tab, const SidebarTabDropPlacement& placement,
                         SidebarTabDropTarget dropTarget);
    Gtk::Widget* makeRowNow(const BrowserTab& tab, const SidebarTabDropPlacement& placement,
                            SidebarTabDropTarget dropTarget);
    // Makes the blanks from a screen above the shown part to two below into rows.
    void makeRowsNearView();
    // The blank's row, made in its place; false when the blank has no tab or list.
    bool makeLaterRow(LaterRow& later);
    void makeRowsSoon();
    // Once laid out: the active tab's row scrolled into view when it is out of sight.
    void revealActiveRowSoon();
    void revealActiveRow();
    void restoreScrollOffset();
    std::optional<Uuid> displayedActiveTabID() const;

    Context& context_;
    const Uuid spaceID_;
    Facts facts_;
    bool stale_ = false;
    SidebarRowDrops drops_;
    SidebarHeaderView* header_ = nullptr;
    AddressPillView* pill_ = nullptr;
    SidebarBannersView* banners_ = nullptr;
    Gtk::Box* content_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    Gtk::Widget* newTabButton_ = nullptr;
    // The regular tabs' list, after the split group when there is one.
    Gtk::Box* regularList_ = nullptr;
    Gtk::Widget* splitGroup_ = nullptr;
    // What the split chips show of their tabs, as they were made.
    using ChipLook = std::tuple<Uuid, std::string, std::string, std::optional<Bytes>>;
    std::vector<ChipLook> splitChipLooks_;
    std::vector<ChipLook> splitChipLooks() const;
    std::vector<std::pair<Uuid, int>> pinnedOutline_;
    bool newTabArmed_ = false;
    std::optional<Uuid> activeRowID_;
    std::unordered_map<Uuid, TabRowView*> rows_;
    std::unordered_multimap<Uuid, BuiltFolder> folders_;
    std::vector<Gtk::Label*> spaceNames_;
    std::vector<LaterRow> laterRows_;
    std::unordered_set<Uuid> unmadeRowIDs_;
    // While the page is built: how many more rows it makes at once.
    int rowsToMakeNow_ = 0;
    std::optional<RowFacts> rowFacts_;
    double scrollOffsetToRestore_ = 0;
    std::vector<sigc::connection> scrollConnections_;
    sigc::connection makeRowsSoon_;
    sigc::connection revealActiveRow_;
};

} // namespace orvane::views

#pragma once

#include "platform/LifetimeToken.h"
#include "platform/ScopedTickCallback.h"
#include "platform/Subscriptions.h"

#include "models/AppUpdate.h"
#include "models/BrowserFolder.h"
#include "models/BrowserTab.h"
#include "models/SpaceSwipeTracker.h"
#include "models/Url.h"
#include "models/Uuid.h"
#include "stores/ItemChanges.h"
#include "stores/SpaceSwipeController.h"
#include "views/ui/ContextMenu.h"

#include <cstdint>
#include <gdkmm/paintable.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "stores/SidebarDroppedTabSource.h"
#include "stores/SidebarTabDropPlacement.h"
#include "stores/SidebarTabDrops.h"

namespace orvane {
class BrowserStore;
class BrowserWindowModel;
class CommandPaletteModel;
class FolderRenameModel;
class SpaceSetupModel;
class TabDragModel;
class WindowPopoversModel;
} // namespace orvane

namespace orvane::views {

class FavoritesSectionView;
class InitialTourPopoverModifier;
class SiteInfoPopoverView;
class SpaceComposerView;
class SpacePager;
class SpaceSwitcherView;
class TabDragController;
class TabRowView;
class WindowControlsView;

// The sidebar of one browser window: the header with the window buttons and
// navigation, each Space's page (address pill, Space label, pinned tabs,
// folders, new-tab button, tabs) paging sideways between Spaces, the
// favorites above the pages and the Space strip below them. It keeps only
// view state; every change goes to the window's store.
class SidebarView : public Gtk::Overlay {
public:
    struct Inputs {
        std::optional<AppUpdate> availableUpdate{};
        bool isInstallingUpdate = false;
        std::function<bool()> automaticUpdatesEnabled{};
        std::function<void(bool)> setAutomaticUpdatesEnabled{};
        std::function<void()> onUpdateBannerTapped{};
        bool isWhatsNewVisible = false;
        std::function<void()> onWhatsNewTapped{};
        std::function<void()> onWhatsNewDismissed{};
        std::function<void()> onToggleSidebar{};
        bool isSidebarPinned = true;
    };

    SidebarView(BrowserWindowModel& model, Inputs inputs);
    ~SidebarView() override;

    void setInputs(Inputs inputs);
    void setSidebarPinned(bool pinned);
    // How far the window root has slid the sidebar in, 0 to 1.
    void setRevealProgress(double progress);

    // Rebuilds at once instead of on the next idle turn.
    void rebuildNow();

    SpaceSwipeController& swipeController() { return swipe_; }
    SpaceSwipeTracker& swipeTracker() { return tracker_; }
    SpaceSwitcherView* spaceStrip() { return strip_; }
    std::optional<Uuid> displayedActiveTabID(const Uuid& spaceID) const;
    bool showsSpaceSwitcher() const;
    bool hidesNavigationControlsForAddressPalette() const;

private:
    // The parts an idle turn brings up to date; the pages include the rest.
    enum Part : unsigned {
        pagesPart = 1,
        stripPart = 2,
        favoritesPart = 4,
        composerPart = 8,
        feedbackPart = 16,
        renamePart = 32,
    };
    static constexpr unsigned allParts =
        pagesPart | stripPart | favoritesPart | composerPart | feedbackPart | renamePart;
    void schedule(unsigned parts);
    void catchUp();
    void rebuild();
    // What each part of the window the sidebar draws asks of it.
    void subscribe();
    void foldersChanged(const ItemChanges& changes);
    void spacesChanged(const ItemChanges& changes);
    // The folder being renamed shows its name field instead of its name, in
    // place, on the next turn: the field may be answering its own key.
    void editingFolderChanged();
    void showEditingFolder();
    void showFolderName(const BrowserFolder& folder, bool editing);
    void updateNavigationButtons();
    // Brings the favorites up to the store and measures them; true when their list changed.
    bool measureFavorites();
    // The favorites alone, with the pages' room above them.
    void updateFavorites();
    struct KeptPage;
    // The page slot -1, 0 or +1 shows, kept or made; a kept page that no
    // longer matches goes to `retired`, to be freed once replaced.
    KeptPage* pageFor(int slot, std::vector<Gtk::Widget*>& retired);
    void buildPage(KeptPage& kept, int slot, const Uuid& spaceID);
    // Brings a page about to be placed up to the window: its chrome and
    // banners anew, its active row, the new-tab button, its drop marks.
    void showPage(KeptPage& kept, int slot, const Uuid& spaceID);
    // A kept page that no longer shows its Space's records is made anew
    // when next shown; without a Space, every kept page.
    void markStale(const std::optional<Uuid>& spaceID);
    KeptPage* keptPage(const Uuid& spaceID);
    Gtk::Widget* makeHeader(bool showsWindowControls);
    // Stop while the active tab loads, Reload otherwise.
    Gtk::Button* makeStopOrReload(bool loading);
    Gtk::Widget* makeAddressPill(const Uuid& spaceID);
    Gtk::Widget* makeSpaceLabel(const Uuid& spaceID);
    Gtk::Widget* makePinnedAndFolders(const Uuid& spaceID);
    Gtk::Widget* makeFolder(const BrowserFolder& folder, int nestingLevel, const Uuid& spaceID);
    void showFolderMenu(Gtk::Widget& header, const Uuid& folderID, double x, double y);
    // The name field of the folder being renamed.
    Gtk::Entry* makeRenameField(const BrowserFolder& folder, bool takesFocus);
    static bool hasFocusWithin(Gtk::Widget& widget);
    Gtk::Widget* makeNewTabButton();
    Gtk::Widget* makeTabsSection(const Uuid& spaceID);
    // A tab row with its drag handle, drop target and drop marks, or past the
    // rows a page makes at once, a blank that becomes the row once the list
    // is scrolled near it.
    Gtk::Widget* makeRow(const BrowserTab& tab, const Uuid& spaceID, const SidebarTabDropPlacement& placement,
                         SidebarTabDropTarget dropTarget);
    Gtk::Widget* makeRowNow(KeptPage& page, const BrowserTab& tab, const Uuid& spaceID,
                            const SidebarTabDropPlacement& placement, SidebarTabDropTarget dropTarget);
    // Makes the blanks from a screen above the shown part to two below into rows.
    void makeRowsNearView();
    // The shown page's list: rows follow its scrolling, and a page made anew
    // for its Space goes back to the place the last one was scrolled to.
    void watchScroller(Gtk::ScrolledWindow& scroller, Gtk::Widget& content, double keptOffset);
    void restoreScrollOffset();
    // An end-of-section line, shown while the live indicator is that section's end.
    Gtk::Widget* makeEndLine(const SidebarTabDropPlacement& placement);
    // Redraws the drop marks in place: the rows stay while a drag hovers.
    void refreshDropFeedback();
    Gtk::Widget* makeSplitGroup(const std::vector<BrowserTab>& split);
    // The pages' room for the favorites above them, eased when the list changes.
    void easeFavoritesInset(double from, double to);
    double favoritesInset() const;
    void setFavoritesInset(double inset);
    // Past halfway through a switch the strip shows where it leads; a switch
    // over the same Spaces only moves its active mark.
    void updateSpaceStrip();
    void updateComposer();
    Gtk::Widget* makeBanners();
    void installSwipeTracking();
    void animateSlide(int direction);
    void stopSlide();
    // A Space switch from anywhere, or a changed Space list, ends any swipe
    // at once, before a pick made right after it can start the next one.
    void endSwipeIfSpacesChanged();

    BrowserWindowModel& model_;
    BrowserStore& store_;
    WindowPopoversModel& popovers_;
    FolderRenameModel& renaming_;
    TabDragModel& tabDrag_;
    SpaceSetupModel& spaceSetup_;
    CommandPaletteModel& palette_;
    Inputs inputs_;
    std::unique_ptr<TabDragController> dragController_;
    std::unique_ptr<InitialTourPopoverModifier> commandBarTip_;
    sigc::connection tourTipTeardown_;
    unsigned pending_ = 0;
    // The header's Back and Forward buttons, which follow the page in place.
    std::vector<std::pair<Gtk::Button*, Gtk::Button*>> navigationButtons_;
    std::optional<std::pair<Uuid, std::vector<Uuid>>> stripShown_;
    // The tabs the sidebar was last built from (kept up to date by the tabs'
    // own edits): an edit of one tab that changes only its row's title,
    // favicon or loading look redraws that row at once, and one that changes
    // nothing shown (a load's progress) nothing.
    std::vector<BrowserTab> builtTabs_;
    // What the rows of one page share, for the rebuild under way.
    struct RowFacts {
        Uuid spaceID;
        std::optional<Uuid> shownTabID;
        std::vector<Uuid> splitGroup;
    };
    std::optional<RowFacts> rowFacts_;
    // Long lists: a row past the first screens stands as a blank until its
    // page is shown and scrolled near it.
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
    // What a Space's page was made from besides its Space's own records, the
    // tabs and the folders: a kept page is shown again only while these stay.
    struct PageFacts {
        // On the active Space's page: the split group listed apart, its
        // chips and the one drawn active.
        std::vector<Uuid> splitTabIDs, splitChipIDs;
        std::optional<Uuid> activeChipID;
        std::optional<Uuid> draggedTabID, settlingTabID;
        std::optional<SidebarDroppedTabSource> settlingSource;
        unsigned mediaVersion = 0;
        friend bool operator==(const PageFacts&, const PageFacts&) = default;
    };
    PageFacts pageFacts(const Uuid& spaceID) const;
    // One Space's page, kept while other Spaces are shown, so that switching
    // back shows it as it was left (rows, open folders, scroll position)
    // instead of making it anew. It follows its tabs', folders' and Space's
    // names and looks in place while hidden; the chrome at its top (header
    // and address pill) and the banners are made anew whenever it is shown.
    struct KeptPage {
        Gtk::Box* page = nullptr; // held by the pager
        Gtk::Widget* chrome = nullptr;
        Gtk::Widget* banners = nullptr;
        Gtk::Widget* content = nullptr;
        Gtk::ScrolledWindow* scroller = nullptr;
        Gtk::Widget* newTabButton = nullptr;
        bool newTabArmed = false;
        std::optional<Uuid> activeRowID;
        PageFacts facts;
        bool stale = false;
        std::unordered_map<Uuid, TabRowView*> rows;
        std::unordered_multimap<Uuid, BuiltFolder> folders;
        std::vector<Gtk::Label*> spaceNames;
        std::vector<std::function<void()>> feedbackRefreshers;
        std::vector<LaterRow> laterRows;
        std::unordered_set<Uuid> unmadeRowIDs;
    };
    std::unordered_map<Uuid, KeptPage> pages_;
    // With two Spaces a swipe shows the other one on both sides: the second
    // side gets a page of its own, made anew with each build. And the Spaces
    // placed by the build under way.
    std::unordered_map<Uuid, KeptPage> secondPages_;
    std::unordered_set<Uuid> placedSpaceIDs_;
    // The page being built, and the shown one.
    KeptPage* building_ = nullptr;
    KeptPage* livePage_ = nullptr;
    unsigned mediaVersion_ = 0;
    // How many more rows the page being built makes at once, and how high a row is.
    int rowsToMakeNow_ = 0;
    std::unordered_map<Uuid, std::size_t> builtTabIndex_;
    int rowHeight_ = 32;
    double scrollOffsetToRestore_ = 0;
    Gtk::ScrolledWindow* liveScroller_ = nullptr;
    Gtk::Widget* liveContent_ = nullptr;
    std::vector<sigc::connection> scrollerConnections_;
    sigc::connection makeRowsSoon_;
    // The folder being renamed when the sidebar was last built, its live
    // field and the text typed into it.
    std::optional<Uuid> builtEditingFolderID_;
    Gtk::Entry* renameField_ = nullptr;
    std::optional<std::pair<Uuid, std::string>> renameDraft_;
    // A field made to take the focus that has not had it yet: the field a
    // rebuild makes in its place takes it instead.
    bool renameFocusPending_ = false;
    // The tab list's item changes: a row's own look is redrawn in place,
    // anything else rebuilds.
    void tabItemsChanged(const ItemChanges& changes);
    bool showChangedRows(const ItemChanges& changes);
    const std::unordered_map<Uuid, std::size_t>& builtTabIndex();
    void updateStopOrReload();
    // A press or an open menu on the sidebar: a rebuild now would replace the
    // row under it and lose the click, so the rebuild waits for its end.
    void watchPresses();
    bool inputUnderway();
    bool pressHeld_ = false;
    gint64 pressedAt_ = 0;
    sigc::connection heldRebuild_;
    SpaceSwipeController swipe_;
    SpaceSwipeTracker tracker_;
    SpacePager* pager_ = nullptr;
    Gtk::Box* favoritesHolder_ = nullptr;
    FavoritesSectionView* favorites_ = nullptr;
    // What the pages leave above them for the favorites, and each page's
    // content that leaves it.
    double shownFavoritesInset_ = 0;
    std::vector<Gtk::Widget*> pageContents_;
    ScopedTickCallback favoritesInsetTick_;
    Gtk::Box* stripHolder_ = nullptr;
    SpaceSwitcherView* strip_ = nullptr;
    Gtk::Box* composerHolder_ = nullptr;
    SpaceComposerView* composer_ = nullptr;
    // The mode and edited Space the composer was made for; another starts a fresh form.
    std::optional<std::pair<int, std::optional<Uuid>>> composerKey_;
    // The live window buttons at the header's start and end.
    std::array<WindowControlsView*, 2> liveControls_{};
    // The live header's Stop or Reload button: a load starting or ending swaps
    // it without rebuilding the rows.
    Gtk::Button* liveStopOrReload_ = nullptr;
    bool liveStopOrReloadLoads_ = false;
    std::array<Glib::RefPtr<Gdk::Paintable>, 2> controlsPicture_;
    double revealProgress_ = 1;
    bool isHoveringAddressPill_ = false;
    bool isHoveringNewTab_ = false;
    bool isHoveringSplitGroup_ = false;
    bool isSpaceDropTargeted_ = false;
    int favoritesSectionHeight_ = 0;
    std::optional<Uuid> lastActiveSpaceID_;
    std::vector<Uuid> lastSpaceIDs_;
    Subscriptions watched_;
    sigc::connection rebuildIdle_;
    ScopedTickCallback slideTick_;

    // The site information popover follows the store's flag; it hangs off
    // this view (the pill is rebuilt often) and points at the active page's
    // site info button.
    void updateSiteInfoPopover();
    void dropSiteInfoPopover();
    Gtk::Widget* siteInfoButton_ = nullptr;
    std::unique_ptr<SiteInfoPopoverView> siteInfo_;
    std::vector<std::unique_ptr<SiteInfoPopoverView>> closingSiteInfo_;
    LifetimeToken lifetime_;
};

} // namespace orvane::views

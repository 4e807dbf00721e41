#pragma once

#include "platform/GObjectRef.h"
#include "platform/LifetimeToken.h"
#include "platform/ScopedTickCallback.h"
#include "platform/Subscriptions.h"

#include "models/BrowserTab.h"
#include "models/SpaceSwipeTracker.h"
#include "models/Uuid.h"
#include "stores/Forward.h"
#include "stores/ItemChanges.h"
#include "stores/SpaceSwipeController.h"
#include "views/sidebar/FolderRenameField.h"
#include "views/sidebar/SidebarHeaderView.h"
#include "views/sidebar/SidebarInputs.h"
#include "views/sidebar/SidebarViewState.h"
#include "views/sidebar/SpacePageView.h"

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <sigc++/connection.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvane::views {

class FavoritesSectionView;
class InitialTourPopoverModifier;
class SiteInfoPopoverView;
class SpaceComposerView;
class SpacePager;
class SpaceSwitcherView;
class TabDragController;

// The sidebar of one browser window: each Space's page (SpacePageView:
// header, address pill, the Space's list, banners) paging sideways between
// Spaces, the favorites above the pages and the Space strip below them, or
// the Space composer in their place. It keeps only view state; every change
// goes to the window's store.
class SidebarView : public Gtk::Overlay {
public:
    using Inputs = SidebarInputs;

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
        shownPagesPart = 64,
        listsPart = 128,
    };
    static constexpr unsigned allParts = pagesPart | stripPart | favoritesPart | composerPart | feedbackPart |
                                         renamePart | shownPagesPart | listsPart;
    void schedule(unsigned parts);
    void catchUp();
    void rebuild();
    // What each part of the window the sidebar draws asks of it.
    void subscribe();
    void foldersChanged(const ItemChanges& changes);
    void spacesChanged(const ItemChanges& changes);
    // The folder being renamed shows its name field instead of its name, in
    // place, on the next turn: the field may be answering its own key.
    void showEditingFolder();
    void showFolderName(const BrowserFolder& folder, bool editing);
    void updateNavigationButtons();
    // Brings the favorites up to the store and measures them; true when their list changed.
    bool measureFavorites();
    // The favorites alone, with the pages' room above them.
    void updateFavorites();
    // The page slot -1, 0 or +1 shows, kept or made; a kept page that no
    // longer matches goes to `retired`, to be freed once replaced.
    SpacePageView* pageFor(int slot, std::vector<SpacePageView*>& retired);
    // Whether slot -1, 0 or +1 shows a page now.
    bool wantsPage(int slot) const;
    // With `rows`, that many rows at once rather than the slot's.
    SpacePageView* makePage(int slot, const Uuid& spaceID, SpacePageView::Facts facts,
                            std::optional<int> rows = std::nullopt);
    // The pages of the Spaces beside the shown one in the strip, which the
    // next switch by key or swipe most likely shows, made ahead in idle
    // turns once the sidebar has been quiet a while, none while input or a
    // refresh waits: a turn makes a page with its first few rows, and the
    // turns after it a few rows more each, as far as a shown page makes at
    // once. A page kept already is left as it is.
    void prepareNeighboursLater();
    void prepareNeighboursSoon();
    bool prepareNeighbour();
    // The next few rows of the page made ahead last; nullopt when it has all
    // it makes ahead, else what prepareNeighbour returns.
    std::optional<bool> growNeighbour();
    // A page made ahead is styled and laid out once, unmapped, in the slot
    // beside the shown one, in a frame of its own; then it is put away until
    // shown. False when the slot is taken: the page waits as made.
    bool warmPage(SpacePageView& page, int slot);
    void endWarming();
    // The rows a page in the slot makes at once: the first screen and a half.
    int rowsToMakeNow(int slot) const;
    // Brings a page about to be placed up to the window in place: its
    // chrome and banners, its active row, the new-tab button, its drop marks.
    void showPage(SpacePageView& page, int slot);
    // The pages shown stay where they are and follow the window in place;
    // one that no longer matches its Space rebuilds them.
    void showPagesInPlace();
    // The page stops being one this view shows or follows.
    void forget(SpacePageView& page);
    // A kept page that no longer shows its Space's records is made anew
    // when next shown; without a Space, every kept page.
    void markStale(const std::optional<Uuid>& spaceID);
    // The kept pages of the Spaces whose tab lists changed shape follow them
    // in place; a page that cannot is made anew when next shown.
    void listChanged(const std::optional<Uuid>& spaceID);
    // False when a page shown now must be made anew for it.
    bool applyTabLists();
    SpacePageView* keptPage(const Uuid& spaceID);
    SpacePageView::Facts pageFacts(const Uuid& spaceID) const;
    // Redraws the drop marks in place: the rows stay while a drag hovers.
    void refreshDropFeedback();
    // The pages' room for the favorites above them, eased when the list changes.
    void easeFavoritesInset(double from, double to);
    double favoritesInset() const;
    void setFavoritesInset(double inset);
    // Past halfway through a switch the strip shows where it leads; a switch
    // over the same Spaces only moves its active mark.
    void updateSpaceStrip();
    void updateComposer();
    void showSetupHeader();
    SidebarHeaderView::Context headerContext();
    void installSwipeTracking();
    void animateSlide(int direction);
    void stopSlide();
    // A Space switch from anywhere, or a changed Space list, ends any swipe
    // at once, before a pick made right after it can start the next one.
    void endSwipeIfSpacesChanged();
    // The tab list's item changes: a row's own look is redrawn in place,
    // anything else rebuilds.
    void tabItemsChanged(const ItemChanges& changes);
    bool showChangedRows(const ItemChanges& changes);
    // The store's tabs taken as the ones built from.
    void takeBuiltTabs();
    const std::unordered_map<Uuid, std::size_t>& builtTabIndex();
    const BrowserTab* builtTab(const Uuid& tabID);
    // The pages' live state: the rows' media marks and spinners, the stop button.
    void pageItemsChanged(const ItemChanges& changes);
    void updateStopOrReload();
    // The rows of the tabs whose media marks changed follow in place.
    void showChangedMedia(const ItemChanges& changes);
    // Runs `apply` on each kept page that draws the tab's row.
    void forEachPageShowing(const Uuid& tabID, const std::function<void(SpacePageView&)>& apply);
    // A press or an open menu on the sidebar: a rebuild now would replace the
    // row under it and lose the click, so the rebuild waits for its end.
    void watchPresses();
    bool inputUnderway();
    // The site information popover follows the store's flag; it hangs off
    // this view (the pill is rebuilt often) and points at the active page's
    // site info button.
    void updateSiteInfoPopover();
    void dropSiteInfoPopover();
    void followSiteInfoPopover();

    BrowserWindowModel& model_;
    BrowserStore& store_;
    WindowPopoversModel& popovers_;
    FolderRenameModel& renaming_;
    TabDragModel& tabDrag_;
    SpaceSetupModel& spaceSetup_;
    CommandPaletteModel& palette_;
    Inputs inputs_;
    SidebarViewState state_;
    FolderRenameField folderNames_;
    SpacePageView::Context pageContext_;
    std::unique_ptr<TabDragController> dragController_;
    std::unique_ptr<InitialTourPopoverModifier> commandBarTip_;
    sigc::connection tourTipTeardown_;
    sigc::connection pagerTeardown_;
    unsigned pending_ = 0;
    std::optional<std::pair<Uuid, std::vector<Uuid>>> stripShown_;
    // The tabs the sidebar was last built from (kept up to date by the tabs'
    // own edits): an edit of one tab that changes only its row's title,
    // favicon or loading look redraws that row at once, and one that changes
    // nothing shown (a load's progress) nothing.
    std::vector<BrowserTab> builtTabs_;
    std::unordered_map<Uuid, std::size_t> builtTabIndex_;
    // The Spaces whose lists the next turn applies to their pages, or all.
    std::unordered_set<Uuid> changedLists_;
    bool allListsChanged_ = false;
    // Each Space's page, kept while other Spaces are shown; held by the pager.
    std::unordered_map<Uuid, SpacePageView*> pages_;
    // With two Spaces a swipe shows the other one on both sides: the second
    // side gets a page of its own, made anew with each build. And the Spaces
    // placed by the build under way.
    std::unordered_map<Uuid, SpacePageView*> secondPages_;
    std::unordered_set<Uuid> placedSpaceIDs_;
    // The pages the last build placed, in slots -1, 0 and +1, and the one
    // whose list's scrolling makes its rows.
    std::array<SpacePageView*, 3> placed_{};
    SpacePageView* scrolledPage_ = nullptr;
    bool pressHeld_ = false;
    gint64 pressedAt_ = 0;
    sigc::connection heldRebuild_;
    SpaceSwipeController swipe_;
    SpaceSwipeTracker tracker_;
    SpacePager* pager_ = nullptr;
    Gtk::Box* favoritesHolder_ = nullptr;
    FavoritesSectionView* favorites_ = nullptr;
    // What the pages leave above them for the favorites.
    double shownFavoritesInset_ = 0;
    ScopedTickCallback favoritesInsetTick_;
    int favoritesSectionHeight_ = 0;
    Gtk::Box* stripHolder_ = nullptr;
    SpaceSwitcherView* strip_ = nullptr;
    Gtk::Box* composerHolder_ = nullptr;
    // The setup face's own header, which carries the window's buttons while
    // the composer hides the pages.
    SidebarHeaderView* setupHeader_ = nullptr;
    SpaceComposerView* composer_ = nullptr;
    // The mode and edited Space the composer was made for; another starts a fresh form.
    std::optional<std::pair<int, std::optional<Uuid>>> composerKey_;
    // The window's buttons, which the centre page's header carries.
    SidebarHeaderView::LiveControls liveControls_{};
    std::array<GObjectRef<GtkWidget>, 2> keptLiveControls_;
    SidebarHeaderView::ControlsPictures controlsPicture_;
    double revealProgress_ = 1;
    std::optional<Uuid> lastActiveSpaceID_;
    std::vector<Uuid> lastSpaceIDs_;
    Subscriptions watched_;
    sigc::connection rebuildIdle_;
    sigc::connection prepareIdle_;
    // The page made ahead that the next frame lays out, in its slot.
    SpacePageView* warming_ = nullptr;
    int warmingSlot_ = 0;
    // The page made ahead that has rows still to make, and how many.
    SpacePageView* growing_ = nullptr;
    int growingRowsLeft_ = 0;
    Glib::RefPtr<Gdk::FrameClock> warmingClock_;
    sigc::connection warmedFrame_;
    ScopedTickCallback slideTick_;

    std::unique_ptr<SiteInfoPopoverView> siteInfo_;
    sigc::connection siteInfoClosed_;
    std::vector<std::unique_ptr<SiteInfoPopoverView>> closingSiteInfo_;
    LifetimeToken lifetime_;
};

} // namespace orvane::views

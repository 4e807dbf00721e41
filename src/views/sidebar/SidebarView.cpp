#include "views/sidebar/SidebarView.h"

#include "views/sidebar/FavoritesSectionView.h"

#include "views/history/SiteInfoPopoverView.h"

#include "models/DeveloperModeConfiguration.h"
#include "models/SidebarAddress.h"
#include "models/SidebarLayout.h"
#include "models/SpringMotion.h"
#include "platform/Preferences.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/CommandPaletteModel.h"
#include "stores/FolderRenameModel.h"
#include "stores/OnboardingModel.h"
#include "stores/PageStateModel.h"
#include "stores/SpaceSetupModel.h"
#include "stores/TabDragModel.h"
#include "stores/WindowPopoversModel.h"
#include "views/sidebar/AddressPillView.h"
#include "views/sidebar/SidebarBannersView.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/sidebar/SidebarWidgets.h"
#include "views/sidebar/SpacePager.h"
#include "views/sidebar/TabDragController.h"
#include "views/sidebar/WindowControlsView.h"
#include "views/spaces/SpaceComposerView.h"
#include "views/spaces/SpaceSwitcherView.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/InitialTourPopover.h"
#include "views/ui/Motion.h"
#include "views/ui/PointerTarget.h"
#include "views/ui/Tooltip.h"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/eventcontrollerscroll.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvane::views {

namespace {
constexpr int leadingInset = int(SidebarLayout::leadingInset);
// Rows a turn makes of a page made ahead: that turn and the frame laying them
// out keep input waiting a few milliseconds at most.
constexpr int rowsMadeAheadPerTurn = 12;
} // namespace

SidebarView::SidebarView(BrowserWindowModel& model, Inputs inputs)
    : model_(model), store_(model.store()), popovers_(model.popovers()), renaming_(model.folderRename()),
      tabDrag_(model.tabDrag()), spaceSetup_(model.spaceSetup()), palette_(model.palette()),
      inputs_(std::move(inputs)),
      folderNames_(renaming_), pageContext_{store_,    model.pageState(),
                                            palette_,  tabDrag_,
                                            renaming_, folderNames_,
                                            state_,    [this](const Uuid& tabID) { return builtTab(tabID); }},
      swipe_(model) {
    // The new-tab button is rebuilt with its section; its tour bubble lives here.
    commandBarTip_ = std::make_unique<InitialTourPopoverModifier>(*this, model_, InitialTourTip::commandBar,
                                                                  TourArrowEdge::leading);
    tourTipTeardown_ = signal_destroy().connect([this] { commandBarTip_.reset(); });
    installSidebarStyle();
    add_css_class("orvane-sidebar");
    set_name("sidebar-view");
    set_size_request(int(SidebarLayout::width), -1);
    set_vexpand(true);

    pager_ = Gtk::make_managed<SpacePager>();
    pager_->set_name("sidebar-space-swipe-area");
    set_child(*pager_);
    // Taken down with the widget, the pager deletes the pages before this
    // object's destructor runs: nothing here points at them after that.
    pagerTeardown_ = pager_->signal_destroy().connect([this] {
        warming_ = nullptr;
        pages_.clear();
        secondPages_.clear();
        placed_ = {};
        scrolledPage_ = nullptr;
    });

    favoritesHolder_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    favoritesHolder_->set_valign(Gtk::Align::START);
    favoritesHolder_->set_margin_top(int(SidebarLayout::spaceSwipeTopInset) + 1);
    favoritesHolder_->set_margin_start(leadingInset);
    favoritesHolder_->set_margin_end(leadingInset);
    favorites_ = Gtk::make_managed<FavoritesSectionView>(store_, tabDrag_, palette_);
    favoritesHolder_->append(*favorites_);
    add_overlay(*favoritesHolder_);

    stripHolder_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    stripHolder_->set_valign(Gtk::Align::END);
    stripHolder_->set_margin_bottom(int(SidebarLayout::sidebarBottomPadding));
    stripHolder_->set_margin_start(leadingInset);
    stripHolder_->set_margin_end(leadingInset);
    add_overlay(*stripHolder_);

    composerHolder_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    composerHolder_->set_margin_top(int(SidebarLayout::sidebarTopPadding));
    composerHolder_->set_margin_bottom(
        int(SidebarLayout::sidebarBottomPadding + SidebarLayout::spaceSwitcherHeight) + 10);
    composerHolder_->set_margin_start(leadingInset);
    composerHolder_->set_margin_end(leadingInset);
    composerHolder_->set_visible(false);
    setupHeader_ = Gtk::make_managed<SidebarHeaderView>(headerContext());
    composerHolder_->append(*setupHeader_);
    add_overlay(*composerHolder_);

    swipe_.onStateChanged = [this] {
        tracker_.requestSettle(swipe_.spaceSwipeSettleRequest());
        schedule(pagesPart);
    };
    swipe_.onAnnounce = [this](const std::string& text) {
        // This toolkit has no spoken announcements: the swipe area describes
        // the Space reached, which screen readers pick up.
        gtk_accessible_update_property(GTK_ACCESSIBLE(pager_->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       text.c_str(), -1);
    };
    tracker_.onGestureBegan = [this](int d) { swipe_.beginSpaceSwipeGesture(d); };
    tracker_.onSwipeProgress = [this](double amount) {
        swipe_.updateSpaceSwipeThemeProgress(amount);
        pager_->setOffset(amount);
    };
    tracker_.onSettleBegan = [this](int d) {
        swipe_.settleSpaceSwipeTheme(d);
        animateSlide(d);
    };
    tracker_.onCompletion = [this](int d) {
        pager_->setOffset(0);
        swipe_.completeSpaceSwipe(d);
    };
    installSwipeTracking();

    for (int side : {0, 1}) {
        auto* controls = Gtk::make_managed<WindowControlsView>(true, side == 0 ? Gtk::PackType::START
                                                                               : Gtk::PackType::END);
        liveControls_[std::size_t(side)] = controls;
        keptLiveControls_[std::size_t(side)] = GObjectRef<GtkWidget>::sink(GTK_WIDGET(controls->gobj()));
    }

    dragController_ = std::make_unique<TabDragController>(*this, tabDrag_, palette_);
    watchPresses();
    subscribe();
    // The first build may come before the sidebar has its style: the
    // favorites are measured again once it is on screen.
    signal_map().connect([this] { schedule(favoritesPart); });
    signal_unmap().connect([this] {
        // No frame clock ticks once hidden: a running step lands now.
        if (slideTick_.isRunning()) {
            stopSlide();
            tracker_.finishSlide();
        }
        swipe_.resetSpaceSwipeProgress();
        if (favoritesInsetTick_.isRunning()) {
            favoritesInsetTick_.stop();
            setFavoritesInset(favoritesInset());
        }
    });
    rebuild();
}

void SidebarView::subscribe() {
    auto rebuildOn = [this](sigc::signal<void()>& changed) {
        watched_ += changed.connect([this] { schedule(pagesPart); });
    };
    watched_ += store_.tabs.signalItemsChanged().connect(
        [this](const ItemChanges& changes) { tabItemsChanged(changes); });
    watched_ += store_.folders.signalItemsChanged().connect(
        [this](const ItemChanges& changes) { foldersChanged(changes); });
    watched_ += store_.spaces.signalItemsChanged().connect(
        [this](const ItemChanges& changes) { spacesChanged(changes); });
    watched_ += store_.spaces.signalChanged().connect([this] { endSwipeIfSpacesChanged(); });
    watched_ += store_.activeSpaceID.signalChanged().connect([this] {
        endSwipeIfSpacesChanged();
        schedule(pagesPart);
    });
    // The active row and the address pill follow in place, the favorites'
    // selection too; the split group's chips rebuild.
    watched_ +=
        store_.activeTabID.signalChanged().connect([this] { schedule(shownPagesPart | favoritesPart); });
    rebuildOn(store_.splitTabIDs.signalChanged());
    rebuildOn(store_.isSplitViewEnabled.signalChanged());
    watched_ += model_.pageState().pages.signalItemsChanged().connect(
        [this](const ItemChanges& changes) { pageItemsChanged(changes); });
    rebuildOn(model_.onboarding().initialOnboardingStep.signalChanged());
    watched_ += model_.pageState().canGoBack.signalChanged().connect([this] { updateNavigationButtons(); });
    watched_ +=
        model_.pageState().canGoForward.signalChanged().connect([this] { updateNavigationButtons(); });
    watched_ += renaming_.editingFolderID.signalChanged().connect([this] {
        folderNames_.editingChanged();
        schedule(renamePart);
    });
    // The armed new-tab button, the rows and tiles drawn selected and the
    // navigation hidden for the address palette.
    for (auto* changed : {&palette_.isCommandPalettePresented.signalChanged(),
                          &palette_.commandPaletteOpensNewTab.signalChanged(),
                          &palette_.commandPaletteWasOpenedFromSidebarAddress.signalChanged()})
        watched_ += changed->connect([this] { schedule(shownPagesPart | favoritesPart); });
    watched_ +=
        spaceSetup_.isCreateSpacePresented.signalChanged().connect([this] { schedule(composerPart); });
    watched_ += spaceSetup_.editingSpaceID.signalChanged().connect([this] { schedule(composerPart); });
    // The dragged tab's rows stand empty, and the drop strips show, until it settles.
    rebuildOn(tabDrag_.draggedTabID.signalChanged());
    rebuildOn(tabDrag_.settlingDroppedTabID.signalChanged());
    rebuildOn(tabDrag_.settlingDroppedTabSource.signalChanged());
    // Only the marks move while a drag hovers: rebuilding then would pull the
    // drop target from under the pointer.
    watched_ += tabDrag_.sidebarDropIndicator.signalChanged().connect([this] { schedule(feedbackPart); });
    watched_ += tabDrag_.splitDropPreview.signalChanged().connect([this] { schedule(feedbackPart); });
    // A swipe's steps move the blend and, past halfway, the strip's mark.
    watched_ += store_.chromeTransition().signalChanged().connect([this] { schedule(stripPart); });
    // Developer Mode is one preference for every window: a change made
    // anywhere redraws the pill (a private window's own, through its store).
    watched_ += store_.signalDeveloperModeChanged().connect([this] { schedule(shownPagesPart); });
    watched_ += store_.preferences().signalChanged().connect([this](const std::string& key) {
        if (key == DeveloperModeConfiguration::preferenceKey)
            schedule(shownPagesPart);
        else if (key == FavoritesSectionView::dismissedKey)
            schedule(favoritesPart);
    });
    watched_ +=
        popovers_.isSiteInfoPopoverPresented.signalChanged().connect([this] { updateSiteInfoPopover(); });
}

void SidebarView::updateSiteInfoPopover() {
    if (!popovers_.isSiteInfoPopoverPresented()) {
        dropSiteInfoPopover();
        return;
    }
    if (siteInfo_)
        return;
    auto tabID = displayedActiveTabID(store_.activeSpaceID());
    auto url = SidebarAddress::displayedURL(tabID, store_.tabs());
    if (!url)
        return;
    auto alive = lifetime_.observer();
    auto showReport = [this, alive] {
        popovers_.setSiteInfoPopoverPresented(false);
        // The popover closes first; the report opens once that has been drawn.
        Glib::signal_idle().connect_once([this, alive] {
            if (alive.isAlive())
                popovers_.setPrivacyReportPresented(true);
        });
    };
    siteInfo_ = std::make_unique<SiteInfoPopoverView>(store_, *url, tabID, showReport);
    siteInfo_->set_parent(*this);
    siteInfo_->set_position(Gtk::PositionType::BOTTOM);
    auto* page = keptPage(store_.activeSpaceID());
    auto* button = page && page->pill() ? page->pill()->siteInfoButton() : nullptr;
    if (button && button->get_mapped()) {
        double x = 0, y = 0;
        button->translate_coordinates(*this, 0, 0, x, y);
        siteInfo_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y),
                                                  button->get_width(), button->get_height()));
    }
    siteInfoClosed_ = siteInfo_->signal_closed().connect([this, alive] {
        if (alive.isAlive() && popovers_.isSiteInfoPopoverPresented())
            popovers_.setSiteInfoPopoverPresented(false);
    });
    siteInfo_->popup();
}

void SidebarView::followSiteInfoPopover() {
    if (!siteInfo_)
        return;
    // The page moved on under an open popover (a redirect, a link, another
    // tab): it tells of the page shown now, never of the one it opened over.
    auto tabID = displayedActiveTabID(store_.activeSpaceID());
    auto url = SidebarAddress::displayedURL(tabID, store_.tabs());
    if (url && siteInfo_->describes(*url, tabID))
        return;
    siteInfoClosed_.disconnect();
    dropSiteInfoPopover();
    if (url)
        updateSiteInfoPopover();
    else
        popovers_.setSiteInfoPopoverPresented(false);
}

void SidebarView::dropSiteInfoPopover() {
    if (!siteInfo_)
        return;
    // It may be answering a click right now: it goes on the next turn.
    siteInfo_->popdown();
    closingSiteInfo_.push_back(std::move(siteInfo_));
    Glib::signal_idle().connect_once([this, alive = lifetime_.observer()] {
        if (!alive.isAlive())
            return;
        for (auto& closing : closingSiteInfo_)
            closing->unparent();
        closingSiteInfo_.clear();
    });
}

SidebarView::~SidebarView() {
    // Before the members go: the widget's own destroy comes after them.
    tourTipTeardown_.disconnect();
    pagerTeardown_.disconnect();
    commandBarTip_.reset();
    watched_.release();
    lifetime_.end();
    if (siteInfo_)
        takeDownPopover(*siteInfo_);
    for (auto& closing : closingSiteInfo_)
        closing->unparent();
    rebuildIdle_.disconnect();
    prepareIdle_.disconnect();
    endWarming();
    heldRebuild_.disconnect();
    for (auto* pages : {&pages_, &secondPages_})
        for (auto& [id, page] : *pages)
            page->stopWatchingScroll();
}

void SidebarView::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    schedule(shownPagesPart);
}

void SidebarView::setSidebarPinned(bool pinned) {
    if (inputs_.isSidebarPinned == pinned)
        return;
    inputs_.isSidebarPinned = pinned;
    schedule(shownPagesPart);
}

void SidebarView::setRevealProgress(double progress) {
    revealProgress_ = progress;
    for (auto* controls : liveControls_)
        controls->setRevealProgress(progress);
}

void SidebarView::schedule(unsigned parts) {
    pending_ |= parts;
    if (rebuildIdle_.connected())
        return;
    // Ahead of the frame clock, as the window's own refresh is.
    rebuildIdle_ = Glib::signal_idle().connect(
        [this] {
            catchUp();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

void SidebarView::rebuildNow() {
    pending_ |= allParts;
    catchUp();
}

void SidebarView::refreshDropFeedback() {
    // The shown pages only: a kept page catches up when shown again.
    for (auto* page : placed_)
        if (page)
            page->refreshDropFeedback();
    favorites_->refreshDropFeedback();
}

void SidebarView::catchUp() {
    rebuildIdle_.disconnect();
    unsigned parts = std::exchange(pending_, 0u);
    tracker_.isEnabled = swipe_.canSwipeSpaces();
    if ((parts & ~unsigned(feedbackPart)) != 0 && inputUnderway()) {
        // Looked at again shortly, in case the release never reaches us; the
        // marks follow the pointer meanwhile.
        pending_ = parts & ~unsigned(feedbackPart);
        if (parts & feedbackPart)
            refreshDropFeedback();
        if (!heldRebuild_.connected())
            heldRebuild_ = Glib::signal_timeout().connect(
                [this] {
                    schedule(0);
                    return false;
                },
                200);
        return;
    }
    heldRebuild_.disconnect();
    if ((parts & listsPart) && !applyTabLists())
        parts |= pagesPart;
    if (parts & pagesPart) {
        rebuild();
        return;
    }
    if (parts & shownPagesPart)
        showPagesInPlace();
    if (parts & feedbackPart)
        refreshDropFeedback();
    if (parts & favoritesPart)
        updateFavorites();
    if (parts & stripPart)
        updateSpaceStrip();
    if (parts & composerPart)
        updateComposer();
    if (parts & renamePart)
        showEditingFolder();
    // Rows closed or moved in place.
    findWidgetUnderRestingPointer(*this);
    prepareNeighboursLater();
}

bool SidebarView::measureFavorites() {
    favoritesSectionHeight_ = 0;
    if (store_.isPrivate())
        return false;
    const bool changed = favorites_->update();
    int min = 0, nat = 0, mb = 0, nb = 0;
    favorites_->measure(Gtk::Orientation::VERTICAL, int(SidebarLayout::width) - 2 * leadingInset, min, nat,
                        mb, nb);
    favoritesSectionHeight_ = std::max(0, nat);
    return changed;
}

void SidebarView::updateFavorites() {
    const bool changed = measureFavorites();
    const double inset = favoritesInset();
    if (inset == shownFavoritesInset_)
        return;
    if (changed)
        easeFavoritesInset(shownFavoritesInset_, inset);
    // Without an easing under way the pages move there at once.
    if (!favoritesInsetTick_.isRunning())
        setFavoritesInset(inset);
}

void SidebarView::forget(SpacePageView& page) {
    if (warming_ == &page)
        endWarming();
    if (growing_ == &page)
        growing_ = nullptr;
    for (auto& placed : placed_)
        if (placed == &page)
            placed = nullptr;
    if (scrolledPage_ == &page)
        scrolledPage_ = nullptr;
}

void SidebarView::rebuild() {
    heldRebuild_.disconnect();
    endWarming();
    // The lists' changes first: a page that follows them is kept.
    if (!changedLists_.empty() || allListsChanged_)
        applyTabLists();
    takeBuiltTabs();
    endSwipeIfSpacesChanged();
    tracker_.isEnabled = swipe_.canSwipeSpaces();

    // Favorites first: the pages leave room for their height.
    const bool favoritesChanged = measureFavorites();
    updateSpaceStrip();
    updateComposer();

    const double inset = favoritesInset();
    if (favoritesChanged && inset != shownFavoritesInset_)
        easeFavoritesInset(shownFavoritesInset_, inset);
    else if (!favoritesInsetTick_.isRunning())
        shownFavoritesInset_ = inset;

    folderNames_.beginRebuild();
    // The pages of Spaces gone go; the others wait hidden for their Space.
    std::vector<SpacePageView*> retired;
    std::unordered_set<Uuid> spaceIDs;
    for (const auto& space : store_.spaces())
        spaceIDs.insert(space.id);
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (spaceIDs.contains(it->first)) {
            ++it;
            continue;
        }
        retired.push_back(it->second);
        it = pages_.erase(it);
    }
    for (auto& [id, second] : secondPages_)
        retired.push_back(second);
    secondPages_.clear();
    placedSpaceIDs_.clear();
    for (auto* page : retired)
        forget(*page);
    // The shown Space first: its kept page is the one it scrolls and follows.
    std::array<SpacePageView*, 3> shown{};
    for (int slot : {0, -1, 1})
        shown[std::size_t(slot + 1)] = pageFor(slot, retired);
    for (int slot = -1; slot <= 1; ++slot)
        pager_->place(slot, shown[std::size_t(slot + 1)]);
    placed_ = shown;
    for (auto* page : retired)
        pager_->remove(*page);
    folderNames_.endRebuild();
    setRevealProgress(revealProgress_);
    askTooltipAgainUnderPointer(*this);
    findWidgetUnderRestingPointer(*this);
    prepareNeighboursLater();
}

void SidebarView::prepareNeighboursLater() {
    // Once the sidebar has had nothing to do for a while: not within a
    // switch and the loading of the page it shows.
    constexpr unsigned quietMs = 250;
    prepareIdle_.disconnect();
    prepareIdle_ = Glib::signal_timeout().connect(
        [this] {
            prepareNeighboursSoon();
            return false;
        },
        quietMs, Glib::PRIORITY_LOW);
}

void SidebarView::prepareNeighboursSoon() {
    prepareIdle_.disconnect();
    // Below the frame clock and input.
    prepareIdle_ = Glib::signal_idle().connect([this] { return prepareNeighbour(); }, Glib::PRIORITY_LOW);
}

bool SidebarView::prepareNeighbour() {
    // A refresh on its way places pages itself, a press may be on a row,
    // and a folder's rename field is the shown page's alone.
    if (pending_ != 0 || inputUnderway() || composer_ || renaming_.editingFolderID() || !get_mapped())
        return false;
    if (const auto grown = growNeighbour())
        return *grown;
    for (int slot : {1, -1}) {
        const auto id = swipe_.spaceID(slot);
        if (!id || *id == store_.activeSpaceID())
            continue;
        if (auto* kept = keptPage(*id); kept && !kept->isStale())
            continue;
        SpacePageView* stale = nullptr;
        if (auto found = pages_.find(*id); found != pages_.end()) {
            stale = found->second;
            forget(*stale);
            pages_.erase(found);
        }
        const int rows = rowsToMakeNow(0);
        auto* page = makePage(0, *id, pageFacts(*id), std::min(rows, rowsMadeAheadPerTurn));
        pages_[*id] = page;
        showPage(*page, slot);
        if (stale)
            pager_->remove(*stale);
        if (rows > rowsMadeAheadPerTurn) {
            growing_ = page;
            growingRowsLeft_ = rows - rowsMadeAheadPerTurn;
        }
        // The other side once this one is drawn, or on the next turn.
        return !warmPage(*page, slot);
    }
    return false;
}

std::optional<bool> SidebarView::growNeighbour() {
    auto* page = std::exchange(growing_, nullptr);
    if (!page || page->isStale() || page->spaceID() == store_.activeSpaceID())
        return std::nullopt;
    for (int slot : {1, -1}) {
        if (swipe_.spaceID(slot) != page->spaceID())
            continue;
        const int made = page->makeLaterRows(std::min(growingRowsLeft_, rowsMadeAheadPerTurn));
        if (made == 0)
            return std::nullopt;
        growingRowsLeft_ -= made;
        if (growingRowsLeft_ > 0)
            growing_ = page;
        return !warmPage(*page, slot);
    }
    return std::nullopt;
}

bool SidebarView::warmPage(SpacePageView& page, int slot) {
    endWarming();
    // Only beside a page at rest: a swipe or a slide has the slots.
    if (placed_[std::size_t(slot + 1)] || pager_->pageAt(slot) || pager_->offset() != 0 ||
        slideTick_.isRunning())
        return false;
    warmingClock_ = pager_->get_frame_clock();
    if (!warmingClock_)
        return false;
    warming_ = &page;
    warmingSlot_ = slot;
    // Laid out, not mapped: nothing of it is drawn, read out or found.
    page.set_child_visible(false);
    pager_->place(slot, &page);
    // Painting comes after the frame's layout: the page is put away, and the
    // other side made, once the frame is over.
    warmedFrame_ = warmingClock_->signal_paint().connect([this] {
        warmedFrame_.disconnect();
        prepareIdle_.disconnect();
        prepareIdle_ = Glib::signal_idle().connect(
            [this] {
                endWarming();
                return prepareNeighbour();
            },
            Glib::PRIORITY_LOW);
    });
    return true;
}

void SidebarView::endWarming() {
    warmedFrame_.disconnect();
    warmingClock_.reset();
    if (auto* page = std::exchange(warming_, nullptr)) {
        if (pager_->pageAt(warmingSlot_) == page && placed_[std::size_t(warmingSlot_ + 1)] != page)
            pager_->place(warmingSlot_, nullptr);
        page->set_child_visible(true);
    }
}

void SidebarView::watchPresses() {
    auto presses = Gtk::EventControllerLegacy::create();
    presses->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    presses->signal_event().connect(
        [this](const Glib::RefPtr<const Gdk::Event>& event) {
            // Rows act on the primary button's release; the other buttons
            // act on their press, and a menu they open is watched itself.
            const auto type = event->get_event_type();
            const bool button =
                type == Gdk::Event::Type::BUTTON_PRESS || type == Gdk::Event::Type::BUTTON_RELEASE;
            if (button && event->get_button() != GDK_BUTTON_PRIMARY)
                return false;
            switch (type) {
            case Gdk::Event::Type::BUTTON_PRESS:
            case Gdk::Event::Type::TOUCH_BEGIN:
                pressHeld_ = true;
                pressedAt_ = g_get_monotonic_time();
                break;
            case Gdk::Event::Type::BUTTON_RELEASE:
            case Gdk::Event::Type::TOUCH_END:
            case Gdk::Event::Type::TOUCH_CANCEL:
                pressHeld_ = false;
                // After the row has taken the release: the idle runs once
                // this event has gone through.
                if (heldRebuild_.connected()) {
                    heldRebuild_.disconnect();
                    schedule(0);
                }
                break;
            default:
                break;
            }
            return false;
        },
        false);
    add_controller(presses);
}

bool SidebarView::inputUnderway() {
    // A drag takes the pointer from the window, so its release never comes
    // here; a press held longer than this is taken as lost too.
    constexpr gint64 longestPress = G_USEC_PER_SEC;
    if (tabDrag_.draggedTabID() || g_get_monotonic_time() - pressedAt_ >= longestPress)
        pressHeld_ = false;
    return pressHeld_ || contextMenuOpenWithin(*this);
}

void SidebarView::tabItemsChanged(const ItemChanges& changes) {
    if (showChangedRows(changes))
        return;
    // The pages of the Spaces the tabs were and are in.
    const auto& built = builtTabIndex();
    std::unordered_map<Uuid, const BrowserTab*> now;
    for (const auto& tab : store_.tabs())
        now.emplace(tab.id, &tab);
    for (const auto& change : changes) {
        bool known = false;
        if (auto at = built.find(change.id); at != built.end()) {
            listChanged(builtTabs_[at->second].spaceID);
            known = true;
        }
        if (auto tab = now.find(change.id); tab != now.end()) {
            listChanged(tab->second->spaceID);
            known = true;
        }
        if (!known)
            listChanged(std::nullopt);
    }
    // The favorites and the active row may have changed with the list.
    schedule(listsPart | shownPagesPart | favoritesPart);
}

void SidebarView::listChanged(const std::optional<Uuid>& spaceID) {
    if (spaceID)
        changedLists_.insert(*spaceID);
    else
        allListsChanged_ = true;
}

bool SidebarView::applyTabLists() {
    takeBuiltTabs();
    const auto spaces = std::exchange(changedLists_, {});
    const bool all = std::exchange(allListsChanged_, false);
    // As many new rows at once as a page made anew makes.
    const int rowsToMakeNow = this->rowsToMakeNow(0);
    for (auto& [id, page] : pages_)
        if ((all || spaces.contains(id)) && !page->isStale() && !page->applyTabList(rowsToMakeNow))
            page->markStale();
    // A Space shown twice while a swipe runs has its second page made anew.
    return std::none_of(secondPages_.begin(), secondPages_.end(),
                        [&](const auto& second) { return all || spaces.contains(second.first); });
}

SpacePageView* SidebarView::keptPage(const Uuid& spaceID) {
    auto found = pages_.find(spaceID);
    return found == pages_.end() ? nullptr : found->second;
}

void SidebarView::markStale(const std::optional<Uuid>& spaceID) {
    if (!spaceID) {
        for (auto& [id, page] : pages_)
            page->markStale();
    } else if (auto* page = keptPage(*spaceID)) {
        page->markStale();
    }
}

void SidebarView::foldersChanged(const ItemChanges& changes) {
    // A new name shows in its rows; a folder made, gone, moved, opened or
    // closed rebuilds the pages.
    const auto& folders = store_.folders();
    if (touchesBeyond(changes, fieldBit(FolderField::name))) {
        // The page of the folder's Space; a folder gone from no page, every page.
        for (const auto& change : changes) {
            auto folder = std::find_if(folders.begin(), folders.end(),
                                       [&](const BrowserFolder& f) { return f.id == change.id; });
            std::optional<Uuid> spaceID;
            if (folder != folders.end())
                spaceID = folder->spaceID;
            for (auto& [id, page] : pages_)
                if (!spaceID && page->listsFolder(change.id))
                    spaceID = id;
            markStale(spaceID);
        }
        schedule(pagesPart);
        return;
    }
    if (pending_ & pagesPart)
        return;
    for (const auto& change : changes) {
        auto folder = std::find_if(folders.begin(), folders.end(),
                                   [&](const BrowserFolder& f) { return f.id == change.id; });
        // Its field, while shown, stays until the rename's end is shown.
        if (folder != folders.end())
            showFolderName(*folder, folderNames_.shownFolderID() == folder->id);
    }
}

void SidebarView::spacesChanged(const ItemChanges& changes) {
    // A Space's name redraws its strip button and its page's label; its icon
    // the page too; its colour the button. A Space made, gone or moved
    // rebuilds the pages with the strip.
    if (touchesBeyond(changes, allFields<SpaceField>())) {
        schedule(pagesPart);
        return;
    }
    if (pending_ & pagesPart)
        return;
    constexpr RecordFields stripShows =
        fieldMask({SpaceField::name, SpaceField::symbolName, SpaceField::themeColorHex});
    const auto& spaces = store_.spaces();
    for (const auto& change : changes) {
        if ((change.fields & stripShows) != 0 && strip_ && stripShown_)
            strip_->updateSpace(change.id);
        auto* page = keptPage(change.id);
        if (!page)
            continue;
        if (change.fields & fieldBit(SpaceField::symbolName)) {
            page->markStale();
            schedule(pagesPart);
            continue;
        }
        if ((change.fields & fieldBit(SpaceField::name)) == 0)
            continue;
        auto space = std::find_if(spaces.begin(), spaces.end(),
                                  [&](const BrowserSpace& s) { return s.id == change.id; });
        // A label that comes or goes with a blank name is the page's to lay out.
        if (space == spaces.end() || isBlankText(space->name) || !page->showSpaceName(space->name)) {
            page->markStale();
            schedule(pagesPart);
        }
    }
}

void SidebarView::showEditingFolder() {
    const auto change = folderNames_.takeChange();
    if (!change)
        return;
    const auto& [ended, editing] = *change;
    const auto& folders = store_.folders();
    for (const auto& id : {ended, editing}) {
        if (!id)
            continue;
        auto folder =
            std::find_if(folders.begin(), folders.end(), [&](const BrowserFolder& f) { return f.id == *id; });
        if (folder != folders.end())
            showFolderName(*folder, id == editing);
    }
}

void SidebarView::showFolderName(const BrowserFolder& folder, bool editing) {
    if (auto* page = keptPage(folder.spaceID))
        page->showFolderName(folder, editing);
}

void SidebarView::updateNavigationButtons() {
    // A hidden page's header catches up when it is shown again.
    for (auto* page : placed_)
        if (page && page->header())
            page->header()->updateNavigation();
    setupHeader_->updateNavigation();
}

void SidebarView::takeBuiltTabs() {
    const auto& tabs = store_.tabs();
    // The index holds while every tab keeps its place, as through a switch
    // of Spaces: made anew it would cost the next report from a page.
    const bool samePlaces = tabs.size() == builtTabs_.size() &&
                            std::equal(tabs.begin(), tabs.end(), builtTabs_.begin(),
                                       [](const BrowserTab& a, const BrowserTab& b) { return a.id == b.id; });
    builtTabs_ = tabs;
    if (!samePlaces)
        builtTabIndex_.clear();
}

const std::unordered_map<Uuid, std::size_t>& SidebarView::builtTabIndex() {
    if (builtTabIndex_.empty())
        for (std::size_t i = 0; i < builtTabs_.size(); ++i)
            builtTabIndex_.emplace(builtTabs_[i].id, i);
    return builtTabIndex_;
}

const BrowserTab* SidebarView::builtTab(const Uuid& tabID) {
    const auto& index = builtTabIndex();
    auto found = index.find(tabID);
    return found == index.end() ? nullptr : &builtTabs_[found->second];
}

bool SidebarView::showChangedRows(const ItemChanges& changes) {
    // What a row shows of its own tab (its page's load is followed apart);
    // the access mark of a switch shows nowhere in the sidebar; the address shows only in the
    // address pill of the pages that show the tab, and on a favorite's tile,
    // both of which follow in place. Anything beyond (place, section, a
    // favorite's tile) takes a rebuild of the tab's page.
    constexpr RecordFields rowLook =
        fieldMask({TabField::title, TabField::faviconSymbol, TabField::faviconData});
    constexpr RecordFields unshown =
        fieldMask({TabField::lastAccessedAt, TabField::hasBeenActivated, TabField::userOpenedFile});
    constexpr RecordFields chromeOnly = fieldBit(TabField::url);
    if (touchesBeyond(changes, rowLook | unshown | chromeOnly))
        return false;
    const auto& tabs = store_.tabs();
    const auto& built = builtTabIndex();
    std::vector<std::pair<std::size_t, const BrowserTab*>> edited;
    for (const auto& change : changes) {
        auto builtAt = built.find(change.id);
        if (builtAt == built.end())
            return false;
        // Where it was built, unless a write of the list moved it since.
        auto place = builtAt->second;
        if (place >= tabs.size() || tabs[place].id != change.id) {
            auto found = std::find_if(tabs.begin(), tabs.end(),
                                      [&](const BrowserTab& t) { return t.id == change.id; });
            if (found == tabs.end())
                return false;
            place = std::size_t(found - tabs.begin());
        }
        const auto& tab = tabs[place];
        edited.emplace_back(builtAt->second, &tab);
        if ((change.fields & rowLook) == 0)
            continue;
        // Split chips show titles; a Space's second page mid-swipe has rows of its own.
        const auto split = store_.splitGroupTabIDs();
        if (std::find(split.begin(), split.end(), tab.id) != split.end() ||
            secondPages_.contains(tab.spaceID))
            return false;
        if (!tab.isFavorite && tab.spaceID == store_.activeSpaceID()) {
            auto* shown = keptPage(tab.spaceID);
            if (!shown || !shown->listsRow(tab.id))
                return false;
        }
    }
    bool favoriteChanged = false;
    unsigned parts = 0;
    for (std::size_t k = 0; k < edited.size(); ++k) {
        const auto& [builtAt, tab] = edited[k];
        const bool looks = (changes[k].fields & rowLook) != 0;
        builtTabs_[builtAt] = *tab;
        if (changes[k].fields & chromeOnly)
            parts |= shownPagesPart | (tab->isFavorite ? unsigned(favoritesPart) : 0u);
        if (!looks)
            continue;
        if (auto* page = keptPage(tab->spaceID))
            page->showTab(*tab);
        favoriteChanged = favoriteChanged || tab->isFavorite;
    }
    // A favorite's tile follows its display values; its page's progress
    // leaves the tile (and a menu open on it) as it is.
    if (favoriteChanged && !store_.isPrivate())
        favorites_->update();
    updateStopOrReload();
    if (parts)
        schedule(parts);
    return true;
}

void SidebarView::pageItemsChanged(const ItemChanges& changes) {
    // A playing page's report changes its marks only when it starts, stops
    // or is muted; its time moving on is the mini player's alone.
    showChangedMedia(changes);
    // A load's start and end turn its row's spinner in place; its progress
    // shows nowhere here.
    if (!touchesAny(changes, fieldBit(PageField::isLoading)))
        return;
    const auto& pageState = model_.pageState();
    bool activeTabChanged = false;
    for (const auto& change : changes) {
        if (change.kind == ItemChange::Kind::changed && (change.fields & fieldBit(PageField::isLoading)) == 0)
            continue;
        const bool loading = pageState.isLoading(change.id);
        forEachPageShowing(change.id, [&](SpacePageView& page) { page.showLoading(change.id, loading); });
        activeTabChanged = activeTabChanged || change.id == store_.activeTabID();
    }
    // A page's connection is known once it loaded, after its address came:
    // the site information symbol, and an open popover, read it again.
    if (auto* shown = placed_[1]; activeTabChanged && shown && shown->pill()) {
        shown->pill()->update();
        followSiteInfoPopover();
    }
    updateStopOrReload();
}

void SidebarView::updateStopOrReload() {
    for (auto* page : placed_)
        if (page && page->header())
            page->header()->updateStopOrReload();
    setupHeader_->updateStopOrReload();
}

void SidebarView::showChangedMedia(const ItemChanges& changes) {
    const auto& pageState = model_.pageState();
    for (const auto& change : changes) {
        if (change.kind == ItemChange::Kind::moved ||
            (change.kind == ItemChange::Kind::changed && !(change.fields & fieldBit(PageField::media))))
            continue;
        const auto media = pageState.media(change.id);
        forEachPageShowing(change.id, [&](SpacePageView& page) { page.showMedia(change.id, media); });
    }
}

void SidebarView::forEachPageShowing(const Uuid& tabID, const std::function<void(SpacePageView&)>& apply) {
    const auto* tab = builtTab(tabID);
    if (!tab)
        return;
    // The Space's kept page, and its second one while a swipe shows it twice.
    for (auto* pages : {&pages_, &secondPages_})
        if (auto page = pages->find(tab->spaceID); page != pages->end())
            apply(*page->second);
}

bool SidebarView::showsSpaceSwitcher() const {
    auto step = model_.onboarding().initialOnboardingStep();
    return !step || *step == InitialOnboardingStep::tour;
}

bool SidebarView::hidesNavigationControlsForAddressPalette() const {
    return SidebarHeaderView::hidesNavigationControlsForAddressPalette(model_.onboarding(), palette_);
}

std::optional<Uuid> SidebarView::displayedActiveTabID(const Uuid& spaceID) const {
    return SidebarAddress::displayedActiveTabID(spaceID, store_.activeSpaceID(), store_.activeTabID(),
                                                store_.tabs());
}

SpacePageView::Facts SidebarView::pageFacts(const Uuid& spaceID) const {
    SpacePageView::Facts facts;
    if (spaceID == store_.activeSpaceID()) {
        facts.splitTabIDs = store_.splitGroupTabIDs();
        for (const auto& tab : store_.activeSplitGroupTabs())
            facts.splitChipIDs.push_back(tab.id);
        if (facts.splitChipIDs.size() >= 2 && !palette_.isNewTabPaletteActive())
            facts.activeChipID = store_.activeTabID();
    }
    facts.draggedTabID = tabDrag_.draggedTabID();
    facts.settlingTabID = tabDrag_.settlingDroppedTabID();
    facts.settlingSource = tabDrag_.settlingDroppedTabSource();
    return facts;
}

SpacePageView* SidebarView::pageFor(int slot, std::vector<SpacePageView*>& retired) {
    if (!wantsPage(slot))
        return nullptr;
    auto id = swipe_.spaceID(slot);
    if (!placedSpaceIDs_.insert(*id).second) {
        auto* second = makePage(slot, *id, pageFacts(*id));
        secondPages_[*id] = second;
        showPage(*second, slot);
        return second;
    }
    auto facts = pageFacts(*id);
    // A page made anew keeps the place its list was scrolled to, also when
    // the last build has not been laid out yet to go back there.
    double keptOffset = 0;
    std::optional<Uuid> focusedRow;
    if (auto found = pages_.find(*id); found != pages_.end()) {
        auto* kept = found->second;
        if (!kept->isStale() && kept->facts() == facts) {
            showPage(*kept, slot);
            if (slot == 0 && kept != scrolledPage_) {
                if (scrolledPage_)
                    scrolledPage_->stopWatchingScroll();
                scrolledPage_ = kept;
                kept->watchScroll(0);
            }
            return kept;
        }
        keptOffset = kept->scrollOffset();
        focusedRow = kept->focusedRowID();
        forget(*kept);
        retired.push_back(kept);
        pages_.erase(found);
    }
    auto* page = makePage(slot, *id, std::move(facts));
    pages_[*id] = page;
    showPage(*page, slot);
    // A row opened, closed or pinned from the keyboard keeps it.
    if (focusedRow)
        page->focusRow(*focusedRow);
    if (slot == 0) {
        if (scrolledPage_)
            scrolledPage_->stopWatchingScroll();
        scrolledPage_ = page;
        page->watchScroll(keptOffset);
    }
    return page;
}

int SidebarView::rowsToMakeNow(int slot) const {
    const bool laidOut = pager_->get_height() > 0;
    const double screen = laidOut ? pager_->get_height() : 1200;
    return int((slot == 0 && laidOut ? 1.5 : 1) * screen / std::max(state_.rowHeight, 1)) + 1;
}

SpacePageView* SidebarView::makePage(int slot, const Uuid& spaceID, SpacePageView::Facts facts,
                                     std::optional<int> rows) {
    // Rows for the first screen and half the next at once (a Space's first
    // visit waits for each row made); a neighbour shown during a swipe shows
    // its top only. The shown page makes the others as they come near.
    // Before the sidebar is first laid out only the rows of one screen are
    // made, so the window's first frame waits for no row out of sight.
    auto owned = std::make_unique<SpacePageView>(pageContext_, spaceID, std::move(facts),
                                                 rows.value_or(rowsToMakeNow(slot)));
    auto* page = owned.get();
    pager_->add(std::move(owned));
    return page;
}

void SidebarView::showPage(SpacePageView& page, int slot) {
    if (!page.header()) {
        auto* header = Gtk::make_managed<SidebarHeaderView>(headerContext());
        auto* pill = Gtk::make_managed<AddressPillView>(
            AddressPillView::Context{store_, popovers_, palette_, state_.isHoveringAddressPill},
            page.spaceID());
        page.setChrome(*header, *pill, *Gtk::make_managed<SidebarBannersView>(inputs_));
    }
    // While the composer is open its own header carries the window's buttons.
    const bool live = slot == 0 && !composer_;
    page.header()->show(live, swipe_.isSpaceSwipePrepared(), inputs_.isSidebarPinned,
                        live ? liveControls_ : SidebarHeaderView::LiveControls{}, controlsPicture_);
    if (slot == 0 && composer_)
        showSetupHeader();
    page.pill()->update();
    if (slot == 0)
        followSiteInfoPopover();
    page.banners()->update();

    const bool armed = palette_.isNewTabPaletteActive();
    page.show(slot, int(SidebarLayout::spaceSwipeBottomInset(showsSpaceSwitcher(), false)),
              int(std::lround(shownFavoritesInset_)),
              armed ? std::nullopt : displayedActiveTabID(page.spaceID()), armed);
    if (slot == 0 && commandBarTip_)
        commandBarTip_->attach(page.newTabButton());
}

bool SidebarView::wantsPage(int slot) const {
    if (!swipe_.spaceID(slot))
        return false;
    // Idle neighbours cost nothing.
    return slot == 0 || swipe_.isSpaceSwipePrepared() || swipe_.spaceSwipeSourceID();
}

void SidebarView::showPagesInPlace() {
    for (int slot = -1; slot <= 1; ++slot) {
        auto* page = placed_[std::size_t(slot + 1)];
        if (!page && !wantsPage(slot))
            continue;
        // A slot that shows another Space now, or a page that no longer
        // matches its Space, takes a rebuild.
        const auto second = secondPages_.find(page ? page->spaceID() : Uuid());
        const bool isSecond = second != secondPages_.end() && second->second == page;
        if (!page || !wantsPage(slot) || swipe_.spaceID(slot) != page->spaceID() || page->isStale() ||
            (!isSecond && page->facts() != pageFacts(page->spaceID()))) {
            rebuild();
            return;
        }
    }
    for (int slot : {0, -1, 1})
        if (auto* page = placed_[std::size_t(slot + 1)])
            showPage(*page, slot);
    setRevealProgress(revealProgress_);
}

// --- Space strip -------------------------------------------------------------------

void SidebarView::updateSpaceStrip() {
    stripHolder_->set_visible(showsSpaceSwitcher());
    if (!showsSpaceSwitcher()) {
        stripShown_.reset();
        return;
    }
    if (!strip_) {
        // One strip for the sidebar's life: its popovers and alert outlive redraws.
        strip_ = Gtk::make_managed<SpaceSwitcherView>(
            model_, [this](const Uuid& id) { swipe_.animateSpaceSelection(id); });
        strip_->set_hexpand(true);
        strip_->onSpaceButtonMade = [this](Gtk::Widget& button, const BrowserSpace& space) {
            attachSpaceButtonDropTarget(button, tabDrag_, space.id);
        };
        stripHolder_->append(*strip_);
    }
    // Past halfway the strip already shows where the switch leads.
    auto displayed = store_.activeSpaceID();
    const auto& transition = store_.chromeTransition();
    if (transition.fraction() > 0.5 && transition.destinationSpaceID()) {
        const auto& spaces = store_.spaces();
        if (std::any_of(spaces.begin(), spaces.end(),
                        [&](const BrowserSpace& s) { return s.id == *transition.destinationSpaceID(); }))
            displayed = *transition.destinationSpaceID();
    }
    std::vector<Uuid> ids;
    for (const auto& space : store_.spaces())
        ids.push_back(space.id);
    auto shown = std::pair{displayed, std::move(ids)};
    // A swipe's step that leaves the mark where it is changes nothing here.
    if (stripShown_ == shown)
        return;
    const bool sameSpaces = stripShown_ && stripShown_->second == shown.second;
    stripShown_ = std::move(shown);
    if (sameSpaces)
        strip_->showActive(displayed);
    else
        strip_->update(displayed);
}

void SidebarView::updateComposer() {
    const bool initialStep = model_.onboarding().isInitialSpaceSetupPresented();
    // The first Space's form is the onboarding screen's, not the hidden sidebar's.
    const bool presented =
        spaceSetup_.isSpaceSetupPresented() && !model_.onboarding().isInitialOnboardingBlockingBrowsing();
    std::optional<std::pair<int, std::optional<Uuid>>> key;
    if (presented) {
        auto mode = initialStep                    ? SpaceComposerMode::initial
                    : spaceSetup_.editingSpaceID() ? SpaceComposerMode::edit
                                                   : SpaceComposerMode::create;
        key = std::pair{int(mode), spaceSetup_.editingSpaceID()};
    }
    if (key != composerKey_) {
        composerKey_ = key;
        if (composer_) {
            composerHolder_->remove(*composer_);
            composer_ = nullptr;
            // The shown page's header takes the window's buttons back.
            schedule(shownPagesPart);
        }
        if (key) {
            composer_ = Gtk::make_managed<SpaceComposerView>(model_, SpaceComposerMode(key->first));
            composer_->set_vexpand(true);
            composerHolder_->append(*composer_);
        }
    }
    composerHolder_->set_visible(composer_ != nullptr);
    pager_->set_visible(composer_ == nullptr);
    if (composer_)
        showSetupHeader();
    favoritesHolder_->set_visible(!store_.isPrivate() && composer_ == nullptr);
}

void SidebarView::showSetupHeader() {
    setupHeader_->show(true, false, inputs_.isSidebarPinned, liveControls_, controlsPicture_);
}

SidebarHeaderView::Context SidebarView::headerContext() {
    return {store_, model_.pageState(), palette_, model_.onboarding(), [this] {
                if (inputs_.onToggleSidebar)
                    inputs_.onToggleSidebar();
            }};
}

// --- swiping -------------------------------------------------------------------------

void SidebarView::installSwipeTracking() {
    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto* raw = scroll.get();
    scroll->signal_scroll_begin().connect([this] { tracker_.scrollBegan(); });
    scroll->signal_scroll_end().connect([this] { tracker_.scrollEnded(); });
    scroll->signal_scroll().connect(
        [this, raw](double dx, double dy) {
            tracker_.setPageWidth(std::max(1, pager_->get_width()));
            auto state = raw->get_current_event_state();
            bool shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
            auto unit = raw->get_unit() == Gdk::ScrollUnit::WHEEL ? SpaceSwipeTracker::Unit::wheel
                                                                  : SpaceSwipeTracker::Unit::surface;
            double time = double(raw->get_current_event_time()) / 1000.0;
            return tracker_.scroll(dx, dy, unit, shift, time);
        },
        false);
    pager_->add_controller(scroll);
}

void SidebarView::animateSlide(int direction) {
    stopSlide();
    const double end = -direction;
    // Without a frame clock running no tick would come: finish at once.
    if (swipe_.reduceMotion || !pager_->get_mapped()) {
        pager_->setOffset(end);
        Glib::signal_idle().connect_once([this] { tracker_.finishSlide(); });
        return;
    }
    // A spring from where the pages stand, so a step can start mid-movement.
    const double start = pager_->offset();
    slideTick_.start(*pager_, [this, start, end, began = std::optional<gint64>()](
                                  const Glib::RefPtr<Gdk::FrameClock>& clock) mutable {
        const gint64 now = clock->get_frame_time();
        if (!began)
            began = now;
        const double t = double(now - *began) / 1e6;
        const SpringMotion spring;
        pager_->setOffset(start + (end - start) * spring.progress(t));
        if (!spring.isFinished(t))
            return true;
        tracker_.finishSlide();
        return false;
    });
}

double SidebarView::favoritesInset() const {
    return favoritesSectionHeight_ > 0 ? favoritesSectionHeight_ + 10 : 0;
}

void SidebarView::setFavoritesInset(double inset) {
    shownFavoritesInset_ = inset;
    for (auto* page : placed_)
        if (page)
            page->setContentTop(int(std::lround(inset)));
}

void SidebarView::easeFavoritesInset(double from, double to) {
    favoritesInsetTick_.stop();
    // Without a frame clock running no tick would come.
    if (!animationsEnabled() || !favoritesHolder_->get_mapped()) {
        shownFavoritesInset_ = to;
        return;
    }
    shownFavoritesInset_ = from;
    favoritesInsetTick_.start(*favoritesHolder_, [this, from, to, began = std::optional<gint64>()](
                                                     const Glib::RefPtr<Gdk::FrameClock>& clock) mutable {
        const gint64 now = clock->get_frame_time();
        if (!began)
            began = now;
        const double t = std::min(1.0, double(now - *began) / 180000.0);
        const double eased = 1 - (1 - t) * (1 - t);
        setFavoritesInset(from + (to - from) * eased);
        return t < 1;
    });
}

void SidebarView::stopSlide() {
    slideTick_.stop();
}

void SidebarView::endSwipeIfSpacesChanged() {
    std::vector<Uuid> ids;
    for (const auto& space : store_.spaces())
        ids.push_back(space.id);
    const bool changed =
        lastActiveSpaceID_ && (*lastActiveSpaceID_ != store_.activeSpaceID() || ids != lastSpaceIDs_);
    lastActiveSpaceID_ = store_.activeSpaceID();
    lastSpaceIDs_ = std::move(ids);
    if (!changed)
        return;
    // The running step stops where it is and reports nothing; the pages go back.
    stopSlide();
    pager_->setOffset(0);
    tracker_.setContentID(store_.activeSpaceID());
    auto callback = std::exchange(swipe_.onStateChanged, nullptr);
    swipe_.resetSpaceSwipeProgress();
    swipe_.onStateChanged = std::move(callback);
}

} // namespace orvane::views

#include "views/sidebar/SidebarView.h"

#include "views/sidebar/FavoritesSectionView.h"

#include "views/history/SiteInfoPopoverView.h"

#include "models/BrowserCommandTitles.h"
#include "models/BrowserDefaults.h"
#include "models/DeveloperModeConfiguration.h"
#include "models/DisplayTitle.h"
#include "models/SidebarAccessibilitySlug.h"
#include "models/SidebarAddress.h"
#include "models/SidebarLayout.h"
#include "models/SpringMotion.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/CommandPaletteModel.h"
#include "stores/FolderRenameModel.h"
#include "stores/SpaceSetupModel.h"
#include "stores/TabDragModel.h"
#include "stores/WindowPopoversModel.h"
#include "views/sidebar/SidebarDragDrop.h"
#include "views/sidebar/SidebarDropIndicators.h"
#include "views/sidebar/SidebarMarks.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/sidebar/SpacePager.h"
#include "views/sidebar/TabRowView.h"
#include "views/sidebar/WindowControlsView.h"
#include "views/spaces/SpaceComposerView.h"
#include "views/spaces/SpaceSwitcherView.h"
#include "views/ui/AppUpdateBanner.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/CssClass.h"
#include "views/ui/InitialTourPopover.h"
#include "views/ui/Motion.h"
#include "views/ui/ShortcutTooltipController.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/Tooltip.h"
#include "views/ui/WhatsNewBanner.h"

#include <gdkmm/display.h>
#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace orvane::views {

namespace {

constexpr int leadingInset = int(SidebarLayout::leadingInset);

Gtk::Button* iconButton(const std::string& symbol, const std::string& tooltip, std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("sidebar-icon-button");
    button->set_child(*Gtk::make_managed<SymbolImage>(symbol, 15));
    button->set_size_request(25, 25);
    setTooltip(*button, tooltip);
    button->signal_clicked().connect(std::move(action));
    return button;
}

// A header button: its tooltip names it with the command's current key caps.
Gtk::Button* headerButton(const std::string& symbol, const std::string& title,
                          const ShortcutDefinition& shortcut, const Preferences& preferences,
                          std::function<void()> action) {
    auto* button = iconButton(symbol, title, std::move(action));
    button->set_has_tooltip(false);
    shortcutTooltip(*button, title, shortcut, preferences);
    return button;
}

Gtk::Label* label(const std::string& text, std::initializer_list<const char*> classes = {}) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->set_xalign(0);
    l->set_ellipsize(Pango::EllipsizeMode::END);
    l->set_single_line_mode(true);
    for (const char* c : classes)
        l->add_css_class(c);
    return l;
}

Gtk::Widget* spaceIcon(const BrowserSpace& space, int size) {
    if (space.symbolName.rfind("emoji:", 0) == 0) {
        auto* emoji = Gtk::make_managed<Gtk::Label>(space.symbolName.substr(6));
        emoji->set_size_request(18, 18);
        return emoji;
    }
    return Gtk::make_managed<SymbolImage>(space.symbolName, size);
}

bool isBlank(const std::string& text) {
    return Glib::ustring(text).find_first_not_of(" \t\r\n") == Glib::ustring::npos;
}

// Runs `action` with the widget's pointer hover state.
void trackHover(Gtk::Widget& widget, std::function<void(bool)> action) {
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([action](double, double) { action(true); });
    motion->signal_leave().connect([action] { action(false); });
    widget.add_controller(motion);
}

} // namespace

SidebarView::SidebarView(BrowserWindowModel& model, Inputs inputs)
    : model_(model), store_(model.store()), popovers_(model.popovers()), renaming_(model.folderRename()),
      tabDrag_(model.tabDrag()), spaceSetup_(model.spaceSetup()), palette_(model.palette()),
      inputs_(std::move(inputs)), swipe_(model) {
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
    composerHolder_->set_margin_top(
        int(SidebarLayout::sidebarTopPadding + SidebarLayout::sidebarHeaderHeight));
    composerHolder_->set_margin_bottom(
        int(SidebarLayout::sidebarBottomPadding + SidebarLayout::spaceSwitcherHeight) + 10);
    composerHolder_->set_margin_start(leadingInset);
    composerHolder_->set_margin_end(leadingInset);
    composerHolder_->set_visible(false);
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
    // The active row, the address pill, the split group and the media marks.
    rebuildOn(store_.activeTabID.signalChanged());
    rebuildOn(store_.splitTabIDs.signalChanged());
    rebuildOn(store_.isSplitViewEnabled.signalChanged());
    watched_ += store_.mediaStates.signalChanged().connect([this] {
        ++mediaVersion_;
        schedule(pagesPart);
    });
    rebuildOn(store_.initialOnboardingStep.signalChanged());
    watched_ += store_.canGoBack.signalChanged().connect([this] { updateNavigationButtons(); });
    watched_ += store_.canGoForward.signalChanged().connect([this] { updateNavigationButtons(); });
    watched_ += renaming_.editingFolderID.signalChanged().connect([this] { editingFolderChanged(); });
    // The armed new-tab button and the navigation hidden for the address palette.
    rebuildOn(palette_.isCommandPalettePresented.signalChanged());
    rebuildOn(palette_.commandPaletteOpensNewTab.signalChanged());
    rebuildOn(palette_.commandPaletteWasOpenedFromSidebarAddress.signalChanged());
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
    // anywhere redraws the pill.
    watched_ += store_.preferences().signalChanged().connect([this](const std::string& key) {
        if (key == DeveloperModeConfiguration::preferenceKey)
            schedule(pagesPart);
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
    if (siteInfoButton_ && siteInfoButton_->get_mapped()) {
        double x = 0, y = 0;
        siteInfoButton_->translate_coordinates(*this, 0, 0, x, y);
        siteInfo_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y),
                                                  siteInfoButton_->get_width(),
                                                  siteInfoButton_->get_height()));
    }
    siteInfo_->signal_closed().connect([this, alive] {
        if (alive.isAlive() && popovers_.isSiteInfoPopoverPresented())
            popovers_.setSiteInfoPopoverPresented(false);
    });
    siteInfo_->popup();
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
    commandBarTip_.reset();
    watched_.release();
    lifetime_.end();
    if (siteInfo_)
        takeDownPopover(*siteInfo_);
    for (auto& closing : closingSiteInfo_)
        closing->unparent();
    rebuildIdle_.disconnect();
    heldRebuild_.disconnect();
    makeRowsSoon_.disconnect();
    for (auto& connection : scrollerConnections_)
        connection.disconnect();
}

void SidebarView::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    schedule(pagesPart);
}

void SidebarView::setSidebarPinned(bool pinned) {
    if (inputs_.isSidebarPinned == pinned)
        return;
    inputs_.isSidebarPinned = pinned;
    schedule(pagesPart);
}

void SidebarView::setRevealProgress(double progress) {
    revealProgress_ = progress;
    for (auto* controls : liveControls_)
        if (controls)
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
    for (auto* pages : {&pages_, &secondPages_})
        for (auto& [id, kept] : *pages)
            if (kept.chrome)
                for (const auto& refresh : kept.feedbackRefreshers)
                    refresh();
    favorites_->refreshDropFeedback();
}

void SidebarView::catchUp() {
    rebuildIdle_.disconnect();
    const unsigned parts = std::exchange(pending_, 0u);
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
    if (parts & pagesPart) {
        rebuild();
        return;
    }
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

void SidebarView::rebuild() {
    heldRebuild_.disconnect();
    builtTabs_ = store_.tabs();
    builtTabIndex_.clear();
    navigationButtons_.clear();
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

    liveControls_ = {};
    liveStopOrReload_ = nullptr;
    pageContents_.clear();
    rowFacts_.reset();
    // A rename under way keeps its draft and, when it has the focus, the
    // focus and the cursor: the new field takes them over at once.
    std::optional<int> renameCursor;
    if (renameField_ && hasFocusWithin(*renameField_))
        renameCursor = renameField_->get_position();
    if (renaming_.editingFolderID() != builtEditingFolderID_)
        renameDraft_.reset();
    // The pages of Spaces gone go; the others wait hidden for their Space.
    std::vector<Gtk::Widget*> retired;
    std::unordered_set<Uuid> spaceIDs;
    for (const auto& space : store_.spaces())
        spaceIDs.insert(space.id);
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (spaceIDs.contains(it->first)) {
            ++it;
            continue;
        }
        if (livePage_ == &it->second)
            livePage_ = nullptr;
        retired.push_back(it->second.page);
        it = pages_.erase(it);
    }
    for (auto& [id, second] : secondPages_)
        retired.push_back(second.page);
    secondPages_.clear();
    placedSpaceIDs_.clear();
    // The shown Space first: its kept page is the one it scrolls and follows.
    std::array<KeptPage*, 3> shown{};
    for (int slot : {0, -1, 1})
        shown[std::size_t(slot + 1)] = pageFor(slot, retired);
    for (int slot = -1; slot <= 1; ++slot)
        pager_->place(slot, shown[std::size_t(slot + 1)] ? shown[std::size_t(slot + 1)]->page : nullptr);
    livePage_ = shown[1];
    // A hidden page drops its chrome: it is made anew when the page is shown.
    for (auto& [id, kept] : pages_) {
        if (std::find(shown.begin(), shown.end(), &kept) != shown.end() || !kept.chrome)
            continue;
        kept.page->remove(*kept.chrome);
        kept.chrome = nullptr;
        if (kept.banners)
            kept.page->remove(*std::exchange(kept.banners, nullptr));
    }
    for (auto* page : retired)
        pager_->remove(*page);
    builtEditingFolderID_ = renaming_.editingFolderID();
    if (renameCursor && renameField_) {
        renameField_->grab_focus_without_selecting();
        renameField_->set_position(*renameCursor);
    }
    setRevealProgress(revealProgress_);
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
    const auto& tabs = store_.tabs();
    for (const auto& change : changes) {
        bool known = false;
        if (auto at = built.find(change.id); at != built.end()) {
            markStale(builtTabs_[at->second].spaceID);
            known = true;
        }
        auto now =
            std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == change.id; });
        if (now != tabs.end()) {
            markStale(now->spaceID);
            known = true;
        }
        if (!known)
            markStale(std::nullopt);
    }
    schedule(pagesPart);
}

SidebarView::KeptPage* SidebarView::keptPage(const Uuid& spaceID) {
    auto found = pages_.find(spaceID);
    return found == pages_.end() ? nullptr : &found->second;
}

void SidebarView::markStale(const std::optional<Uuid>& spaceID) {
    if (!spaceID) {
        for (auto& [id, kept] : pages_)
            kept.stale = true;
    } else if (auto* kept = keptPage(*spaceID)) {
        kept->stale = true;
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
            for (auto& [id, kept] : pages_)
                if (!spaceID && kept.folders.contains(change.id))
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
            showFolderName(*folder, builtEditingFolderID_ == folder->id);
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
        auto* kept = keptPage(change.id);
        if (!kept)
            continue;
        if (change.fields & fieldBit(SpaceField::symbolName)) {
            kept->stale = true;
            schedule(pagesPart);
            continue;
        }
        if ((change.fields & fieldBit(SpaceField::name)) == 0)
            continue;
        auto space = std::find_if(spaces.begin(), spaces.end(),
                                  [&](const BrowserSpace& s) { return s.id == change.id; });
        // A label that comes or goes with a blank name is the page's to lay out.
        if (space == spaces.end() || kept->spaceNames.empty() || isBlank(space->name)) {
            kept->stale = true;
            schedule(pagesPart);
            continue;
        }
        for (auto* name : kept->spaceNames)
            name->set_text(space->name);
    }
}

void SidebarView::editingFolderChanged() {
    if (!renaming_.editingFolderID())
        renameFocusPending_ = false;
    schedule(renamePart);
}

void SidebarView::showEditingFolder() {
    const auto editing = renaming_.editingFolderID();
    if (editing == builtEditingFolderID_)
        return;
    renameDraft_.reset();
    const auto ended = std::exchange(builtEditingFolderID_, editing);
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
    auto* kept = keptPage(folder.spaceID);
    if (!kept)
        return;
    auto [first, last] = kept->folders.equal_range(folder.id);
    for (auto it = first; it != last; ++it) {
        auto& built = it->second;
        built.header->set_name("folder-row-" + sidebarAccessibilitySlug(folder.name));
        setAccessibleLabel(*built.header, folder.name);
        auto* field = dynamic_cast<Gtk::Entry*>(built.name);
        if (editing == (field != nullptr)) {
            // A field keeps what has been typed into it.
            if (!field)
                static_cast<Gtk::Label*>(built.name)->set_text(DisplayTitle::shown(folder.name));
            else if (!renameDraft_ || renameDraft_->first != folder.id)
                field->set_text(folder.name);
            continue;
        }
        Gtk::Widget* name = nullptr;
        if (editing)
            name = makeRenameField(folder, true);
        else
            name = label(DisplayTitle::shown(folder.name));
        built.header->insert_child_after(*name, *built.name);
        built.header->remove(*built.name);
        built.name = name;
    }
}

void SidebarView::updateNavigationButtons() {
    for (auto [back, forward] : navigationButtons_) {
        back->set_sensitive(store_.canGoBack());
        forward->set_sensitive(store_.canGoForward());
    }
}

const std::unordered_map<Uuid, std::size_t>& SidebarView::builtTabIndex() {
    if (builtTabIndex_.empty())
        for (std::size_t i = 0; i < builtTabs_.size(); ++i)
            builtTabIndex_.emplace(builtTabs_[i].id, i);
    return builtTabIndex_;
}

bool SidebarView::showChangedRows(const ItemChanges& changes) {
    // What a row shows of its own tab; a load's progress and the access mark
    // of a switch show nowhere in the sidebar; the address shows only in the
    // chrome above the rows and on a favorite's tile, which are made anew.
    // Anything beyond (place, section, a favorite's tile) takes a rebuild of
    // the tab's page.
    constexpr RecordFields rowLook =
        fieldMask({TabField::title, TabField::faviconSymbol, TabField::faviconData}) |
        fieldBit(LiveTabField::isLoading);
    constexpr RecordFields unshown =
        fieldMask({TabField::lastAccessedAt, TabField::hasBeenActivated, TabField::userOpenedFile}) |
        fieldBit(LiveTabField::loadingProgress);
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
            if (!shown || (!shown->rows.contains(tab.id) && !shown->unmadeRowIDs.contains(tab.id)))
                return false;
        }
    }
    bool favoriteChanged = false;
    for (std::size_t k = 0; k < edited.size(); ++k) {
        const auto& [builtAt, tab] = edited[k];
        const bool looks = (changes[k].fields & rowLook) != 0;
        builtTabs_[builtAt] = *tab;
        if (!looks)
            continue;
        if (auto* kept = keptPage(tab->spaceID))
            if (auto row = kept->rows.find(tab->id); row != kept->rows.end())
                row->second->showTab(*tab);
        favoriteChanged = favoriteChanged || tab->isFavorite;
    }
    // A favorite's tile follows its display values; its page's progress
    // leaves the tile (and a menu open on it) as it is.
    if (favoriteChanged && !store_.isPrivate())
        favorites_->update();
    updateStopOrReload();
    if (std::any_of(changes.begin(), changes.end(),
                    [&](const ItemChange& change) { return (change.fields & chromeOnly) != 0; }))
        schedule(pagesPart);
    return true;
}

void SidebarView::updateStopOrReload() {
    auto active = store_.activeTab();
    const bool loading = active && active->isLoading;
    if (!liveStopOrReload_ || loading == liveStopOrReloadLoads_)
        return;
    auto* navigation = static_cast<Gtk::Box*>(liveStopOrReload_->get_parent());
    auto* replacement = makeStopOrReload(loading);
    navigation->insert_child_after(*replacement, *liveStopOrReload_);
    navigation->remove(*liveStopOrReload_);
    liveStopOrReload_ = replacement;
    liveStopOrReloadLoads_ = loading;
}

bool SidebarView::showsSpaceSwitcher() const {
    auto step = store_.initialOnboardingStep();
    return !step || *step == InitialOnboardingStep::tour;
}

bool SidebarView::hidesNavigationControlsForAddressPalette() const {
    if (store_.initialOnboardingStep())
        return true;
    if (palette_.isCommandPalettePresented())
        return palette_.commandPaletteWasOpenedFromSidebarAddress();
    return false;
}

std::optional<Uuid> SidebarView::displayedActiveTabID(const Uuid& spaceID) const {
    return SidebarAddress::displayedActiveTabID(spaceID, store_.activeSpaceID(), store_.activeTabID(),
                                                store_.tabs());
}

// --- pages -------------------------------------------------------------------

SidebarView::PageFacts SidebarView::pageFacts(const Uuid& spaceID) const {
    PageFacts facts;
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
    facts.mediaVersion = mediaVersion_;
    return facts;
}

SidebarView::KeptPage* SidebarView::pageFor(int slot, std::vector<Gtk::Widget*>& retired) {
    auto id = swipe_.spaceID(slot);
    if (!id)
        return nullptr;
    if (slot != 0 && !swipe_.isSpaceSwipePrepared() && !swipe_.spaceSwipeSourceID())
        return nullptr; // idle neighbours cost nothing
    if (!placedSpaceIDs_.insert(*id).second) {
        auto& second = secondPages_[*id];
        buildPage(second, slot, *id);
        showPage(second, slot, *id);
        return &second;
    }
    auto facts = pageFacts(*id);
    // A page made anew keeps the place its list was scrolled to, also when
    // the last build has not been laid out yet to go back there.
    double keptOffset = 0;
    if (auto found = pages_.find(*id); found != pages_.end()) {
        auto& kept = found->second;
        if (!kept.stale && kept.facts == facts) {
            showPage(kept, slot, *id);
            if (slot == 0 && kept.scroller != liveScroller_)
                watchScroller(*kept.scroller, *kept.content, 0);
            return &kept;
        }
        if (kept.scroller == liveScroller_ && scrollOffsetToRestore_ > 0)
            keptOffset = scrollOffsetToRestore_;
        else if (kept.scroller)
            keptOffset = kept.scroller->get_vadjustment()->get_value();
        if (livePage_ == &kept)
            livePage_ = nullptr;
        retired.push_back(kept.page);
        pages_.erase(found);
    }
    auto& kept = pages_[*id];
    kept.facts = std::move(facts);
    buildPage(kept, slot, *id);
    showPage(kept, slot, *id);
    if (slot == 0)
        watchScroller(*kept.scroller, *kept.content, keptOffset);
    return &kept;
}

void SidebarView::buildPage(KeptPage& kept, int slot, const Uuid& spaceID) {
    auto owned =
        std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, int(SidebarLayout::sidebarVerticalSpacing));
    auto* page = owned.get();
    pager_->add(std::move(owned));
    kept.page = page;
    building_ = &kept;
    // Rows for the first screens at once; a neighbour shown during a swipe
    // shows its top only. The shown page makes the others as they come near.
    // Before the sidebar is first laid out only the rows of one screen are
    // made, so the window's first frame waits for no row out of sight.
    const bool laidOut = pager_->get_height() > 0;
    const double screen = laidOut ? pager_->get_height() : 1200;
    rowsToMakeNow_ = int((slot == 0 && laidOut ? 3 : 1) * screen / std::max(rowHeight_, 1)) + 1;
    page->set_margin_top(int(SidebarLayout::sidebarTopPadding));

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    content->set_margin_start(leadingInset);
    content->set_margin_end(leadingInset);
    kept.content = content;
    auto* block =
        Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, int(SidebarLayout::spaceLabelToPinnedGap));
    if (auto* spaceLabel = makeSpaceLabel(spaceID))
        block->append(*spaceLabel);
    if (auto* pinned = makePinnedAndFolders(spaceID))
        block->append(*pinned);
    content->append(*block);
    auto* tabs = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    kept.newTabArmed = palette_.isNewTabPaletteActive();
    kept.newTabButton = makeNewTabButton();
    tabs->append(*kept.newTabButton);
    tabs->append(*makeTabsSection(spaceID));
    content->append(*tabs);
    kept.activeRowID = kept.newTabArmed ? std::nullopt : displayedActiveTabID(spaceID);

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_name("sidebar-page-scroller");
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    scroller->set_propagate_natural_height(false);
    scroller->set_child(*content);
    page->append(*scroller);
    kept.scroller = scroller;
    building_ = nullptr;
}

void SidebarView::showPage(KeptPage& kept, int slot, const Uuid& spaceID) {
    auto* page = kept.page;
    gtk_accessible_update_state(GTK_ACCESSIBLE(page->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, slot != 0, -1);
    page->set_margin_bottom(int(SidebarLayout::spaceSwipeBottomInset(showsSpaceSwitcher(), false)));

    // Chrome: header and address pill travel with their page.
    if (kept.chrome)
        page->remove(*kept.chrome);
    auto* chrome =
        Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, int(SidebarLayout::sidebarVerticalSpacing));
    chrome->set_margin_start(leadingInset);
    chrome->set_margin_end(leadingInset);
    chrome->append(*makeHeader(slot == 0));
    chrome->append(*makeAddressPill(spaceID));
    page->prepend(*chrome);
    kept.chrome = chrome;
    if (kept.banners)
        page->remove(*std::exchange(kept.banners, nullptr));
    if (auto* banners = makeBanners()) {
        banners->set_margin_start(leadingInset);
        banners->set_margin_end(leadingInset);
        page->append(*banners);
        kept.banners = banners;
    }

    kept.content->set_margin_top(int(std::lround(shownFavoritesInset_)));
    pageContents_.push_back(kept.content);

    // The row drawn active and the armed new-tab button follow in place.
    const bool armed = palette_.isNewTabPaletteActive();
    const auto activeRowID = armed ? std::nullopt : displayedActiveTabID(spaceID);
    if (activeRowID != kept.activeRowID) {
        for (const auto& id : {kept.activeRowID, activeRowID})
            if (id)
                if (auto row = kept.rows.find(*id); row != kept.rows.end())
                    row->second->setActive(id == activeRowID);
        kept.activeRowID = activeRowID;
    }
    if (armed != kept.newTabArmed) {
        auto* button = makeNewTabButton();
        auto* holder = static_cast<Gtk::Box*>(kept.newTabButton->get_parent());
        holder->insert_child_after(*button, *kept.newTabButton);
        holder->remove(*kept.newTabButton);
        kept.newTabButton = button;
        kept.newTabArmed = armed;
    }
    if (slot == 0 && commandBarTip_)
        commandBarTip_->attach(*kept.newTabButton);
    for (const auto& refresh : kept.feedbackRefreshers)
        refresh();
}

Gtk::Widget* SidebarView::makeBanners() {
    if (!inputs_.availableUpdate && !inputs_.isWhatsNewVisible)
        return nullptr;
    auto* box =
        Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, int(SidebarLayout::sidebarVerticalSpacing));
    if (inputs_.availableUpdate) {
        AppUpdateBanner::AutomaticUpdatesBinding binding{
            inputs_.automaticUpdatesEnabled ? inputs_.automaticUpdatesEnabled : [] { return false; },
            inputs_.setAutomaticUpdatesEnabled ? inputs_.setAutomaticUpdatesEnabled : [](bool) {}};
        box->append(*Gtk::make_managed<AppUpdateBanner>(*inputs_.availableUpdate, inputs_.isInstallingUpdate,
                                                        binding, [this] {
                                                            if (inputs_.onUpdateBannerTapped)
                                                                inputs_.onUpdateBannerTapped();
                                                        }));
    }
    if (inputs_.isWhatsNewVisible)
        box->append(*Gtk::make_managed<WhatsNewBanner>(
            [this] {
                if (inputs_.onWhatsNewTapped)
                    inputs_.onWhatsNewTapped();
            },
            [this] {
                if (inputs_.onWhatsNewDismissed)
                    inputs_.onWhatsNewDismissed();
            }));
    return box;
}

// --- header --------------------------------------------------------------------

Gtk::Widget* SidebarView::makeHeader(bool showsWindowControls) {
    bool swiping = swipe_.isSpaceSwipePrepared();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_size_request(-1, int(SidebarLayout::sidebarHeaderHeight));
    row->set_name("sidebar-header");

    // One set of window buttons for each side the desktop's layout puts them on.
    auto makeControls = [&](int side) {
        auto* controls = Gtk::make_managed<WindowControlsView>(
            showsWindowControls, side == 0 ? Gtk::PackType::START : Gtk::PackType::END);
        if (showsWindowControls) {
            liveControls_[side] = controls;
            if (!swiping || !controlsPicture_[side])
                controlsPicture_[side] = controls->capturePicture();
        }
        controls->setSuppressed(swiping);
        if (swiping)
            controls->showPicture(controlsPicture_[side]);
        return controls;
    };
    row->append(*makeControls(0));

    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    spacer->set_size_request(8, -1);
    row->append(*spacer);

    auto* navigation = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* back = headerButton("arrow.left", tr("Back"), ShortcutDefinition::goBack, store_.preferences(),
                              [this] { store_.goBack(); });
    back->set_name("sidebar-back-button");
    back->set_sensitive(store_.canGoBack());
    auto* forward = headerButton("arrow.right", tr("Forward"), ShortcutDefinition::goForward,
                                 store_.preferences(), [this] { store_.goForward(); });
    forward->set_name("sidebar-forward-button");
    forward->set_sensitive(store_.canGoForward());
    navigation->append(*back);
    navigation->append(*forward);
    navigationButtons_.emplace_back(back, forward);
    auto active = store_.activeTab();
    const bool loading = active && active->isLoading;
    auto* stopOrReload = makeStopOrReload(loading);
    navigation->append(*stopOrReload);
    if (showsWindowControls) {
        liveStopOrReload_ = stopOrReload;
        liveStopOrReloadLoads_ = loading;
    }
    // Hidden controls keep their room so the toggle does not move.
    bool hides = hidesNavigationControlsForAddressPalette();
    navigation->set_opacity(hides ? 0 : 1);
    navigation->set_can_target(!hides);
    row->append(*navigation);

    auto* toggle =
        headerButton("sidebar.left", inputs_.isSidebarPinned ? tr("Hide Sidebar") : tr("Show Sidebar"),
                     ShortcutDefinition::toggleSidebar, store_.preferences(), [this] {
                         if (inputs_.onToggleSidebar)
                             inputs_.onToggleSidebar();
                     });
    toggle->set_name("sidebar-toggle-button");
    row->append(*toggle);
    row->append(*makeControls(1));
    return row;
}

Gtk::Button* SidebarView::makeStopOrReload(bool loading) {
    if (loading) {
        auto* stop = headerButton("xmark", tr("Stop"), ShortcutDefinition::stopLoading, store_.preferences(),
                                  [this] { store_.stopLoadingActiveTab(); });
        stop->set_name("sidebar-stop-button");
        return stop;
    }
    auto* reload = headerButton("arrow.clockwise", tr("Reload"), ShortcutDefinition::reloadTab,
                                store_.preferences(), [this] { store_.reloadActiveTab(); });
    reload->set_name("sidebar-reload-button");
    return reload;
}

// --- address pill ----------------------------------------------------------------

Gtk::Widget* SidebarView::makeAddressPill(const Uuid& spaceID) {
    auto tabID = displayedActiveTabID(spaceID);
    auto url = SidebarAddress::displayedURL(tabID, store_.tabs());
    auto overrides = store_.preferences().string(DeveloperModeConfiguration::preferenceKey).value_or("");
    bool developer = url && DeveloperModeConfiguration::isEnabled(*url, overrides);

    auto* pill = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    pill->add_css_class("sidebar-address-pill");
    pill->set_name("sidebar-address-pill");
    pill->set_overflow(Gtk::Overflow::HIDDEN);
    if (isHoveringAddressPill_)
        pill->add_css_class("hovered");

    Gtk::Button* copy = nullptr;
    if (url) {
        std::optional<SiteSecuritySummary> security;
        if (tabID)
            security = store_.webCoordinator().siteSecuritySummary(*tabID);
        auto* info = Gtk::make_managed<Gtk::Button>();
        info->add_css_class("sidebar-plain-button");
        info->set_child(
            *Gtk::make_managed<SymbolImage>(SidebarAddress::siteInfoSymbol(*url, developer, security), 15));
        info->set_size_request(29, 40);
        info->set_margin_start(11);
        setTooltip(*info, tr("Site Info"));
        setAccessibleLabel(*info, tr("Site Info"));
        info->set_name("sidebar-site-info-button");
        info->signal_clicked().connect(
            [this] { popovers_.setSiteInfoPopoverPresented(!popovers_.isSiteInfoPopoverPresented()); });
        if (spaceID == store_.activeSpaceID()) {
            siteInfoButton_ = info;
            info->signal_destroy().connect([this, info] {
                if (siteInfoButton_ == info)
                    siteInfoButton_ = nullptr;
            });
        }
        pill->append(*info);
    }

    auto* address = Gtk::make_managed<Gtk::Button>();
    address->add_css_class("sidebar-plain-button");
    auto* addressLabel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    if (!url)
        addressLabel->append(*Gtk::make_managed<SymbolImage>("magnifyingglass", 15));
    auto* text = label(SidebarAddress::text(url, developer), {"address-text", "sidebar-secondary"});
    if (developer)
        text->add_css_class("developer");
    text->set_hexpand(true);
    addressLabel->append(*text);
    addressLabel->set_margin_start(url ? 10 : 11);
    addressLabel->set_margin_end(11);
    address->set_child(*addressLabel);
    address->set_hexpand(true);
    address->set_size_request(-1, 40);
    setTooltip(*address, developer ? tr("Developer Mode") : BrowserDefaults::addressPlaceholder());
    setAccessibleLabel(*address, tr("Address"));
    address->set_name("sidebar-address-button");
    address->signal_clicked().connect([this] { palette_.focusSidebarAddressBar(); });
    pill->append(*address);

    if (url) {
        copy = Gtk::make_managed<Gtk::Button>();
        copy->add_css_class("sidebar-plain-button");
        copy->set_child(*Gtk::make_managed<SymbolImage>("link", 13));
        copy->set_size_request(30, 40);
        copy->set_margin_end(3);
        setTooltip(*copy, tr("Copy URL"));
        setAccessibleLabel(*copy, tr("Copy URL"));
        copy->set_name("sidebar-copy-url-button");
        copy->set_opacity(isHoveringAddressPill_ ? 1 : 0.02);
        copy->signal_clicked().connect([this, u = *url] { store_.copyURL(u); });
        pill->append(*copy);

        // The Developer Mode switch of the host, on a secondary click.
        if (auto host = DeveloperModeConfiguration::displayHost(*url)) {
            auto secondary = Gtk::GestureClick::create();
            secondary->set_button(GDK_BUTTON_SECONDARY);
            secondary->signal_pressed().connect(
                [this, pill, u = *url, h = *host, developer](int, double x, double y) {
                    auto* popover = Gtk::make_managed<Gtk::Popover>();
                    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
                    auto* item = Gtk::make_managed<Gtk::CheckButton>(tr("Developer Mode"));
                    item->set_active(developer);
                    item->set_name("sidebar-developer-mode-item");
                    item->signal_toggled().connect([this, popover, u, developer] {
                        store_.setDeveloperMode(!developer, u);
                        popover->popdown();
                    });
                    box->append(*item);
                    auto* hostLine = Gtk::make_managed<Gtk::Label>(h);
                    hostLine->set_sensitive(false);
                    box->append(*hostLine);
                    popover->set_child(*box);
                    popUpPopover(*pill, *popover, Gdk::Rectangle(int(x), int(y), 1, 1));
                });
            pill->add_controller(secondary);
        }
    }
    trackHover(*pill, [this, pill, copy](bool inside) {
        isHoveringAddressPill_ = inside;
        setCssClass(*pill, "hovered", inside);
        if (copy)
            copy->set_opacity(inside ? 1 : 0.02);
    });
    return pill;
}

// --- Space label, pinned tabs and folders --------------------------------------

Gtk::Widget* SidebarView::makeSpaceLabel(const Uuid& spaceID) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->add_css_class("sidebar-space-label");
    row->add_css_class("sidebar-secondary");
    if (store_.isPrivate()) {
        row->add_css_class("private");
        row->append(*Gtk::make_managed<SymbolImage>("eye", 15));
        row->append(*label(tr("Private")));
        setAccessibleLabel(*row, tr("Private Browsing"));
        row->set_name("private-browsing-label");
        return row;
    }
    const auto& spaces = store_.spaces();
    auto it =
        std::find_if(spaces.begin(), spaces.end(), [&](const BrowserSpace& s) { return s.id == spaceID; });
    if (it == spaces.end() || isBlank(it->name))
        return nullptr;
    if (it->symbolName != "square.dashed")
        row->append(*spaceIcon(*it, 15));
    auto* name = label(it->name);
    name->set_hexpand(true);
    row->append(*name);
    building_->spaceNames.push_back(name);
    auto highlight = [this, row] {
        // A drag that ends anywhere leaves no highlight behind.
        if (!tabDrag_.draggedTabID())
            isSpaceDropTargeted_ = false;
        setCssClass(*row, "drop-target", isSpaceDropTargeted_);
    };
    highlight();
    building_->feedbackRefreshers.push_back(highlight);
    attachTabDropHandlers(*row, tabDrag_,
                          {
                              .hover =
                                  [this, highlight](double x, double y) {
                                      isSpaceDropTargeted_ = true;
                                      highlight();
                                      SidebarTabDropTarget::spaceLabel().hover(tabDrag_, x, y);
                                      return Gdk::DragAction::MOVE;
                                  },
                              .leave =
                                  [this, highlight] {
                                      isSpaceDropTargeted_ = false;
                                      highlight();
                                      tabDrag_.clearSidebarDropIndicator();
                                  },
                              .drop =
                                  [this](double x, double y) {
                                      isSpaceDropTargeted_ = false;
                                      return SidebarTabDropTarget::spaceLabel().drop(tabDrag_, x, y);
                                  },
                          });
    return row;
}

Gtk::Widget* SidebarView::makePinnedAndFolders(const Uuid& spaceID) {
    auto pinned = sidebarListedTabs(store_, SidebarTabDropPlacement::pinned(), spaceID);
    auto folders = store_.rootFolders(spaceID);
    // Nothing is added when a drag starts, so no row moves away from where
    // the pointer aims: without pinned tabs the Space label takes the drop.
    if (pinned.empty() && folders.empty())
        return nullptr;

    auto* section =
        Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, int(SidebarLayout::pinnedSectionSpacing));
    section->set_name("sidebar-pinned-section");
    attachTabDropTarget(*section, tabDrag_, [] { return SidebarTabDropTarget::section(true); });
    if (!pinned.empty()) {
        // The drop strip after the last pinned tab fills the gap that parts
        // them from what follows, drag or not, and shows its end line there.
        auto* pinnedPart = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        for (const auto& tab : pinned)
            rows->append(*makeRow(tab, spaceID, SidebarTabDropPlacement::pinned(),
                                  SidebarTabDropTarget::row(tab.id, spaceID, true)));
        pinnedPart->append(*rows);
        auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        strip->set_size_request(-1, int(SidebarLayout::pinnedSectionSpacing));
        strip->set_name("sidebar-pinned-drop-strip");
        auto* line = makeEndLine(SidebarTabDropPlacement::pinned());
        line->set_margin_top(0);
        line->set_margin_bottom(0);
        line->set_valign(Gtk::Align::CENTER);
        line->set_vexpand(true);
        strip->append(*line);
        attachTabDropTarget(*strip, tabDrag_, [] { return SidebarTabDropTarget::section(true); });
        pinnedPart->append(*strip);
        section->set_spacing(0);
        section->append(*pinnedPart);
    }
    if (!folders.empty()) {
        auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        for (const auto& folder : folders)
            list->append(*makeFolder(folder, 0, spaceID));
        section->append(*list);
    }
    auto* separator = Gtk::make_managed<Gtk::Box>();
    separator->add_css_class("sidebar-separator");
    if (!pinned.empty() && !folders.empty())
        separator->set_margin_top(int(SidebarLayout::pinnedSectionSpacing));
    section->append(*separator);
    return section;
}

Gtk::Widget* SidebarView::makeFolder(const BrowserFolder& folder, int nestingLevel, const Uuid& spaceID) {
    auto subfolders = store_.subfolders(folder.id);
    const auto placement = SidebarTabDropPlacement::folder(folder.id);
    auto tabs = sidebarListedTabs(store_, placement, spaceID);
    const bool hasContents = !subfolders.empty() || !tabs.empty();
    const bool isEditing = renaming_.editingFolderID() == folder.id;

    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->add_css_class("sidebar-row");
    header->set_name("folder-row-" + sidebarAccessibilitySlug(folder.name));
    header->set_size_request(-1, 32);
    header->set_margin_start(0);
    auto* icon = Gtk::make_managed<SidebarFolderIcon>();
    icon->set_margin_start(12 * nestingLevel);
    header->append(*icon);
    Gtk::Widget* name = nullptr;
    if (isEditing)
        name = makeRenameField(folder, builtEditingFolderID_ != folder.id || renameFocusPending_);
    else
        name = label(DisplayTitle::shown(folder.name));
    header->append(*name);
    building_->folders.emplace(folder.id, BuiltFolder{header, name});
    header->append(*Gtk::make_managed<SidebarDisclosureChevron>(folder.isExpanded, hasContents,
                                                                folder.isExpanded ? 0.82 : 0.48));
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    header->append(*spacer);
    setAccessibleLabel(*header, folder.name);
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this, id = folder.id](int, double, double) {
        if (renaming_.editingFolderID() != id)
            store_.toggleFolderExpanded(id);
    });
    header->add_controller(click);
    auto menu = Gtk::GestureClick::create();
    menu->set_button(GDK_BUTTON_SECONDARY);
    menu->signal_pressed().connect(
        [this, header, id = folder.id](int, double x, double y) { showFolderMenu(*header, id, x, y); });
    header->add_controller(menu);
    trackHover(*header, [header](bool inside) { setCssClass(*header, "hovered", inside); });
    attachTabDropTarget(*header, tabDrag_,
                        [id = folder.id] { return SidebarTabDropTarget::folderHeader(id); });
    box->append(*header);
    if (folder.isExpanded) {
        for (const auto& sub : subfolders)
            box->append(*makeFolder(sub, nestingLevel + 1, spaceID));
        for (const auto& tab : tabs) {
            auto* row = makeRow(tab, spaceID, placement, SidebarTabDropTarget::folderRow(folder.id, tab.id));
            row->set_margin_start(12 * (nestingLevel + 1));
            box->append(*row);
        }
        box->append(*makeEndLine(placement));
    }
    return box;
}

Gtk::Entry* SidebarView::makeRenameField(const BrowserFolder& folder, bool takesFocus) {
    const Uuid id = folder.id;
    auto* field = Gtk::make_managed<Gtk::Entry>();
    field->set_placeholder_text(tr("Folder Name"));
    // A redraw keeps what has been typed so far.
    field->set_text(renameDraft_ && renameDraft_->first == id ? renameDraft_->second : folder.name);
    field->set_name("folder-name-field");
    field->set_hexpand(true);
    field->signal_changed().connect([this, field, id] {
        renameDraft_ = std::pair{id, std::string(field->get_text())};
    });
    field->signal_activate().connect(
        [this, field, id] { renaming_.finishRenamingFolder(id, std::string(field->get_text())); });
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape)
                return false;
            renaming_.cancelRenamingFolder();
            return true;
        },
        false);
    field->add_controller(keys);
    // Focus given elsewhere ends the rename with the name as typed; a field
    // a redraw replaced, or a window that went to the back, ends nothing.
    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_leave().connect([this, field, id] {
        if (!field->get_root() || hasFocusWithin(*field) || renaming_.editingFolderID() != id)
            return;
        const std::string name = field->get_text();
        if (isBlank(name))
            renaming_.cancelRenamingFolder();
        else
            renaming_.finishRenamingFolder(id, name);
    });
    field->add_controller(focus);
    renameField_ = field;
    field->signal_destroy().connect([this, field] {
        if (renameField_ == field)
            renameField_ = nullptr;
    });
    // Only a rename that starts takes the focus, once the field is on screen;
    // a redraw while it is under way hands the focus on in place.
    if (takesFocus) {
        renameFocusPending_ = true;
        Glib::signal_idle().connect_once(sigc::track_obj(
            [this, field] {
                renameFocusPending_ = false;
                field->grab_focus();
            },
            *field));
    }
    return field;
}

bool SidebarView::hasFocusWithin(Gtk::Widget& widget) {
    auto* root = widget.get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    return focus && (focus == &widget || focus->is_ancestor(widget));
}

void SidebarView::showFolderMenu(Gtk::Widget& header, const Uuid& folderID, double x, double y) {
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto item = [&](const std::string& title, std::function<void()> action, bool destructive) {
        auto* button = Gtk::make_managed<Gtk::Button>(title);
        button->add_css_class("flat");
        if (destructive)
            button->add_css_class("destructive-action");
        button->signal_clicked().connect([popover, action] {
            popover->popdown();
            action();
        });
        list->append(*button);
    };
    item(
        tr("Rename Folder"), [this, folderID] { renaming_.beginRenamingFolder(folderID); }, false);
    item(
        tr("New Subfolder"), [this, folderID] { store_.createSubfolder(folderID); }, false);
    item(
        tr("Delete Folder"), [this, folderID] { store_.deleteFolder(folderID); }, true);
    popover->set_child(*list);
    popUpPopover(header, *popover, Gdk::Rectangle(int(x), int(y), 1, 1));
}

// --- tabs section ------------------------------------------------------------------

Gtk::Widget* SidebarView::makeRow(const BrowserTab& tab, const Uuid& spaceID,
                                  const SidebarTabDropPlacement& placement, SidebarTabDropTarget dropTarget) {
    if (rowsToMakeNow_ > 0) {
        --rowsToMakeNow_;
        return makeRowNow(*building_, tab, spaceID, placement, std::move(dropTarget));
    }
    auto* blank = Gtk::make_managed<Gtk::Box>();
    blank->set_size_request(-1, rowHeight_);
    building_->laterRows.push_back({blank, false, tab.id, spaceID, placement, std::move(dropTarget)});
    building_->unmadeRowIDs.insert(tab.id);
    return blank;
}

Gtk::Widget* SidebarView::makeRowNow(KeptPage& page, const BrowserTab& tab, const Uuid& spaceID,
                                     const SidebarTabDropPlacement& placement,
                                     SidebarTabDropTarget dropTarget) {
    // Worked out once for the page's rows, not for each: both look at every tab.
    if (!rowFacts_ || rowFacts_->spaceID != spaceID)
        rowFacts_ =
            RowFacts{spaceID, displayedActiveTabID(spaceID),
                     spaceID == store_.activeSpaceID() ? store_.splitGroupTabIDs() : std::vector<Uuid>{}};
    bool isActive = rowFacts_->shownTabID == tab.id && !palette_.isNewTabPaletteActive();
    const auto& splitIDs = rowFacts_->splitGroup;
    bool isSplit = std::find(splitIDs.begin(), splitIDs.end(), tab.id) != splitIDs.end();
    std::optional<TabMediaState> media;
    if (auto it = store_.mediaStates().find(tab.id); it != store_.mediaStates().end())
        media = it->second;
    auto id = tab.id;
    TabRowView::Actions actions{
        .onSelect = [this, id] { store_.switchTab(id, AccessTime::update); },
        .onClose = [this, id] { store_.closeTab(id); },
        .onDuplicate = [this, id] { store_.duplicateTab(id); },
        .onOpenInSplit = [this, id] { store_.openSplitView(id); },
        .onToggleFavorite = [this, id] { store_.toggleFavorite(id); },
        .onTogglePin = [this, id] { store_.togglePin(id); },
        .onToggleMute = [this, id] { store_.toggleMediaMute(id); },
    };
    auto* row = Gtk::make_managed<TabRowView>(tab, isActive, isSplit, media, std::move(actions));
    page.rows[id] = row;
    auto* holder = Gtk::make_managed<Gtk::Overlay>();
    holder->set_child(*row);
    holder->set_opacity(tabDrag_.shouldHideSidebarTab(id, placement) ? 0 : 1);
    setTabDragSource(*holder, id);
    auto* marks = Gtk::make_managed<SidebarDropMarks>([this, id, placement] {
        SidebarDropMarkFlags flags;
        auto live = tabDrag_.activeSidebarDropIndicator();
        if (live && live->placement == placement && live->targetTabID == id) {
            flags.top = live->edge == SidebarTabDropEdge::before;
            flags.split = live->edge == SidebarTabDropEdge::split;
            flags.bottom = live->edge == SidebarTabDropEdge::after;
        }
        return flags;
    });
    holder->add_overlay(*marks);
    page.feedbackRefreshers.push_back([marks] { marks->refresh(); });
    attachTabDropTarget(*holder, tabDrag_, [target = std::move(dropTarget)] { return target; });
    return holder;
}

void SidebarView::makeRowsNearView() {
    makeRowsSoon_.disconnect();
    if (!livePage_ || !liveScroller_ || !liveContent_ || livePage_->unmadeRowIDs.empty())
        return;
    auto& laterRows = livePage_->laterRows;
    // Blanks take a made row's height, once one has been laid out.
    for (const auto& [id, row] : livePage_->rows) {
        const int height = row->get_parent() ? row->get_parent()->get_height() : 0;
        if (height <= 0)
            continue;
        if (height != rowHeight_) {
            rowHeight_ = height;
            for (auto& later : laterRows)
                if (!later.made)
                    later.placed->set_size_request(-1, height);
            return; // laid out again first
        }
        break;
    }
    // Where each later row stands in the list, blank or made; nothing until laid out.
    auto topOf = [&](const LaterRow& later, double& y) {
        double x = 0;
        return later.placed->get_height() > 0 &&
               later.placed->translate_coordinates(*liveContent_, 0, 0, x, y);
    };
    auto adjustment = liveScroller_->get_vadjustment();
    const double page = std::max(adjustment->get_page_size(), 1.0);
    const double from = adjustment->get_value() - page, to = adjustment->get_value() + 3 * page;
    // The first later row below `from`: the list runs down in order.
    std::size_t low = 0, high = laterRows.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        double y = 0;
        if (!topOf(laterRows[middle], y))
            return;
        if (y + rowHeight_ < from)
            low = middle + 1;
        else
            high = middle;
    }
    const auto& builtIndex = builtTabIndex();
    for (auto i = low; i < laterRows.size(); ++i) {
        auto& later = laterRows[i];
        double y = 0;
        if (!topOf(later, y) || y > to)
            break;
        if (later.made)
            continue;
        auto found = builtIndex.find(later.tabID);
        auto* list = dynamic_cast<Gtk::Box*>(later.placed->get_parent());
        if (found == builtIndex.end() || !list)
            continue;
        auto* row = makeRowNow(*livePage_, builtTabs_[found->second], later.spaceID, later.placement,
                               later.dropTarget);
        row->set_margin_start(later.placed->get_margin_start());
        list->insert_child_after(*row, *later.placed);
        list->remove(*later.placed);
        later.placed = row;
        later.made = true;
        livePage_->unmadeRowIDs.erase(later.tabID);
    }
}

void SidebarView::watchScroller(Gtk::ScrolledWindow& scroller, Gtk::Widget& content, double keptOffset) {
    for (auto& connection : scrollerConnections_)
        connection.disconnect();
    scrollerConnections_.clear();
    liveScroller_ = &scroller;
    liveContent_ = &content;
    scrollOffsetToRestore_ = keptOffset;
    // Out of the scrolling and layout that moved the list: on the next turn,
    // ahead of the frame.
    auto soon = [this] {
        if (!makeRowsSoon_.connected())
            makeRowsSoon_ = Glib::signal_idle().connect(
                [this] {
                    restoreScrollOffset();
                    makeRowsNearView();
                    return false;
                },
                Glib::PRIORITY_HIGH_IDLE);
    };
    auto adjustment = scroller.get_vadjustment();
    scrollerConnections_.push_back(adjustment->signal_value_changed().connect(soon));
    scrollerConnections_.push_back(adjustment->signal_changed().connect(soon));
    // Disconnected with the others when this view goes first.
    scrollerConnections_.push_back(scroller.signal_destroy().connect([this] {
        for (auto& connection : scrollerConnections_)
            connection.disconnect();
        scrollerConnections_.clear();
        makeRowsSoon_.disconnect();
        liveScroller_ = nullptr;
        liveContent_ = nullptr;
    }));
    // A kept page shown again may stand where blanks are in view.
    soon();
}

void SidebarView::restoreScrollOffset() {
    if (scrollOffsetToRestore_ <= 0 || !liveScroller_)
        return;
    // Once the new list has been laid out; blanks hold the place of rows not made yet.
    auto adjustment = liveScroller_->get_vadjustment();
    const double reachable = adjustment->get_upper() - adjustment->get_page_size();
    if (reachable <= 0)
        return;
    adjustment->set_value(std::min(std::exchange(scrollOffsetToRestore_, 0), reachable));
}

Gtk::Widget* SidebarView::makeEndLine(const SidebarTabDropPlacement& placement) {
    auto* marks = Gtk::make_managed<SidebarDropMarks>([this, placement] {
        auto live = tabDrag_.activeSidebarDropIndicator();
        return SidebarDropMarkFlags{
            .line = live == SidebarTabDropIndicator{placement, std::nullopt, SidebarTabDropEdge::after}};
    });
    marks->set_size_request(-1, SidebarDropMarks::lineHeight);
    marks->set_margin_top(2);
    marks->set_margin_bottom(2);
    marks->set_margin_start(placement.folderID() ? 20 : 8);
    marks->set_margin_end(8);
    marks->set_visible(marks->flags().line);
    building_->feedbackRefreshers.push_back([marks] {
        marks->refresh();
        marks->set_visible(marks->flags().line);
    });
    return marks;
}

Gtk::Widget* SidebarView::makeNewTabButton() {
    bool armed = palette_.isNewTabPaletteActive();
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("sidebar-plain-button");
    button->set_name("sidebar-new-tab-button");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->add_css_class("sidebar-row");
    if (armed)
        row->add_css_class("armed");
    row->append(*Gtk::make_managed<SymbolImage>("plus", 15));
    auto* title = label(BrowserCommandTitles::newTab());
    if (!armed)
        title->add_css_class("sidebar-secondary");
    title->set_hexpand(true);
    row->append(*title);
    button->set_child(*row);
    button->signal_clicked().connect([this] { palette_.openNewTabCommandPalette(); });
    trackHover(*button, [this, row, armed](bool inside) {
        isHoveringNewTab_ = inside;
        // No hover look while armed or while a tab is dragged.
        setCssClass(*row, "hovered", inside && !armed && !tabDrag_.draggedTabID());
    });
    return button;
}

Gtk::Widget* SidebarView::makeTabsSection(const Uuid& spaceID) {
    std::vector<BrowserTab> split;
    if (spaceID == store_.activeSpaceID())
        split = store_.activeSplitGroupTabs();
    auto shown = sidebarListedTabs(store_, SidebarTabDropPlacement::regular(), spaceID);

    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    section->set_name("sidebar-tabs-section");
    attachTabDropTarget(*section, tabDrag_, [] { return SidebarTabDropTarget::section(false); });
    if (shown.empty() && split.empty() && !store_.isPrivate()) {
        section->append(*label(tr("No tabs"), {"sidebar-empty-text"}));
        section->append(*makeEndLine(SidebarTabDropPlacement::regular()));
        return section;
    }
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    if (split.size() >= 2)
        list->append(*makeSplitGroup(split));
    for (const auto& tab : shown)
        list->append(*makeRow(tab, spaceID, SidebarTabDropPlacement::regular(),
                              SidebarTabDropTarget::row(tab.id, spaceID, false)));
    section->append(*list);
    section->append(*makeEndLine(SidebarTabDropPlacement::regular()));
    return section;
}

// The split group once, as one chip per tab; the section's drop target
// takes drops over it.
Gtk::Widget* SidebarView::makeSplitGroup(const std::vector<BrowserTab>& split) {
    auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    group->set_name("sidebar-split-group");
    group->add_css_class("sidebar-split-group");
    std::vector<Gtk::Widget*> closeButtons;
    for (const auto& tab : split) {
        const Uuid id = tab.id;
        auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        chip->add_css_class("sidebar-split-chip");
        if (id == store_.activeTabID() && !palette_.isNewTabPaletteActive())
            chip->add_css_class("active");
        chip->set_hexpand(true);
        chip->set_name("split-chip-" + sidebarAccessibilitySlug(tab.title));
        setTooltip(*chip, DisplayTitle::shown(tab.title));
        setAccessibleLabel(*chip, tab.title);
        chip->set_opacity(tabDrag_.shouldHideSidebarTab(id, SidebarTabDropPlacement::regular()) ? 0 : 1);
        Gtk::Widget* favicon = nullptr;
        if (auto texture = faviconTexture(tab.faviconData)) {
            auto* image = Gtk::make_managed<Gtk::Image>(texture);
            image->set_pixel_size(16);
            favicon = image;
        } else {
            favicon = Gtk::make_managed<SymbolImage>(tab.faviconSymbol, 15);
        }
        favicon->set_size_request(16, 16);
        favicon->set_valign(Gtk::Align::CENTER);
        chip->append(*favicon);
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_hexpand(true);
        spacer->set_size_request(2, -1);
        chip->append(*spacer);
        auto* close = Gtk::make_managed<Gtk::Button>();
        close->add_css_class("sidebar-split-chip-close");
        close->set_child(*Gtk::make_managed<SymbolImage>("xmark", 10));
        close->set_size_request(16, 16);
        close->set_valign(Gtk::Align::CENTER);
        setTooltip(*close, tr("Close Tab"));
        close->signal_clicked().connect([this, id] { store_.closeTab(id); });
        closeButtons.push_back(close);
        chip->append(*close);
        auto click = Gtk::GestureClick::create();
        click->set_button(GDK_BUTTON_PRIMARY);
        click->signal_released().connect([this, id](int, double, double) {
            auto ids = store_.splitGroupTabIDs();
            if (std::find(ids.begin(), ids.end(), id) != ids.end())
                store_.focusSplitTab(id);
            else
                store_.switchTab(id, AccessTime::update);
        });
        chip->add_controller(click);
        auto menu = Gtk::GestureClick::create();
        menu->set_button(GDK_BUTTON_SECONDARY);
        menu->signal_pressed().connect([this, chip, menu, tab](int, double x, double y) {
            // The chip's own menu, not the group's.
            menu->set_state(Gtk::EventSequenceState::CLAIMED);
            popUpContextMenu(*chip, x, y,
                             {
                                 {tab.isFavorite ? tr("Remove from Favorites") : tr("Add to Favorites"),
                                  [this, id = tab.id] { store_.toggleFavorite(id); },
                                  {}},
                                 {tab.isPinned ? tr("Unpin Tab") : tr("Pin Tab"),
                                  [this, id = tab.id] { store_.togglePin(id); },
                                  {}},
                                 {BrowserCommandTitles::duplicateTab(),
                                  [this, id = tab.id] { store_.duplicateTab(id); },
                                  {}},
                                 {tr("Remove from Split View"),
                                  [this, id = tab.id] {
                                      store_.removeTabFromSplit(
                                          id, BrowserStore::RemovedTabFocus::keepFocusInGroup);
                                  },
                                  {}},
                                 {tr("Close Tab"), [this, id = tab.id] { store_.closeTab(id); }, {}},
                             },
                             "split-chip-menu");
        });
        chip->add_controller(menu);
        trackHover(*chip, [chip](bool inside) { setCssClass(*chip, "hovered", inside); });
        setTabDragSource(*chip, id);
        group->append(*chip);
    }
    // Every chip's close button shows while the pointer is over the group.
    auto showHover = [group, closeButtons](bool inside) {
        setCssClass(*group, "hovered", inside);
        for (auto* close : closeButtons) {
            close->set_opacity(inside ? 1 : 0);
            close->set_can_target(inside);
            close->set_visible(true);
            gtk_accessible_update_state(GTK_ACCESSIBLE(close->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, !inside,
                                        -1);
        }
    };
    showHover(isHoveringSplitGroup_);
    trackHover(*group, [this, showHover](bool inside) {
        isHoveringSplitGroup_ = inside;
        showHover(inside);
    });
    auto menu = Gtk::GestureClick::create();
    menu->set_button(GDK_BUTTON_SECONDARY);
    menu->signal_pressed().connect([this, group](int, double x, double y) {
        popUpContextMenu(
            *group, x, y,
            {
                {tr("Split Layout"),
                 {},
                 {
                     {BrowserCommandTitles::splitLayoutHorizontal(),
                      [this] { store_.setSplitLayout(SplitViewLayout::horizontal); },
                      {}},
                     {BrowserCommandTitles::splitLayoutVertical(),
                      [this] { store_.setSplitLayout(SplitViewLayout::vertical); },
                      {}},
                     {BrowserCommandTitles::splitLayoutGrid(),
                      [this] { store_.setSplitLayout(SplitViewLayout::grid); },
                      {}},
                 }},
                {BrowserCommandTitles::closeSplitView(), [this] { store_.closeSplitView(); }, {}},
            },
            "split-group-menu");
    });
    group->add_controller(menu);
    return group;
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
    const bool initialStep = store_.initialOnboardingStep() == InitialOnboardingStep::space;
    // The first Space's form is the onboarding screen's, not the hidden sidebar's.
    const bool presented =
        spaceSetup_.isSpaceSetupPresented() && !store_.isInitialOnboardingBlockingBrowsing();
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
        }
        if (key) {
            composer_ = Gtk::make_managed<SpaceComposerView>(model_, SpaceComposerMode(key->first));
            composer_->set_vexpand(true);
            composerHolder_->append(*composer_);
        }
    }
    composerHolder_->set_visible(composer_ != nullptr);
    pager_->set_visible(composer_ == nullptr);
    favoritesHolder_->set_visible(!store_.isPrivate() && composer_ == nullptr);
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
    for (auto* content : pageContents_)
        content->set_margin_top(int(std::lround(inset)));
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

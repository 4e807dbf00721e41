#include "views/sidebar/SidebarView.h"
#include "views/window/ContentView.h"

#include "models/DeveloperModeConfiguration.h"
#include "models/WebsiteAppearance.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "services/PersistenceService.h"
#include "stores/BrowserStore.h"
#include "stores/DownloadsStore.h"
#include "views/ui/CopiedURLToastView.h"
#include "views/ui/LinkHoverPreviewPill.h"
#include "views/window/ContentViewStyle.h"
#include "views/window/GtkWindowPlatform.h"
#include "views/window/WebViewContainer.h"
#include "web/WebViewCoordinator.h"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>
#include <gtkmm/windowcontrols.h>
#include <gtkmm/windowhandle.h>

#include <cmath>

namespace orvane {
namespace {

constexpr double sidebarRevealSeconds = 0.18;
constexpr const char* focusHistorySearchNotification = "Orvane.FocusHistorySearch";

bool animationsEnabled() {
    auto settings = Gtk::Settings::get_default();
    return !settings || settings->property_gtk_enable_animations().get_value();
}

// The key's name in shortcut texts: the unshifted key, upper-case letters.
std::string keyName(guint keyval, guint keycode) {
    switch (keyval) {
    case GDK_KEY_Left:
        return "Left";
    case GDK_KEY_Right:
        return "Right";
    case GDK_KEY_Up:
        return "Up";
    case GDK_KEY_Down:
        return "Down";
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
        return "Tab";
    default:
        break;
    }
    guint base = keyval;
    if (auto* display = gdk_display_get_default()) {
        guint unshifted = 0;
        if (gdk_display_translate_key(display, keycode, GdkModifierType(0), 0, &unshifted, nullptr, nullptr,
                                      nullptr))
            base = unshifted;
    }
    const gunichar character = gdk_keyval_to_unicode(gdk_keyval_to_upper(base));
    if (character == 0 || character == ' ')
        return {};
    return Glib::ustring(1, character).raw();
}

} // namespace

ContentView::ContentView(bool isPrivate) : isPrivate_(isPrivate) {
    ContentViewStyle::install();
    set_name(isPrivate ? "private-content-view" : "content-view");
    add_css_class("orvane-window-backdrop");
    if (isPrivate)
        add_css_class("orvane-private");

    coordinator_ = std::make_shared<WebViewCoordinator>(
        isPrivate ? WebViewCoordinator::Privacy::isPrivate : WebViewCoordinator::Privacy::normal);
    BrowserStore::Collaborators collaborators;
    collaborators.isPrivate = isPrivate;
    collaborators.persistenceService = PersistenceService::shared();
    collaborators.platform = std::make_shared<GtkWindowPlatform>(*this);
    collaborators.webCoordinator = coordinator_;
    collaborators.restoresWebViews = true;
    store_ = std::make_unique<BrowserStore>(std::move(collaborators));
    engineAccess_ = std::make_unique<BrowserStoreEngineAccess>(*store_);

    buildShortcuts();
    buildLayers();
    installControllers();

    storeObserver_ = store_->objectWillChange().connect([this] { scheduleRefresh(); });
    preferencesObserver_ = Preferences::standard().signalChanged().connect([this](const std::string& key) {
        if (key == websiteAppearancePreferenceKey)
            applyWebsiteAppearance();
        scheduleRefresh();
    });
    signal_map().connect([this] {
        applyWebsiteAppearance();
        watchWindowActivity();
    });
    if (!store_->downloadsStore().items().empty())
        firstDownloadID_ = store_->downloadsStore().items().front().id;
    refresh();
}

ContentView::~ContentView() {
    // Nothing scheduled by this view may run once it is gone.
    pendingRefresh_.disconnect();
    storeObserver_.disconnect();
    preferencesObserver_.disconnect();
    signOutTimer_.disconnect();
    windowActiveObserver_.disconnect();
    for (auto& connection : deferred_)
        connection.disconnect();
    if (sidebarTick_)
        remove_tick_callback(sidebarTick_);
    if (afterPaintHandler_ && frameClock_)
        g_signal_handler_disconnect(frameClock_->gobj(), afterPaintHandler_);
    windowWillClose();
}

Gtk::Widget& ContentView::makeTitlebar() {
    ContentViewStyle::install();
    auto* titlebar = Gtk::make_managed<Gtk::Box>();
    titlebar->add_css_class("orvane-titlebar");
    return *titlebar;
}

// --- layers ------------------------------------------------------------------

void ContentView::buildLayers() {
    container_ = Gtk::make_managed<WebViewContainer>(*store_, *coordinator_, *engineAccess_);
    contentStack_.set_name("content-stack");
    contentStack_.set_child(*container_);

    assistantPanel_.set_name("assistant-sidebar");
    assistantPanel_.add_css_class("orvane-assistant-panel");
    assistantPanel_.set_halign(Gtk::Align::END);
    assistantPanel_.set_valign(Gtk::Align::FILL);
    auto* assistantHeader = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* assistantTitle = Gtk::make_managed<Gtk::Label>("Kivo");
    assistantTitle->set_hexpand(true);
    assistantTitle->set_xalign(0);
    auto* assistantClose = Gtk::make_managed<Gtk::Button>();
    assistantClose->set_icon_name("window-close-symbolic");
    assistantClose->set_name("assistant-sidebar-close");
    assistantClose->signal_clicked().connect([this] { toggleAISidebar(); });
    assistantHeader->append(*assistantTitle);
    assistantHeader->append(*assistantClose);
    assistantPanel_.append(*assistantHeader);
    assistantPanel_.set_visible(false);
    contentStack_.add_overlay(assistantPanel_);

    historyView_.set_name("history-view");
    historyView_.add_css_class("orvane-surface");
    auto* historyTitle = Gtk::make_managed<Gtk::Label>(tr("History"));
    historyTitle->add_css_class("orvane-surface-caption");
    historyView_.append(*historyTitle);
    historyView_.set_visible(false);
    contentStack_.add_overlay(historyView_);
    // First-run onboarding covers the window; its steps replace the inside.
    onboarding_.set_name("initial-onboarding-canvas");
    onboarding_.add_css_class("orvane-window-backdrop");
    onboarding_.set_valign(Gtk::Align::FILL);
    onboarding_.set_halign(Gtk::Align::FILL);
    auto* onboardingTitle = Gtk::make_managed<Gtk::Label>(tr("Welcome to Orvane"));
    onboardingTitle->add_css_class("orvane-onboarding-title");
    onboardingTitle->set_vexpand(true);
    onboardingTitle->set_valign(Gtk::Align::END);
    auto* onboardingContinue = Gtk::make_managed<Gtk::Button>(tr("Start Browsing"));
    onboardingContinue->set_name("onboarding-start-browsing");
    onboardingContinue->set_halign(Gtk::Align::CENTER);
    onboardingContinue->set_vexpand(true);
    onboardingContinue->set_valign(Gtk::Align::START);
    onboardingContinue->signal_clicked().connect([this] { store_->passInitialOnboardingPlaceholder(); });
    onboarding_.append(*onboardingTitle);
    onboarding_.append(*onboardingContinue);
    onboarding_.set_visible(false);
    contentStack_.add_overlay(onboarding_);
    set_child(contentStack_);

    // Sidebar: the window's sidebar view in the sliding column.
    sidebar_.set_name("sidebar");
    sidebar_.add_css_class("orvane-sidebar");
    sidebar_.set_size_request(static_cast<int>(ContentViewState::sidebarWidth), -1);
    sidebar_.set_halign(Gtk::Align::START);
    sidebarView_ = Gtk::make_managed<views::SidebarView>(
        *store_, views::SidebarView::Inputs{.onToggleSidebar = [this] { toggleSidebar(); },
                                            .isSidebarPinned = state_.isSidebarVisible});
    sidebar_.append(*sidebarView_);
    add_overlay(sidebar_);

    // Hovered-link pill in the free area's bottom-leading corner; it never takes input.
    linkPill_ = Gtk::make_managed<views::LinkHoverPreviewPill>("");
    linkPill_->set_halign(Gtk::Align::START);
    linkPill_->set_valign(Gtk::Align::END);
    linkPill_->set_margin_bottom(10);
    linkPill_->set_can_target(false);
    linkPill_->set_visible(false);
    add_overlay(*linkPill_);

    tabSwitcher_.set_name("tab-switcher");
    tabSwitcher_.add_css_class("orvane-floating-card");
    tabSwitcher_.set_halign(Gtk::Align::CENTER);
    tabSwitcher_.set_valign(Gtk::Align::CENTER);
    tabSwitcher_.set_visible(false);
    add_overlay(tabSwitcher_);

    palette_.set_name("command-palette");
    palette_.add_css_class("orvane-floating-card");
    palette_.set_halign(Gtk::Align::CENTER);
    palette_.set_valign(Gtk::Align::START);
    palette_.set_margin_top(120);
    palette_.set_size_request(560, -1);
    palette_.append(*Gtk::make_managed<Gtk::Label>(tr("Search or enter URL")));
    palette_.set_visible(false);
    add_overlay(palette_);

    // Top-trailing notices: the sign-out card above the copied-URL toast.
    notices_.set_halign(Gtk::Align::END);
    notices_.set_valign(Gtk::Align::START);
    notices_.set_margin_top(8);
    notices_.set_margin_end(8);
    signOutCard_.set_name("sign-out-confirmation");
    signOutCard_.add_css_class("orvane-sign-out-card");
    signOutCard_.set_spacing(6);
    signOutCard_.append(*Gtk::make_managed<Gtk::Image>(Glib::ustring("object-select-symbolic")));
    signOutCard_.append(*Gtk::make_managed<Gtk::Label>(tr("Signed out")));
    signOutCard_.set_visible(false);
    notices_.append(signOutCard_);
    add_overlay(notices_);

    signal_get_child_position().connect(sigc::mem_fun(*this, &ContentView::positionLayer), false);
}

bool ContentView::positionLayer(Gtk::Widget* widget, Gdk::Rectangle& allocation) {
    if (widget != &sidebar_)
        return false;
    // The reveal effect: fully in place at progress 1, out of sight at 0.
    const double hiddenOffset = -ContentViewState::sidebarTotalWidth;
    allocation.set_x(static_cast<int>(std::round(hiddenOffset * (1 - sidebarProgress_))));
    allocation.set_y(0);
    allocation.set_width(static_cast<int>(ContentViewState::sidebarTotalWidth));
    allocation.set_height(get_height());
    return true;
}

void ContentView::animateSidebarTo(double progress) {
    if (progress == sidebarAnimationTarget_ && (sidebarTick_ || progress == sidebarProgress_))
        return;
    sidebarAnimationTarget_ = progress;
    if (!animationsEnabled() || !get_mapped()) {
        sidebarProgress_ = progress;
        sidebarView_->setRevealProgress(progress);
        queue_allocate();
        return;
    }
    sidebarAnimationFrom_ = sidebarProgress_;
    sidebarAnimationStart_ = 0;
    if (sidebarTick_)
        return;
    sidebarTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        if (sidebarAnimationStart_ == 0)
            sidebarAnimationStart_ = now;
        const double t = std::min(1.0, (now - sidebarAnimationStart_) / (sidebarRevealSeconds * 1e6));
        const double eased = 1 - (1 - t) * (1 - t);
        sidebarProgress_ = sidebarAnimationFrom_ + (sidebarAnimationTarget_ - sidebarAnimationFrom_) * eased;
        sidebarView_->setRevealProgress(sidebarProgress_);
        queue_allocate();
        if (t >= 1) {
            sidebarTick_ = 0;
            return false;
        }
        return true;
    });
}

// --- refresh -------------------------------------------------------------------

void ContentView::scheduleRefresh() {
    if (pendingRefresh_.connected())
        return;
    // The store announces before it changes; read it once the change is done.
    pendingRefresh_ = Glib::signal_idle().connect([this] {
        refresh();
        return false;
    });
}

void ContentView::refresh() {
    pendingRefresh_.disconnect();
    downloadsMayHaveChanged();
    const bool onboarding = store_->isInitialOnboardingBlockingBrowsing();
    onboarding_.set_visible(onboarding);
    container_->set_visible(!onboarding);
    sidebar_.set_visible(!onboarding);

    const double docked = state_.dockedSidebarInset();
    container_->set_visible(!onboarding && !state_.isHistoryPresented);
    historyView_.set_visible(!onboarding && state_.isHistoryPresented);
    historyView_.set_margin_start(static_cast<int>(docked) + 8);
    historyView_.set_margin_end(8);
    historyView_.set_margin_top(8);
    historyView_.set_margin_bottom(8);
    // The page sits beside the docked sidebar: the surface starts after its strip.
    container_->set_margin_start(static_cast<int>(docked));
    container_->set_margin_end(
        state_.isAISidebarReservingWebLayout ? static_cast<int>(state_.reservedAISidebarInset) : 0);
    container_->update({0, 0}, state_.isAISidebarMounted, state_.aiSidebarSlideMaskInset);
    refreshAssistantPanel();
    refreshSidebar();
    animateSidebarTo(state_.isPresented() ? 1 : 0);
    if (state_.isOverlaying())
        sidebar_.add_css_class("orvane-sidebar-overlaying");
    else
        sidebar_.remove_css_class("orvane-sidebar-overlaying");

    const auto& href = store_->hoveredLinkHref();
    const bool showsPill = href && !onboarding && !state_.isHistoryPresented;
    if (showsPill) {
        linkPill_->setURLString(*href);
        linkPill_->set_margin_start(static_cast<int>(docked) + 10);
        linkPill_->set_margin_end(static_cast<int>(state_.assistantInset()) + 10);
    }
    linkPill_->set_visible(showsPill);
    palette_.set_visible(store_->isCommandPalettePresented());
    tabSwitcher_.set_visible(store_->isTabSwitcherPresented());
    refreshNotices();
    stateChanged_.emit();
}

void ContentView::refreshAssistantPanel() {
    const bool shown = state_.isAISidebarMounted && !state_.isHistoryPresented &&
                       !store_->isInitialOnboardingBlockingBrowsing();
    assistantPanel_.set_visible(shown);
    assistantPanel_.set_size_request(static_cast<int>(state_.assistantWidth()), -1);
    assistantPanel_.set_can_target(state_.isAISidebarVisible);
}

void ContentView::refreshSidebar() {
    sidebarView_->setSidebarPinned(state_.isSidebarVisible);
}

void ContentView::refreshNotices() {
    signOutCard_.set_visible(state_.isSignOutConfirmationPresented);
    const auto& toast = store_->copiedURLToast();
    if (toastView_ && (!toast || toastView_->toast().id != toast->id)) {
        notices_.remove(*toastView_);
        toastView_ = nullptr;
    }
    if (toast && !toastView_) {
        toastView_ = Gtk::make_managed<views::CopiedURLToastView>(
            *toast, [this](bool sharing) { store_->setCopiedURLToastSharing(sharing); });
        auto hover = Gtk::EventControllerMotion::create();
        hover->signal_enter().connect([this](double, double) { store_->setCopiedURLToastHovered(true); });
        hover->signal_leave().connect([this] { store_->setCopiedURLToastHovered(false); });
        toastView_->add_controller(hover);
        notices_.append(*toastView_);
    }
}

// --- window actions -------------------------------------------------------------

void ContentView::openNewTabFlow() {
    state_.isHistoryPresented = false;
    store_->openNewTabCommandPalette();
    scheduleRefresh();
}

void ContentView::closeTabOrWindow() {
    switch (ContentViewState::closeTabOrWindow(state_.isHistoryPresented,
                                               store_->visibleTabs(store_->activeSpaceID()).size())) {
    case TabCloseOutcome::hideHistory:
        state_.isHistoryPresented = false;
        scheduleRefresh();
        break;
    case TabCloseOutcome::closeTab:
        store_->closeCurrentTab();
        break;
    case TabCloseOutcome::closeWindow:
        closeWindow();
        break;
    }
}

void ContentView::closeWindow() {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
        window->close();
}

void ContentView::toggleSidebar() {
    state_.toggle();
    scheduleRefresh();
}

void ContentView::showFind() {
    if (state_.isHistoryPresented) {
        NotificationCenter::defaultCenter().post(focusHistorySearchNotification);
        return;
    }
    store_->showFindBar();
}

void ContentView::showHistory() {
    if (state_.isHistoryPresented) {
        state_.isHistoryPresented = false;
    } else {
        closeAISidebar();
        state_.isHistoryPresented = true;
    }
    scheduleRefresh();
}

void ContentView::showDownloads() {
    toggleSidebarPopover(&BrowserStore::isDownloadsPopoverPresented);
}

void ContentView::showSiteInfo() {
    toggleSidebarPopover(&BrowserStore::isSiteInfoPopoverPresented);
}

void ContentView::toggleSidebarPopover(Published<bool> BrowserStore::*popover) {
    auto& presented = (*store_).*popover;
    if (presented()) {
        presented.set(false);
        return;
    }
    if (state_.isSidebarVisible) {
        presented.set(true);
        return;
    }
    toggleSidebar();
    // The popover needs its anchor laid out first.
    std::weak_ptr<void> storeAlive = store_->lifetimeToken();
    afterNextPaint(0.25, [this, storeAlive, popover] {
        if (!storeAlive.expired())
            ((*store_).*popover).set(true);
    });
}

void ContentView::showQuickTour() {
    state_.dockSidebar();
    closeAISidebar();
    scheduleRefresh();
}

void ContentView::openAISidebar() {
    state_.openAISidebar();
    scheduleRefresh();
}

void ContentView::closeAISidebar() {
    const auto generation = state_.closeAISidebar();
    if (!generation)
        return;
    scheduleRefresh();
    // The panel stays over the page until the page has painted at full width;
    // the step waits for this frame first, then for the page.
    std::weak_ptr<int> alive = lifetime_;
    afterNextPaint(0.25, [this, alive, g = *generation] {
        if (state_.aiSidebarTransitionGeneration != g)
            return;
        store_->waitForWebContentPaint(BrowserStore::WebContentPaintEdge::trailing, Seconds{0.25},
                                       [this, alive, g] {
                                           if (alive.expired())
                                               return;
                                           state_.finishAISidebarClose(g);
                                           scheduleRefresh();
                                       });
    });
}

void ContentView::toggleAISidebar() {
    if (state_.isAISidebarVisible)
        closeAISidebar();
    else
        openAISidebar();
}

void ContentView::setAISidebarWidth(double width) {
    state_.aiSidebarWidth = width;
    scheduleRefresh();
}

void ContentView::afterNextPaint(double timeoutSeconds, std::function<void()> step) {
    auto shared = std::make_shared<std::function<void()>>(std::move(step));
    auto once = [shared] {
        if (*shared) {
            auto run = std::move(*shared);
            *shared = nullptr;
            run();
        }
    };
    // Both waits belong to this view and are disconnected with it.
    if (auto clock = get_frame_clock()) {
        auto paint = std::make_shared<sigc::connection>();
        sigc::slot<void()> slot = [once, paint] {
            paint->disconnect();
            once();
        };
        *paint = afterPaint_.connect(slot);
        deferred_.push_back(*paint);
        if (!afterPaintHandler_) {
            frameClock_ = clock;
            afterPaintHandler_ = g_signal_connect_swapped(
                clock->gobj(), "after-paint", G_CALLBACK(+[](gpointer self) {
                    static_cast<ContentView*>(self)->afterPaint_.emit();
                }),
                this);
        }
        clock->request_phase(Gdk::FrameClock::Phase::PAINT);
    }
    deferred_.push_back(Glib::signal_timeout().connect(
        [once] {
            once();
            return false;
        },
        static_cast<unsigned>(timeoutSeconds * 1000)));
}

void ContentView::runSoon(std::function<void()> step) {
    deferred_.push_back(Glib::signal_idle().connect([step] {
        step();
        return false;
    }));
}

void ContentView::signOutGenerationChanged(int generation) {
    signOutGeneration_ = generation;
    if (generation < 1)
        return;
    state_.isSignOutConfirmationPresented = true;
    scheduleRefresh();
    signOutTimer_.disconnect();
    signOutTimer_ = Glib::signal_timeout().connect(
        [this, generation] {
            if (signOutGeneration_ == generation) {
                state_.isSignOutConfirmationPresented = false;
                scheduleRefresh();
            }
            return false;
        },
        2000);
}

void ContentView::watchWindowActivity() {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window || windowActiveObserver_.connected())
        return;
    // Leaving the active phase saves the session at once.
    windowActiveObserver_ = window->property_is_active().signal_changed().connect([this, window] {
        if (!window->is_active())
            store_->flushSession();
    });
}

void ContentView::downloadsMayHaveChanged() {
    const auto& items = store_->downloadsStore().items();
    std::optional<Uuid> first;
    if (!items.empty())
        first = items.front().id;
    if (first == firstDownloadID_)
        return;
    firstDownloadID_ = first;
    // Every window watches the shared list; only the key window answers.
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (first && window && window->is_active() && !store_->isDownloadsPopoverPresented())
        showDownloads();
}

void ContentView::openURL(const Url& url) { store_->openExternalURL(url); }

void ContentView::applyWebsiteAppearance() {
    const auto appearance =
        websiteAppearanceFromStoredValue(Preferences::standard().string(websiteAppearancePreferenceKey));
    auto settings = Gtk::Settings::get_default();
    const bool systemDark = settings && settings->property_gtk_application_prefer_dark_theme().get_value();
    coordinator_->updateWebsiteAppearance(appearance, systemDark);
}

void ContentView::windowWillClose() {
    if (hasClosed_)
        return;
    hasClosed_ = true;
    store_->flushSession();
    if (isPrivate_)
        coordinator_->purgeAllWebContent();
}

// --- command bridge --------------------------------------------------------------

std::function<void()> ContentView::guarded(std::function<void()> step) {
    std::weak_ptr<int> alive = lifetime_;
    return [alive, step = std::move(step)] {
        if (!alive.expired())
            step();
    };
}

void ContentView::presentClearBrowsingData() {
    // The prompt belongs to History and privacy; private windows never offer it.
    if (store_->isPrivate())
        return;
}

BrowserCommandActions ContentView::browserCommandActions() {
    BrowserStore& store = *store_;
    const auto active = store.activeTab();
    const bool hasPage = active && active->url;
    BrowserCommandActions a;
    a.newTab = guarded([this] { openNewTabFlow(); });
    a.focusAddressBar = guarded([&store] { store.focusAddressBar(); });
    a.openCommandPalette = guarded([&store] { store.openCommandPalette(); });
    a.toggleSidebar = guarded([this] { toggleSidebar(); });
    a.isSidebarVisible = state_.isSidebarVisible;
    a.toggleAISidebar = guarded([this] { toggleAISidebar(); });
    a.isAISidebarVisible = state_.isAISidebarVisible;
    a.showHistory = guarded([this] { showHistory(); });
    a.isHistoryVisible = state_.isHistoryPresented;
    a.clearBrowsingData = guarded([this] { presentClearBrowsingData(); });
    a.canClearBrowsingData = !store.isPrivate();
    a.showDownloads = guarded([this] { showDownloads(); });
    a.isDownloadsVisible = store.isDownloadsPopoverPresented();
    a.showSiteInfo = guarded([this] { showSiteInfo(); });
    a.canShowSiteInfo = hasPage;
    a.showPrivacyReport = guarded([&store] { store.isPrivacyReportPresented.set(!store.isPrivacyReportPresented()); });
    a.toggleReader = guarded([&store] { store.toggleReaderForActiveTab(); });
    a.canToggleReader = store.canToggleReaderForActiveTab();
    a.isReaderActive = store.isReaderActiveForActiveTab();
    a.showQuickTour = guarded([this] { showQuickTour(); });
    a.reloadTab = guarded([&store] { store.reloadActiveTab(); });
    a.reloadTabFromOrigin = guarded([&store] { store.reloadActiveTabFromOrigin(); });
    a.printPage = guarded([this] {
        if (store_->canPrintActiveTab() && store_->activeTabID())
            coordinator_->printPage(*store_->activeTabID());
    });
    a.canPrintActiveTab = store.canPrintActiveTab();
    a.openLocalFile = guarded([&store] { store.openLocalFileViaPanel(); });
    a.saveActiveTabAs = guarded([&store] { store.saveActiveTabAsWebArchive(); });
    a.exportActiveTabAsPDF = guarded([&store] { store.exportActiveTabAsPDF(); });
    a.canSaveActiveTab = store.canPrintActiveTab();
    a.stopLoading = guarded([&store] { store.stopLoadingActiveTab(); });
    a.isActiveTabLoading = active && active->isLoading;
    a.canReloadActiveTab = hasPage;
    a.goBack = guarded([&store] { store.goBack(); });
    a.goForward = guarded([&store] { store.goForward(); });
    a.closeCurrentTab = guarded([this] { closeTabOrWindow(); });
    a.nextTab = guarded([&store] { store.switchTab(1); });
    a.previousTab = guarded([&store] { store.switchTab(-1); });
    a.nextSpace = guarded([&store] { store.switchSpace(1); });
    a.previousSpace = guarded([&store] { store.switchSpace(-1); });
    a.reopenClosedTab = guarded([&store] { store.reopenLastClosedTab(); });
    a.pinOrUnpinTab = guarded([&store] { store.togglePinForActiveTab(); });
    a.isActiveTabPinned = active && active->isPinned;
    a.duplicateTab = guarded([&store] { store.duplicateCurrentTab(); });
    a.clearUnpinnedTabs = guarded([&store] { store.clearUnpinnedTabs(); });
    a.copyURL = guarded([&store] { store.copyActiveTabURL(CopyFormat::plain); });
    a.copyURLAsMarkdown = guarded([&store] { store.copyActiveTabURL(CopyFormat::markdown); });
    a.findInPage = guarded([this] { showFind(); });
    a.findNext = guarded([&store] { store.findNext(); });
    a.findPrevious = guarded([&store] { store.findPrevious(); });
    a.zoomIn = guarded([&store] { store.zoomInActiveTab(); });
    a.zoomOut = guarded([&store] { store.zoomOutActiveTab(); });
    a.resetZoom = guarded([&store] { store.resetZoomForActiveTab(); });
    a.addSplitView = guarded(shortcuts_.onAddSplit);
    a.closeSplitView = guarded([&store] { store.closeSplitView(); });
    std::weak_ptr<int> alive = lifetime_;
    a.setSplitLayout = [alive, &store](SplitViewLayout layout) {
        if (!alive.expired())
            store.setSplitLayout(layout);
    };
    a.isWorkspaceICloudSyncEnabled = store.iCloudWorkspaceSyncEnabled();
    a.isHistoryICloudSyncEnabled = store.iCloudHistorySyncEnabled();
    a.setWorkspaceICloudSyncEnabled = [alive, &store](bool enabled) {
        if (!alive.expired())
            store.setWorkspaceICloudSyncEnabled(enabled);
    };
    a.setHistoryICloudSyncEnabled = [alive, &store](bool enabled) {
        if (!alive.expired())
            store.setHistoryICloudSyncEnabled(enabled);
    };
    a.isDeveloperModeAvailable = hasPage;
    a.isDeveloperModeEnabled =
        hasPage && DeveloperModeConfiguration::isEnabled(
                       *active->url, Preferences::standard().string("Orvane.DeveloperModeSiteOverrides").value_or(""));
    a.setDeveloperMode = [alive, &store](bool enabled) {
        if (alive.expired())
            return;
        if (const auto tab = store.activeTab(); tab && tab->url)
            store.setDeveloperMode(enabled, *tab->url);
    };
    return a;
}

// --- keys and pointer -----------------------------------------------------------

void ContentView::buildShortcuts() {
    auto& s = shortcuts_;
    BrowserStore& store = *store_;
    s.onCommandT = [this] { openNewTabFlow(); };
    s.onCommandW = [this] { closeTabOrWindow(); };
    s.onReopenClosedTab = [&store] { store.reopenLastClosedTab(); };
    s.onFocusAddressBar = [&store] { store.focusAddressBar(); };
    s.onCopyURL = [&store] { store.copyActiveTabURL(CopyFormat::plain); };
    s.onCopyURLAsMarkdown = [&store] { store.copyActiveTabURL(CopyFormat::markdown); };
    s.onCaptureFullPage = [&store] { store.captureActiveTabPage(); };
    s.onFindNext = [&store] { store.findNext(); };
    s.onFindPrevious = [&store] { store.findPrevious(); };
    s.onControlTab = [&store] { store.switchTabInRecentOrder(1, SwitcherPreview::keepsOpen); };
    s.onControlShiftTab = [&store] { store.switchTabInRecentOrder(-1, SwitcherPreview::keepsOpen); };
    s.onControlReleased = [&store] { store.finishTabSwitcherInteraction(); };
    s.onZoomIn = [&store] { store.zoomInActiveTab(); };
    s.onZoomOut = [&store] { store.zoomOutActiveTab(); };
    s.onResetZoom = [&store] { store.resetZoomForActiveTab(); };
    s.onPinOrUnpinTab = [&store] { store.togglePinForActiveTab(); };
    s.onToggleSidebar = [this] { toggleSidebar(); };
    s.onToggleAISidebar = [this] { toggleAISidebar(); };
    s.onFindInPage = [this] { showFind(); };
    s.onReload = [&store] { store.reloadActiveTab(); };
    s.onReloadFromOrigin = [&store] { store.reloadActiveTabFromOrigin(); };
    s.onStopLoading = [&store] { return store.stopLoadingActiveTabIfLoading(); };
    s.onClearUnpinnedTabs = [&store] { store.clearUnpinnedTabs(); };
    s.onCommandDigit = [&store](int digit) { store.switchToTab(digit); };
    s.onControlDigit = [&store](int digit) {
        const auto& spaces = store.spaces();
        if (digit >= 1 && static_cast<std::size_t>(digit) <= spaces.size())
            store.switchSpace(spaces[static_cast<std::size_t>(digit - 1)].id);
    };
    s.onGoBack = [&store] { store.goBack(); };
    s.onGoForward = [&store] { store.goForward(); };
    s.onNextTab = [&store] { store.switchTab(1); };
    s.onPreviousTab = [&store] { store.switchTab(-1); };
    s.onNextSpace = [&store] { store.switchSpace(1); };
    s.onPreviousSpace = [&store] { store.switchSpace(-1); };
    s.onAddSplit = [&store] {
        if (!store.isSplitViewDisplayed())
            store.toggleSplitView();
    };
    s.onCloseSplit = [&store] { store.closeSplitView(); };
    s.onSplitLayout = [&store](SplitViewLayout layout) { store.setSplitLayout(layout); };
}

void ContentView::installControllers() {
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint keycode, Gdk::ModifierType state) { return handleKey(keyval, keycode, state); },
        false);
    keys->signal_key_released().connect([this](guint keyval, guint, Gdk::ModifierType) {
        if (keyval == GDK_KEY_Control_L || keyval == GDK_KEY_Control_R)
            WindowShortcuts::handleModifiersChanged(false, shortcuts_);
    });
    add_controller(keys);

    auto motion = Gtk::EventControllerMotion::create();
    motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto moved = [this](double x, double) {
        if (state_.pointerMoved(x))
            scheduleRefresh();
    };
    motion->signal_motion().connect(moved);
    motion->signal_enter().connect(moved);
    add_controller(motion);
}

bool ContentView::handleKey(guint keyval, guint keycode, Gdk::ModifierType state) {
    using Modifier = Gdk::ModifierType;
    const bool ctrl = (state & Modifier::CONTROL_MASK) == Modifier::CONTROL_MASK;
    const bool alt = (state & Modifier::ALT_MASK) == Modifier::ALT_MASK;
    const bool shift = (state & Modifier::SHIFT_MASK) == Modifier::SHIFT_MASK;
    if (keyval == GDK_KEY_Escape && store_->isCommandPalettePresented()) {
        store_->dismissCommandPalette();
        return true;
    }
    if (!ctrl && !alt)
        return false;
    const std::string key = keyName(keyval, keycode);
    if (key.empty())
        return false;
    return WindowShortcuts::handleKeyPress(WindowShortcuts::shortcutTexts(ctrl, alt, shift, key), shortcuts_);
}

} // namespace orvane

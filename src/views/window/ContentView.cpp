#include "views/window/ContentView.h"

#include "views/miniplayer/FloatingMiniPlayerContainer.h"
#include "views/miniplayer/FloatingMiniPlayerLayer.h"
#include "views/sidebar/SidebarView.h"

#include "models/WebsiteAppearance.h"
#include "platform/Localization.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "repositories/InMemoryHistoryRepository.h"
#include "services/persistence/PersistenceService.h"
#include "services/update/AppUpdateService.h"
#include "services/update/WhatsNewService.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserCommandBinding.h"
#include "stores/BrowserStore.h"
#include "stores/ClearBrowsingDataPrompt.h"
#include "stores/CommandPaletteModel.h"
#include "stores/CopiedURLToastModel.h"
#include "stores/DownloadsStore.h"
#include "stores/FindBarModel.h"
#include "stores/HoveredLinkModel.h"
#include "stores/InitialTourModel.h"
#include "stores/MiniPlayerModel.h"
#include "stores/OnboardingModel.h"
#include "stores/PageExportModel.h"
#include "stores/PageStateModel.h"
#include "stores/SpaceSetupModel.h"
#include "stores/TabDragModel.h"
#include "stores/TabSwitcherModel.h"
#include "stores/UserStore.h"
#include "stores/WindowPopoversModel.h"
#include "views/InterfaceStyle.h"
#include "views/assistant/AISidebarResizeHandle.h"
#include "views/assistant/KivoSidebarView.h"
#include "views/history/ClearBrowsingDataDialog.h"
#include "views/history/HistoryView.h"
#include "views/history/PrivacyReportView.h"
#include "views/onboarding/InitialOnboardingCanvas.h"
#include "views/palette/CommandPaletteView.h"
#include "views/switcher/TabSwitcherOverlay.h"
#include "views/ui/ClipWidthLayout.h"
#include "views/ui/CopiedURLToastView.h"
#include "views/ui/DialogTitles.h"
#include "views/ui/InitialTourPopover.h"
#include "views/ui/LinkHoverPreviewPill.h"
#include "views/ui/Motion.h"
#include "views/ui/PopoverWindowKeys.h"
#include "views/ui/ShortcutKeyPressReader.h"
#include "views/ui/StorageNoticeView.h"
#include "views/window/ContentViewStyle.h"
#include "views/window/GtkWindowPlatform.h"
#include "views/window/PageAhead.h"
#include "views/window/PageCover.h"
#include "views/window/RelaunchAlert.h"
#include "views/window/WebViewContainer.h"
#include "views/window/WindowFocusKeeper.h"
#include "web/DrawnPage.h"
#include "web/WebViewCoordinator.h"
#include "web/WidgetFocus.h"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>
#include <gtkmm/windowhandle.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvane::views {

namespace {

// A field or page of the window, what the Edit menu's items act on.
bool takesTyping(Gtk::Widget* widget, Gtk::Window* window) {
    if (!widget || widget->get_native() != window)
        return false;
    GtkWidget* raw = widget->gobj();
    return GTK_IS_TEXT(raw) || GTK_IS_TEXT_VIEW(raw) || WEBKIT_IS_WEB_VIEW(raw);
}

// The Edit menu's command, on a field or page that takesTyping.
void editFocusedWidget(GtkWidget* field, TextEditingCommand command) {
    const auto index = static_cast<std::size_t>(command);
    if (WEBKIT_IS_WEB_VIEW(field)) {
        static constexpr const char* commands[] = {
            WEBKIT_EDITING_COMMAND_UNDO, WEBKIT_EDITING_COMMAND_REDO,  WEBKIT_EDITING_COMMAND_CUT,
            WEBKIT_EDITING_COMMAND_COPY, WEBKIT_EDITING_COMMAND_PASTE, WEBKIT_EDITING_COMMAND_SELECT_ALL};
        webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(field), commands[index]);
        return;
    }
    static constexpr const char* actions[] = {"text.undo",      "text.redo",       "clipboard.cut",
                                              "clipboard.copy", "clipboard.paste", "selection.select-all"};
    gtk_widget_activate_action(field, actions[index], nullptr);
}

constexpr double sidebarRevealSeconds = 0.18;
// X's buttons 8 and 9: the side buttons of a mouse.
constexpr guint backMouseButton = 8;
constexpr guint forwardMouseButton = 9;

// A menu or popover shown from within the widget; a shortcut's tooltip takes
// no input and does not count.
bool showsPopover(Gtk::Widget& widget) {
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (GTK_IS_POPOVER(child->gobj()) && child->get_mapped() && child->get_can_target())
            return true;
        if (showsPopover(*child))
            return true;
    }
    return false;
}

} // namespace

ContentView::ContentView(ApplicationServices& services, std::unique_ptr<BrowserWindowModel> window,
                         std::shared_ptr<WebViewCoordinator> coordinator,
                         std::shared_ptr<GtkWindowPlatform> platform)
    : Glib::ObjectBase("OrvaneContentView"), services_(services), isPrivate_(window->store().isPrivate()),
      coordinator_(std::move(coordinator)), window_(std::move(window)), store_(&window_->store()),
      platform_(std::move(platform)) {
    // The store's dialogs and focus belong to this view's window, until it is disposed.
    platform_->attach(this);
    signal_destroy().connect([this] { platform_->attach(nullptr); });
    ContentViewStyle::install();
    set_name(isPrivate_ ? "private-content-view" : "content-view");
    add_css_class("orvane-window-backdrop");
    if (isPrivate_)
        add_css_class("orvane-private");

    relaunchAlert_ = std::make_unique<views::RelaunchAlert>(*store_, *this);
    backdrop_ = std::make_unique<views::WindowBackdropPainter>(*this, *store_, window_->spaceSetup(),
                                                               window_->onboarding());
    // The backdrop covers the whole window, opaque: the window's own
    // background would only be filled under the page at each of its frames.
    signal_realize().connect([this] {
        if (auto* root = gtk_widget_get_root(GTK_WIDGET(gobj())))
            gtk_widget_add_css_class(GTK_WIDGET(root), views::InterfaceStyle::backdropWindowClass);
    });
    sidebar_.attach(*store_, window_->spaceSetup(), window_->onboarding());

    buildShortcuts();
    buildLayers();
    installControllers();

    watchWindowModel();
    preferencesObserver_ = services_.preferences().signalChanged().connect([this](const std::string& key) {
        if (key == websiteAppearancePreferenceKey)
            applyWebsiteAppearance();
        scheduleRefresh();
    });
    // A private window's Developer Mode choices stay in its store.
    developerModeObserver_ = store_->signalDeveloperModeChanged().connect([this] { scheduleRefresh(); });
    systemAppearanceObserver_ = systemAppearance_.signalChanged().connect([this] {
        applyWebsiteAppearance();
        scheduleRefresh();
    });
    signal_map().connect([this] {
        applyColorScheme();
        applyWebsiteAppearance();
        watchWindowActivity();
        services_.updates().startCheckingForUpdates();
    });
    signal_unmap().connect([this] { services_.updates().stopCheckingForUpdates(); });
    // The process-wide update and what's-new prompts show in every window's sidebar.
    // Applied on the next turn: the change may come from a card's own click,
    // whose handler the new inputs would replace while it runs.
    auto promptsChanged = [this] { runSoon([this] { sidebarView_->setInputs(sidebarInputs()); }); };
    updatesObserver_ = services_.updates().signalChanged().connect(promptsChanged);
    whatsNewObserver_ = services_.whatsNew().signalChanged().connect(promptsChanged);
    pageFullscreenObserver_ =
        coordinator_->signalPageFullscreenChanged().connect([this] { scheduleRefresh(); });
    if (!store_->downloadsStore().items().empty())
        firstDownloadID_ = store_->downloadsStore().items().front().id;
    auto& tour = window_->initialTour();
    shownTourTip_ = tour.initialTourTip();
    preparingTourTip_ = tour.preparingInitialTourTip();
    // Each change counts, even one undone before the next refresh.
    tourTipObserver_ = tour.initialTourTip.signalChanged().connect([this] { tourTipsMayHaveChanged(); });
    preparingTourTipObserver_ =
        tour.preparingInitialTourTip.signalChanged().connect([this] { tourTipsMayHaveChanged(); });
    watchAccount();
    refresh();

} // namespace orvane::views

ContentView::~ContentView() {
    // Nothing scheduled by this view may run once it is gone.
    focusKeeper_.reset();
    windowFocusObserver_.disconnect();
    editingFocus_.reset(nullptr);
    modelObservers_.release();
    pendingRefresh_.disconnect();
    preferencesObserver_.disconnect();
    developerModeObserver_.disconnect();
    systemAppearanceObserver_.disconnect();
    signOutTimer_.disconnect();
    windowActiveObserver_.disconnect();
    windowFullscreenObserver_.disconnect();
    updatesObserver_.disconnect();
    whatsNewObserver_.disconnect();
    pageFullscreenObserver_.disconnect();
    tourTipObserver_.disconnect();
    preparingTourTipObserver_.disconnect();
    accountObserver_.disconnect();
    for (auto& connection : deferred_)
        connection.disconnect();
    sidebarTick_.stop();
    afterPaintHandler_.disconnect();
    windowWillClose();
}

Gtk::Widget& ContentView::makeTitlebar() {
    ContentViewStyle::install();
    auto* titlebar = Gtk::make_managed<Gtk::Box>();
    titlebar->add_css_class("orvane-titlebar");
    return *titlebar;
}

// --- layers ------------------------------------------------------------------

void ContentView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const auto page = container_ ? container_->drawnPageArea(*this) : std::nullopt;
    // The drawn page's inner part first, onto the frame's empty image, and
    // the rest of the window over it: nothing under the page draws there.
    // The rows of its corners stay where they were, over what the corners
    // show of the backdrop and the fills.
    views::PageAhead::Node content;
    std::optional<views::PageAhead::Split> ahead;
    if (page) {
        content.reset(DrawnPage::pictureOf(GTK_WIDGET(gobj()), GTK_WIDGET(contentStack_.gobj())));
        const views::PageAhead::Node drawn(container_->drawnPagePicture());
        const double corner = views::WebViewContainer::defaultSurfaceCornerRadius;
        const double left = std::ceil(page->origin.x), right = std::floor(page->origin.x + page->size.width);
        const double top = std::ceil(page->origin.y) + corner;
        const double bottom = std::floor(page->origin.y + page->size.height) - corner;
        graphene_rect_t inner;
        graphene_rect_init(&inner, float(left), float(top), float(right - left), float(bottom - top));
        if (content && drawn)
            ahead = views::PageAhead::split(content.get(), drawn.get(), inner);
    }
    drawsPageFirst_ = ahead.has_value();
    if (ahead)
        gtk_snapshot_append_node(s, ahead->ahead.get());
    GskRenderNode* backdrop = nullptr;
    if (backdrop_) {
        const double width = get_width(), height = get_height();
        GtkSnapshot* taken = gtk_snapshot_new();
        backdrop_->snapshot(taken, width, height);
        backdrop = gtk_snapshot_free_to_node(taken);
        // Not under the shown page once it has drawn: a playing video's
        // frames would fill the backdrop under each of them for nothing.
        graphene_rect_t bounds;
        graphene_rect_init(&bounds, 0, 0, float(width), float(height));
        if (backdrop)
            views::PageCover::snapshotAround(s, bounds, page,
                                             views::WebViewContainer::defaultSurfaceCornerRadius,
                                             [&](GtkSnapshot* t) { gtk_snapshot_append_node(t, backdrop); });
    }
    for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling()) {
        if (child == &contentStack_ && page) {
            if (GskRenderNode* shown = ahead ? ahead->rest.get() : content.get())
                gtk_snapshot_append_node(s, shown);
            continue;
        }
        if (child != &sidebar_) {
            gtk_widget_snapshot_child(GTK_WIDGET(gobj()), child->gobj(), s);
            continue;
        }
        GtkSnapshot* taken = gtk_snapshot_new();
        gtk_widget_snapshot_child(GTK_WIDGET(gobj()), GTK_WIDGET(sidebar_.gobj()), taken);
        if (GskRenderNode* picture = gtk_snapshot_free_to_node(taken)) {
            sidebarPicture_.append(s, picture, backdrop,
                                   backdrop ? onlyBackdropUnder(picture, page) : std::nullopt);
            gsk_render_node_unref(picture);
        }
    }
    if (backdrop)
        gsk_render_node_unref(backdrop);
}

std::optional<graphene_rect_t>
ContentView::onlyBackdropUnder(GskRenderNode* sidebar, const std::optional<graphene_rect_t>& page) const {
    // Beside a drawn page the content surface clips itself to its frame,
    // right of the docked sidebar; a revealed or moving sidebar, or a layer
    // of the content area over its strip, has more than the backdrop under it.
    if (!page || state_.isOverlaying() || sidebar_.get_opacity() < 1)
        return std::nullopt;
    graphene_rect_t area, view;
    gsk_render_node_get_bounds(sidebar, &area);
    graphene_rect_init(&view, 0, 0, float(get_width()), float(get_height()));
    // The surface's border lies in the column just left of the page.
    if (!graphene_rect_contains_rect(&view, &area) || area.origin.x + area.size.width > page->origin.x - 1)
        return std::nullopt;
    for (const Gtk::Widget* layer = contentStack_.get_first_child(); layer;
         layer = layer->get_next_sibling()) {
        graphene_rect_t bounds;
        if (layer != pageClip_ && layer->get_mapped() &&
            gtk_widget_compute_bounds(const_cast<GtkWidget*>(layer->gobj()),
                                      const_cast<GtkWidget*>(GTK_WIDGET(gobj())), &bounds) &&
            graphene_rect_intersection(&bounds, &area, nullptr))
            return std::nullopt;
    }
    return area;
}

void ContentView::buildLayers() {
    container_ = Gtk::make_managed<WebViewContainer>(*window_, *coordinator_);
    contentStack_.set_name("content-stack");
    // A page that cannot be as narrow as the room the assistant panel leaves
    // goes on under the panel rather than widening the window past the screen.
    auto* pageClip = Gtk::make_managed<Gtk::Box>();
    pageClip->set_layout_manager(views::ClipWidthLayout::create());
    pageClip->set_overflow(Gtk::Overflow::HIDDEN);
    pageClip->append(*container_);
    pageClip_ = pageClip;
    contentStack_.set_child(*pageClip);

    contentStack_.signal_get_child_position().connect(
        sigc::mem_fun(*this, &ContentView::positionContentLayer), false);

    // The History view itself is made each time it is shown (refreshHistoryView).
    historyHost_.set_name("history-host");
    historyHost_.set_visible(false);
    contentStack_.add_overlay(historyHost_);
    // First-run onboarding covers the window.
    onboarding_ = Gtk::make_managed<views::InitialOnboardingCanvas>(*window_, services_.user());
    onboarding_->set_visible(false);
    contentStack_.add_overlay(*onboarding_);
    set_child(contentStack_);

    // Sidebar: the window's sidebar view in the sliding column.
    sidebar_.set_name("sidebar");
    // Not "orvane-sidebar": the sidebar sheet keeps that transparent, and a
    // revealed sidebar needs its backdrop.
    sidebar_.add_css_class("orvane-sidebar-layout");
    sidebar_.set_size_request(static_cast<int>(ContentViewState::sidebarWidth), -1);
    sidebar_.set_halign(Gtk::Align::START);
    sidebarView_ = Gtk::make_managed<views::SidebarView>(*window_, sidebarInputs());
    sidebar_.append(*sidebarView_);
    add_overlay(sidebar_);

    // Hovered-link pill in the free area's bottom-leading corner; it never takes input.
    linkPill_ = Gtk::make_managed<views::LinkHoverPreviewPill>("");
    linkPill_->set_name("link-hover-pill");
    linkPill_->set_halign(Gtk::Align::START);
    linkPill_->set_valign(Gtk::Align::END);
    linkPill_->set_margin_bottom(10);
    linkPill_->set_can_target(false);
    linkPill_->set_visible(false);
    add_overlay(*linkPill_);

    // Fades in and out; clicks go through to the content beneath.
    tabSwitcher_ = Gtk::make_managed<views::TabSwitcherOverlay>(window_->tabSwitcher());
    tabSwitcherLayer_.set_name("tab-switcher-layer");
    tabSwitcherLayer_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    tabSwitcherLayer_.set_transition_duration(80);
    tabSwitcherLayer_.set_can_target(false);
    tabSwitcherLayer_.set_reveal_child(false);
    tabSwitcherLayer_.set_child(*tabSwitcher_);
    add_overlay(tabSwitcherLayer_);

    palette_ = Gtk::make_managed<views::CommandPaletteView>(*store_, window_->palette());
    palette_->set_visible(false);
    add_overlay(*palette_);

    // Top-trailing notices: the sign-out card, storage failures, the copied-URL toast.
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
    storageNoticeView_ =
        Gtk::make_managed<views::StorageNoticeView>([this] { store_->dismissStorageNotices(); });
    storageNoticeView_->set_visible(false);
    notices_.append(*storageNoticeView_);
    add_overlay(notices_);

    // Holds the keyboard focus while no page can (see WindowFocusKeeper).
    focusSink_.set_halign(Gtk::Align::START);
    focusSink_.set_valign(Gtk::Align::START);
    focusSink_.set_can_target(false);
    focusSink_.set_name("window-focus-sink");
    gtk_accessible_update_state(GTK_ACCESSIBLE(focusSink_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    add_overlay(focusSink_);

    signal_get_child_position().connect(sigc::mem_fun(*this, &ContentView::positionLayer), false);
}

void ContentView::buildKivoSidebar() {
    // In test mode the panel's summary reaches the window root, which shows
    // it to window tests as its accessible description.
    std::function<void(const std::string&)> publishTestingState;
    if (Paths::isUITesting())
        publishTestingState = [this](const std::string& text) {
            state_.aiSidebarUITestingState = text;
            gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                           text.c_str(), -1);
        };
    kivoSidebar_ = Gtk::make_managed<views::KivoSidebarView>(
        *window_, [this] { toggleAISidebar(); }, std::move(publishTestingState));
    kivoSidebar_->set_visible(false);
    contentStack_.add_overlay(*kivoSidebar_);
    // Dragging the panel's edge sets its width; the page takes it once the drag ends.
    aiSidebarResizeHandle_ = Gtk::make_managed<views::AISidebarResizeHandle>(contentStack_);
    aiSidebarResizeHandle_->set_visible(false);
    aiSidebarResizeHandle_->onDragChanged = [this](double translation) {
        state_.resizeAISidebar(state_.shownAISidebarWidth(), translation);
        refreshKivoSidebar();
        scheduleRefresh();
    };
    aiSidebarResizeHandle_->onDragEnded = [this] {
        state_.endAISidebarResize();
        aiSidebarWidthChanged_.emit(state_.aiSidebarWidth);
        scheduleRefresh();
    };
    contentStack_.add_overlay(*aiSidebarResizeHandle_);
    // Below the History view and the onboarding, as if made with them.
    kivoSidebar_->insert_before(contentStack_, historyHost_);
    aiSidebarResizeHandle_->insert_before(contentStack_, historyHost_);
}

bool ContentView::positionContentLayer(Gtk::Widget* widget, Gdk::Rectangle& allocation) {
    if (widget && (widget == miniPlayer_ || widget == leavingMiniPlayer_))
        return positionMiniPlayer(allocation);
    if (!aiSidebarResizeHandle_ || widget != aiSidebarResizeHandle_)
        return false;
    // The panel is placed before it: 12 wide, straddling the panel's leading edge.
    const auto panel = kivoSidebar_->get_allocation();
    const int half = views::AISidebarResizeHandle::width / 2;
    allocation.set_x(panel.get_x() - half);
    allocation.set_y(panel.get_y());
    allocation.set_width(views::AISidebarResizeHandle::width);
    allocation.set_height(panel.get_height());
    return true;
}

// The mini player uses the page area's coordinates, in which the page
// measured its video, clear of the assistant panel.
bool ContentView::positionMiniPlayer(Gdk::Rectangle& allocation) {
    auto area = container_->pageArea(contentStack_);
    if (!area)
        return false;
    const int right = std::min(area->get_x() + area->get_width(),
                               contentStack_.get_width() - static_cast<int>(state_.aiSidebarInset()));
    allocation = Gdk::Rectangle(area->get_x(), area->get_y(), std::max(right - area->get_x(), 1),
                                std::max(area->get_height(), 1));
    return true;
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
    if (progress == sidebarAnimationTarget_ && (sidebarTick_.isRunning() || progress == sidebarProgress_))
        return;
    sidebarAnimationTarget_ = progress;
    if (!views::animationsEnabled() || !get_mapped()) {
        sidebarProgress_ = progress;
        sidebarView_->setRevealProgress(progress);
        queue_allocate();
        if (progress == 1)
            views::setTourBubblesHiddenIn(sidebar_, false);
        return;
    }
    sidebarAnimationFrom_ = sidebarProgress_;
    sidebarAnimationStart_ = 0;
    if (sidebarTick_.isRunning())
        return;
    sidebarTick_.start(*this, [this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        if (sidebarAnimationStart_ == 0)
            sidebarAnimationStart_ = now;
        const double t = std::min(1.0, (now - sidebarAnimationStart_) / (sidebarRevealSeconds * 1e6));
        const double eased = 1 - (1 - t) * (1 - t);
        sidebarProgress_ = sidebarAnimationFrom_ + (sidebarAnimationTarget_ - sidebarAnimationFrom_) * eased;
        sidebarView_->setRevealProgress(sidebarProgress_);
        queue_allocate();
        if (t >= 1) {
            auto waiting = std::exchange(afterSidebarSlide_, {});
            if (sidebarAnimationTarget_ == 1) {
                for (auto& step : waiting)
                    afterNextPaint(0.25, std::move(step));
                views::setTourBubblesHiddenIn(sidebar_, false);
            }
        }
        return t < 1;
    });
}

// --- refresh -------------------------------------------------------------------

// A tour bubble holds the keyboard while it shows: it steps aside while the
// palette is open (the first tip asks for it), so the typing reaches the
// palette's field, and comes back at its tip once the palette has closed.
void ContentView::updatePalette() {
    palette_->update();
    if (!window_->palette().isCommandPalettePresented())
        views::setTourBubblesHiddenIn(*this, false);
}

void ContentView::scheduleRefresh() {
    schedule(Part::window);
}

void ContentView::schedule(Parts parts) {
    pendingParts_ |= parts;
    if (pendingRefresh_.connected())
        return;
    // Ahead of the frame clock, so a page that keeps animating cannot hold
    // the window's state back.
    pendingRefresh_ = Glib::signal_idle().connect(
        [this] {
            runPendingRefresh();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

void ContentView::runPendingRefresh() {
    const Parts parts = pendingParts_;
    if (parts & Part::window)
        return refresh();
    pendingRefresh_.disconnect();
    pendingParts_ = 0;
    const bool onboarding = window_->onboarding().isInitialOnboardingBlockingBrowsing();
    if (parts & Part::contentArea)
        refreshContentArea(onboarding);
    if (parts & Part::miniPlayer)
        refreshMiniPlayer(onboarding);
    if (parts & Part::palette)
        updatePalette();
    if (parts & Part::tabSwitcher)
        refreshTabSwitcher();
    // The menus also read whether the active tab has a page, which the
    // content area may just have made.
    if (parts & (Part::commands | Part::contentArea))
        stateChanged_.emit();
}

void ContentView::watchWindowModel() {
    BrowserStore& store = *store_;
    auto& setup = window_->spaceSetup();
    auto& popovers = window_->popovers();
    auto& miniPlayer = window_->miniPlayer();
    auto& palette = window_->palette();
    auto& switcher = window_->tabSwitcher();
    auto& toast = window_->toast();
    auto& observers = modelObservers_;
    observers.releaseWhenDisposed(*this);
    observers.onRelease([this] { pendingRefresh_.disconnect(); });
    auto later = [this](Parts parts) { return [this, parts] { schedule(parts); }; };

    // A switch moves the Space, the tab and the split group one after the
    // other: the page, the mini player and the menus are read once it is done.
    for (auto* changed : {&store.activeSpaceID.signalChanged(), &store.activeTabID.signalChanged(),
                          &store.splitTabIDs.signalChanged(), &store.isSplitViewEnabled.signalChanged()})
        observers += changed->connect(later(Part::contentArea | Part::miniPlayer | Part::commands));
    // What else the content area shows: the composer, the find bar, the drop
    // surface of a dragged tab, a failed load's recovery page, and the theme
    // colours of the card in place of a page (a Space's own or previewed).
    for (auto* changed :
         {&setup.isCreateSpacePresented.signalChanged(), &setup.editingSpaceID.signalChanged(),
          &window_->findBar().isFindBarPresented.signalChanged(),
          &window_->tabDrag().draggedTabID.signalChanged(),
          &setup.isSpaceThemeColorPreviewActive.signalChanged(),
          &setup.spaceThemeColorHexPreview.signalChanged(),
          &setup.spaceThemeAuxiliaryHexPreviews.signalChanged(), &store.spaces.signalChanged()})
        observers += changed->connect(later(Part::contentArea));
    observers += window_->pageState().pages.signalItemsChanged().connect([this](const ItemChanges& changes) {
        if (touchesAny(changes, fieldBit(PageField::loadFailure)))
            schedule(Part::contentArea);
        // The menus' reader items.
        if (touchesAny(changes, fieldMask({PageField::readerAvailable, PageField::readerActive})))
            schedule(Part::commands);
        // The active page's loading pill and the menus' Stop; a load's
        // progress shows nowhere here.
        const auto active = store_->activeTabID();
        if (!active || !touchesAny(changes, fieldBit(PageField::isLoading)))
            return;
        for (const auto& change : changes)
            if (change.id == *active) {
                container_->showLoading(change.id);
                schedule(Part::commands);
            }
    });
    // The player's tab and media state come from several fields a report or
    // a switch sets in turn; one made and dropped halfway would fade out.
    for (auto* changed :
         {&miniPlayer.mediaControllerTabID.signalChanged(),
          &miniPlayer.dismissedMiniPlayerTabID.signalChanged(),
          &miniPlayer.retainedPausedMiniPlayerTabID.signalChanged(),
          &miniPlayer.miniPlayerReturn.signalChanged(), &miniPlayer.mediaStates.signalChanged()})
        observers += changed->connect(later(Part::miniPlayer));
    // An opening sets the palette's session and its flags one after another.
    for (auto* changed : {&palette.isCommandPalettePresented.signalChanged(),
                          &palette.commandPaletteSessionID.signalChanged()})
        observers += changed->connect(later(Part::palette));
    // A tour bubble lets go of the keyboard at once: the letters typed right
    // after the shortcut reach the palette, not the bubble.
    observers += palette.isCommandPalettePresented.signalChanged().connect([this, &palette] {
        if (palette.isCommandPalettePresented())
            views::setTourBubblesHiddenIn(*this, true);
    });
    // A step of the switcher sets its tabs, selection and pictures together.
    for (auto* changed :
         {&switcher.isTabSwitcherPresented.signalChanged(), &switcher.tabSwitcherTabs.signalChanged(),
          &switcher.tabSwitcherSelectedTabID.signalChanged(), &switcher.tabSwitcherSnapshots.signalChanged()})
        observers += changed->connect(later(Part::tabSwitcher));
    // The menus' flags; the menu bar is rebuilt once for a burst of them.
    for (auto* changed :
         {&popovers.isDownloadsPopoverPresented.signalChanged(),
          &store.iCloudWorkspaceSyncEnabled.signalChanged(), &store.iCloudHistorySyncEnabled.signalChanged()})
        observers += changed->connect(later(Part::commands));
    // The composer lives in the sidebar: opened from the palette with the
    // sidebar hidden, it would leave an empty card and nowhere to type.
    observers += setup.signalSetupBegins().connect([this] {
        if (state_.isSidebarVisible)
            return;
        state_.dockSidebar();
        scheduleRefresh();
    });
    // The onboarding step decides which layers the window shows at all.
    observers +=
        window_->onboarding().initialOnboardingStep.signalChanged().connect([this] { scheduleRefresh(); });

    // Each of these shows in one place, set at once.
    observers += store.activeSpaceID.signalChanged().connect([this] {
        switchDrawingMemory_.spaceSwitched();
        applyColorScheme();
    });
    observers +=
        store.spaces.signalItemsChanged().connect([this](const ItemChanges&) { applyColorScheme(); });
    observers += setup.spaceThemeAppearancePreview.signalChanged().connect([this] { applyColorScheme(); });
    observers += window_->hoveredLink().hoveredLinkHref.signalChanged().connect(
        [this] { refreshLinkPill(window_->onboarding().isInitialOnboardingBlockingBrowsing()); });
    observers +=
        popovers.isPrivacyReportPresented.signalChanged().connect([this] { refreshPrivacyReport(); });
    observers += store.storageNotices.signalChanged().connect([this] { refreshNotices(); });
    observers += toast.copiedURLToast.signalChanged().connect([this] { refreshNotices(); });
    observers += store.downloadsStore().signalChanged().connect([this] { downloadsMayHaveChanged(); });
    observers += store.tabs.signalItemsChanged().connect(
        [this](const ItemChanges& changes) { tabItemsChanged(changes); });
}

void ContentView::tabItemsChanged(const ItemChanges& changes) {
    // What of a tab the window shows beyond the sidebar and the split panes
    // (which follow the tabs themselves): the active tab's page and the
    // menus' flags for it; the mini player's tab with its title and icon.
    // The access mark shows nowhere here.
    constexpr RecordFields notShown = fieldBit(TabField::lastAccessedAt);
    constexpr RecordFields look =
        fieldMask({TabField::title, TabField::faviconSymbol, TabField::faviconData});
    const auto active = store_->activeTabID();
    const auto& split = store_->splitTabIDs();
    const auto player = window_->miniPlayer().mediaControllerTabID();
    Parts parts = 0;
    bool playerLooks = false;
    for (const auto& change : changes) {
        const bool isActive = change.id == active;
        const bool inSplit = std::find(split.begin(), split.end(), change.id) != split.end();
        const bool isPlayer = change.id == player;
        if (!isActive && !inSplit && !isPlayer)
            continue;
        if (change.kind != ItemChange::Kind::changed) {
            parts |= Part::contentArea | Part::miniPlayer | Part::commands;
            continue;
        }
        if ((isActive || inSplit) && touchesBeyond({change}, notShown | look))
            parts |= Part::contentArea | (isActive ? Part::commands : Parts{0});
        if (isPlayer && touchesBeyond({change}, notShown | look))
            parts |= Part::miniPlayer;
        else if (isPlayer && (change.fields & look))
            playerLooks = true;
    }
    // A new title or icon of the player's tab goes straight onto the player.
    if (playerLooks && !(parts & Part::miniPlayer))
        refreshMiniPlayer(window_->onboarding().isInitialOnboardingBlockingBrowsing());
    if (parts)
        schedule(parts);
}

void ContentView::refreshHistoryView(bool shown) {
    historyHost_.set_visible(shown);
    const Uuid spaceID = store_->activeSpaceID();
    if (historyView_ && (!shown || historyView_->spaceID() != spaceID)) {
        // A fresh view for every showing and every Space: nothing carries over.
        historyHost_.remove(*historyView_);
        historyView_ = nullptr;
    }
    if (!shown || historyView_)
        return;
    BrowserStore& store = *store_;
    views::HistoryView::Callbacks callbacks;
    auto hide = guarded([this] {
        state_.isHistoryPresented = false;
        scheduleRefresh();
    });
    callbacks.onOpen = [hide, &store](const HistoryVisit& visit) {
        hide();
        store.navigateActiveTab(visit.url());
    };
    callbacks.onOpenInNewTab = [hide, &store](const HistoryVisit& visit) {
        hide();
        store.navigateNewTab(visit.url());
    };
    callbacks.onCopyAddress = [&store](const HistoryVisit& visit) { store.copyURL(visit.url()); };
    callbacks.onDismiss = hide;
    callbacks.onClearHistory = [&services = services_](Gtk::Widget& host, const auto& scope) {
        views::ClearBrowsingDataDialog::present(host, services, scope);
    };
    std::optional<ClearBrowsingDataPrompt::CurrentSpace> clearScope;
    if (!isPrivate_)
        clearScope = ClearBrowsingDataPrompt::currentSpace(store, spaceID);
    auto repository = store.sharedHistoryRepository();
    if (!repository)
        repository = std::make_shared<InMemoryHistoryRepository>();
    historyView_ =
        Gtk::make_managed<views::HistoryView>(repository, spaceID, clearScope, std::move(callbacks));
    historyHost_.append(*historyView_);
    historyView_->appear();
}

void ContentView::refreshPrivacyReport() {
    auto& popovers = window_->popovers();
    const bool shown = popovers.isPrivacyReportPresented();
    if (shown == (privacyReport_ != nullptr))
        return;
    if (!shown) {
        // It may be answering its Done button: it goes on the next turn.
        std::shared_ptr<views::PrivacyReportView> closing(privacyReport_.release());
        closing->hide();
        Glib::signal_idle().connect_once([closing] {});
        return;
    }
    privacyReport_ = std::make_unique<views::PrivacyReportView>(
        services_.preferences(), guarded([&popovers] { popovers.setPrivacyReportPresented(false); }));
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
        privacyReport_->set_transient_for(*window);
    privacyReport_->present();
}

void ContentView::refresh() {
    pendingRefresh_.disconnect();
    pendingParts_ = 0;
    applyColorScheme();
    downloadsMayHaveChanged();
    const bool onboarding = window_->onboarding().isInitialOnboardingBlockingBrowsing();
    onboarding_->set_visible(onboarding);
    showPageFullscreen(coordinator_->isPageFullscreen());
    sidebar_.set_visible(!onboarding && !pageFullscreen_);
    refreshContentArea(onboarding);
    refreshPrivacyReport();
    refreshKivoSidebar();
    refreshMiniPlayer(onboarding);
    refreshSidebar();
    // The tour's bubbles in the sidebar leave before it slides away.
    if (!state_.isPresented())
        views::setTourBubblesHiddenIn(sidebar_, true);
    animateSidebarTo(state_.isPresented() ? 1 : 0);
    // Out of sight, its controls leave the Tab order, where the keys would
    // press what nobody sees.
    sidebar_.set_can_focus(state_.isPresented());
    if (state_.isOverlaying())
        sidebar_.add_css_class("orvane-sidebar-overlaying");
    else
        sidebar_.remove_css_class("orvane-sidebar-overlaying");
    sidebar_.setPaintsBackdrop(state_.isOverlaying());
    refreshLinkPill(onboarding);
    updatePalette();
    refreshTabSwitcher();
    refreshNotices();
    stateChanged_.emit();
}

// A page's element full screen has the window to itself: no sidebar, menu
// bar or assistant beside it, as on a desktop where the element gets a
// window of its own.
void ContentView::showPageFullscreen(bool fullscreen) {
    if (fullscreen == pageFullscreen_)
        return;
    pageFullscreen_ = fullscreen;
    container_->setPageFullscreen(fullscreen);
    if (auto* window = dynamic_cast<Gtk::ApplicationWindow*>(get_root()))
        window->set_show_menubar(!fullscreen);
}

void ContentView::refreshContentArea(bool onboarding) {
    const double docked = pageFullscreen_ ? 0 : state_.dockedSidebarInset();
    container_->set_visible(!onboarding && !state_.isHistoryPresented);
    refreshHistoryView(!onboarding && state_.isHistoryPresented);
    historyHost_.set_margin_start(static_cast<int>(docked) + 8);
    historyHost_.set_margin_end(8);
    historyHost_.set_margin_top(8);
    historyHost_.set_margin_bottom(8);
    // The content area spans the window; the docked sidebar's strip is handed
    // over so that the page is laid out beside it. A revealed sidebar floats.
    container_->set_margin_end(state_.isAISidebarReservingWebLayout && !pageFullscreen_
                                   ? static_cast<int>(state_.reservedAISidebarInset)
                                   : 0);
    if (pageFullscreen_)
        container_->update({0, 0}, false, 0);
    else
        container_->update({docked, 0}, state_.isAISidebarMounted, state_.aiSidebarSlideMaskInset);
}

void ContentView::refreshLinkPill(bool onboarding) {
    const auto& href = window_->hoveredLink().hoveredLinkHref();
    const bool showsPill = href && !onboarding && !state_.isHistoryPresented;
    if (showsPill) {
        linkPill_->setURLString(*href);
        linkPill_->set_margin_start(static_cast<int>(state_.dockedSidebarInset()) + 10);
        linkPill_->set_margin_end(static_cast<int>(state_.aiSidebarInset()) + 10);
    }
    linkPill_->set_visible(showsPill);
}

void ContentView::refreshTabSwitcher() {
    tabSwitcher_->update();
    tabSwitcherLayer_.set_reveal_child(window_->tabSwitcher().isTabSwitcherPresented() &&
                                       !window_->tabSwitcher().tabSwitcherTabs().empty());
}

void ContentView::refreshMiniPlayer(bool onboarding) {
    auto& miniPlayer = window_->miniPlayer();
    const auto tab = miniPlayer.floatingMiniPlayerTab();
    const auto state = miniPlayer.floatingMiniPlayerState();
    const bool shows = tab && state && !onboarding;
    if (miniPlayer_ && (!shows || miniPlayer_->container().tabID() != tab->id))
        dismissMiniPlayerLayer();
    if (!shows)
        return;
    if (!miniPlayer_) {
        auto* container = Gtk::make_managed<views::FloatingMiniPlayerContainer>(
            miniPlayer, *coordinator_, *tab, *state, state_.miniPlayerOrigin, state_.miniPlayerExpandedSize);
        miniPlayer_ = Gtk::make_managed<views::FloatingMiniPlayerLayer>(*container);
        contentStack_.add_overlay(*miniPlayer_);
    }
    // Placed on the page area as the content stack lays it out (positionMiniPlayer).
    miniPlayer_->queue_allocate();
    miniPlayer_->container().update(*tab, *state);
}

void ContentView::dismissMiniPlayerLayer() {
    // One player fades out at a time; an earlier one still fading goes at once.
    if (leavingMiniPlayer_)
        contentStack_.remove_overlay(*leavingMiniPlayer_);
    leavingMiniPlayer_ = std::exchange(miniPlayer_, nullptr);
    views::FloatingMiniPlayerLayer* leaving = leavingMiniPlayer_;
    // Removed on the next turn: the fade's last frame is still running when it ends.
    leaving->leave([this, leaving] {
        runSoon([this, leaving] {
            if (leavingMiniPlayer_ != leaving)
                return;
            contentStack_.remove_overlay(*leaving);
            leavingMiniPlayer_ = nullptr;
        });
    });
}

ColorScheme ContentView::resolvedColorScheme() const {
    if (isPrivate_)
        return ColorScheme::dark;
    auto appearance = window_->spaceSetup().spaceThemeAppearancePreview();
    if (!appearance)
        if (auto space = store_->activeSpace())
            appearance = space->themeAppearance;
    switch (appearance.value_or(SpaceThemeAppearance::automatic)) {
    case SpaceThemeAppearance::light:
        return ColorScheme::light;
    case SpaceThemeAppearance::dark:
        return ColorScheme::dark;
    case SpaceThemeAppearance::automatic:
        break;
    }
    return systemAppearance_.colorScheme();
}

void ContentView::applyColorScheme() {
    InterfaceStyle::applyScheme(*this, resolvedColorScheme());
}

void ContentView::refreshKivoSidebar() {
    const bool shown = state_.isAISidebarMounted && !state_.isHistoryPresented && !pageFullscreen_ &&
                       !window_->onboarding().isInitialOnboardingBlockingBrowsing();
    // Made when first shown: most windows never open it, and building it
    // held back the first frame and the first page.
    if (!kivoSidebar_) {
        if (!shown)
            return;
        buildKivoSidebar();
    }
    kivoSidebar_->set_visible(shown);
    kivoSidebar_->set_size_request(static_cast<int>(state_.shownAISidebarWidth()), -1);
    kivoSidebar_->set_can_target(state_.isAISidebarVisible);
    aiSidebarResizeHandle_->set_visible(shown && state_.isAISidebarVisible);
}

views::SidebarView::Inputs ContentView::sidebarInputs() {
    auto& updates = services_.updates();
    auto& whatsNew = services_.whatsNew();
    views::SidebarView::Inputs inputs;
    inputs.availableUpdate = updates.availableUpdate();
    inputs.isInstallingUpdate = updates.isInstallingUpdate();
    inputs.automaticUpdatesEnabled = [&updates] { return updates.automaticUpdatesEnabled(); };
    inputs.setAutomaticUpdatesEnabled = [&updates](bool enabled) {
        updates.setAutomaticUpdatesEnabled(enabled);
    };
    inputs.onUpdateBannerTapped = [&updates] { updates.openAvailableUpdate(); };
    inputs.isWhatsNewVisible = whatsNew.isPromptVisible();
    inputs.onWhatsNewTapped = guarded([this, &whatsNew] {
        whatsNew.acknowledge();
        store_->newTab(WhatsNewService::pageURL());
    });
    inputs.onWhatsNewDismissed = [&whatsNew] { whatsNew.acknowledge(); };
    inputs.onToggleSidebar = [this] { toggleSidebar(); };
    inputs.isSidebarPinned = state_.isSidebarVisible;
    return inputs;
}

void ContentView::refreshSidebar() {
    sidebarView_->setSidebarPinned(state_.isSidebarVisible);
}

void ContentView::refreshNotices() {
    signOutCard_.set_visible(state_.isSignOutConfirmationPresented);
    storageNoticeView_->setNotices(store_->storageNotices());
    storageNoticeView_->set_visible(!store_->storageNotices().empty());
    auto& toastModel = window_->toast();
    const auto& toast = toastModel.copiedURLToast();
    if (toastView_ && (!toast || toastView_->toast().id != toast->id)) {
        notices_.remove(*toastView_);
        toastView_ = nullptr;
    }
    if (toast && !toastView_) {
        toastView_ = Gtk::make_managed<views::CopiedURLToastView>(
            *toast, [&toastModel](bool sharing) { toastModel.setCopiedURLToastSharing(sharing); });
        auto hover = Gtk::EventControllerMotion::create();
        hover->signal_enter().connect(
            [&toastModel](double, double) { toastModel.setCopiedURLToastHovered(true); });
        hover->signal_leave().connect([&toastModel] { toastModel.setCopiedURLToastHovered(false); });
        toastView_->add_controller(hover);
        notices_.append(*toastView_);
    }
}

// --- window actions -------------------------------------------------------------

void ContentView::openNewTabFlow() {
    browserCommandActions().newTab();
}

void ContentView::closeTabOrWindow() {
    browserCommandActions().closeCurrentTab();
}

void ContentView::closeWindow() {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
        window->close();
}

void ContentView::toggleSidebar() {
    state_.toggle();
    scheduleRefresh();
}

void ContentView::toggleFullScreen() {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window)
        return;
    if (window->is_fullscreen())
        window->unfullscreen();
    else
        window->fullscreen();
}

void ContentView::showFind() {
    browserCommandActions().findInPage();
}

void ContentView::showHistory() {
    browserCommandActions().showHistory();
}

void ContentView::showDownloads() {
    browserCommandActions().showDownloads();
}

void ContentView::showSiteInfo() {
    browserCommandActions().showSiteInfo();
}

void ContentView::showQuickTour() {
    browserCommandActions().showQuickTour();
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
    auto alive = lifetime_.observer();
    afterNextPaint(0.25, [this, alive, g = *generation] {
        if (state_.aiSidebarTransitionGeneration != g)
            return;
        store_->waitForWebContentPaint(BrowserStore::WebContentPaintEdge::trailing, Seconds{0.25},
                                       [this, alive, g] {
                                           if (!alive.isAlive())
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
        if (!afterPaintHandler_.connected()) {
            frameClock_ = clock;
            afterPaintHandler_ = ScopedSignalHandler(
                clock->gobj(),
                g_signal_connect_swapped(clock->gobj(), "after-paint", G_CALLBACK(+[](gpointer self) {
                                             static_cast<ContentView*>(self)->afterPaint_.emit();
                                         }),
                                         this));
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

void ContentView::afterSidebarInPlace(std::function<void()> step) {
    // A popover anchored in the sidebar opens once the sidebar stands in
    // place: on one still sliding in from out of sight it has no monitor.
    afterNextPaint(0.25, [this, step = std::move(step)] {
        if (sidebarTick_.isRunning() || sidebarProgress_ < 1)
            afterSidebarSlide_.push_back(step);
        else
            step();
    });
}

void ContentView::runSoon(std::function<void()> step) {
    deferred_.push_back(Glib::signal_idle().connect(
        [step] {
            step();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE));
}

void ContentView::signOutGenerationChanged(std::int64_t generation) {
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
        // Becoming active again retries an account check that has not succeeded yet.
        if (window->is_active()) {
            services_.user().recoverSessionIfNeeded();
            return;
        }
        // Ctrl let go in another window never comes here: a Ctrl+Tab
        // cycle ends now, or its switcher would stay over the page.
        if (window_->tabSwitcher().isTabSwitcherCycling())
            KeyboardShortcutMonitor::handleModifiersChanged(false, shortcuts_);
        store_->flushSession();
    });
    // The menu's full-screen item follows the window, however it got there.
    windowFullscreenObserver_ =
        window->property_fullscreened().signal_changed().connect([this] { stateChanged_.emit(); });
    // The menu bar takes the keyboard while its menu is open and does not
    // give it back: its Edit items act on the field that had it.
    auto noteFocus = [this, window] {
        Gtk::Widget* focus = window->get_focus();
        if (takesTyping(focus, window))
            editingFocus_.reset(focus->gobj());
    };
    noteFocus();
    windowFocusObserver_ = window->property_focus_widget().signal_changed().connect(noteFocus);
}

void ContentView::watchAccount() {
    auto& user = services_.user();
    signOutGeneration_ = user.signOutGeneration();
    // An account choice made elsewhere (or before this window) moves a shown account step on.
    accountObserver_ = user.signalChanged().connect([this, &user] {
        window_->onboarding().reconcileAccountSetup(user.hasCompletedAccountChoice());
        if (user.signOutGeneration() != signOutGeneration_)
            signOutGenerationChanged(user.signOutGeneration());
    });
    window_->onboarding().reconcileAccountSetup(user.hasCompletedAccountChoice());
    // Each window brings the account in line with the stored session as it starts.
    user.restoreSessionIfNeeded(guarded(
        [this, &user] { window_->onboarding().reconcileAccountSetup(user.hasCompletedAccountChoice()); }));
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
    if (first && window && window->is_active() && !window_->popovers().isDownloadsPopoverPresented()) {
        window_->popovers().markDownloadsOpeningUnasked();
        showDownloads();
    }
}

void ContentView::tourTipsMayHaveChanged() {
    auto& tour = window_->initialTour();
    const auto tip = tour.initialTourTip();
    if (tip != shownTourTip_) {
        const auto previous = std::exchange(shownTourTip_, tip);
        // The assistant was opened for its tip: the tour's end closes it, while
        // going back leaves it as the user left it.
        if (previous == InitialTourTip::ask &&
            window_->onboarding().initialOnboardingStep() != InitialOnboardingStep::tour)
            closeAISidebar();
    }
    const auto preparing = tour.preparingInitialTourTip();
    if (preparing == preparingTourTip_)
        return;
    preparingTourTip_ = preparing;
    if (preparing != InitialTourTip::ask)
        return;
    openAISidebar();
    // Two turns of the main loop later the assistant has been laid out and
    // the tip can point at it.
    runSoon([this] {
        runSoon([this] { window_->initialTour().presentPreparedInitialTourTip(InitialTourTip::ask); });
    });
}

void ContentView::openURL(const Url& url) {
    store_->openHandedOverURL(url);
    // The page starts loading now rather than at the next turn: at launch the
    // window is realized before that turn comes, which takes about as long.
    refresh();
}

void ContentView::applyWebsiteAppearance() {
    const auto appearance =
        websiteAppearanceFromStoredValue(services_.preferences().string(websiteAppearancePreferenceKey));
    coordinator_->updateWebsiteAppearance(appearance, systemAppearance_.colorScheme() == ColorScheme::dark);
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
    auto alive = lifetime_.observer();
    return [alive, step = std::move(step)] {
        if (alive.isAlive())
            step();
    };
}

BrowserCommandActions ContentView::browserCommandActions() {
    BrowserStore& store = *store_;
    auto alive = lifetime_.observer();
    BrowserWindowCommandState w;
    w.toggleSidebar = guarded([this] { toggleSidebar(); });
    w.showSidebar = guarded([this] {
        state_.dockSidebar();
        scheduleRefresh();
    });
    w.isSidebarVisible = state_.isSidebarVisible;
    w.afterSidebarLayout = [this, alive](std::function<void()> step) {
        if (alive.isAlive())
            afterSidebarInPlace(std::move(step));
    };
    w.toggleAISidebar = guarded([this] { toggleAISidebar(); });
    w.closeAISidebar = guarded([this] { closeAISidebar(); });
    w.isAISidebarVisible = state_.isAISidebarVisible;
    w.toggleFullScreen = guarded([this] { toggleFullScreen(); });
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
        w.isFullScreen = window->is_fullscreen();
    w.toggleHistory = guarded([this] {
        state_.isHistoryPresented = !state_.isHistoryPresented;
        scheduleRefresh();
    });
    w.isHistoryVisible = state_.isHistoryPresented;
    w.closeWindow = guarded([this] { closeWindow(); });
    w.printTab = [this, alive](const Uuid& tabID) {
        if (alive.isAlive())
            coordinator_->printPage(tabID);
    };
    auto& palette = window_->palette();
    w.openNewTabPalette = guarded([&palette] { palette.openNewTabCommandPalette(); });
    w.focusAddressBar = guarded([&palette] { palette.focusAddressBar(); });
    w.openCommandPalette = guarded([&palette] { palette.openCommandPalette(); });
    if (!isPrivate_)
        w.presentClearBrowsingData = guarded([this, &store] {
            views::ClearBrowsingDataDialog::present(
                *this, services_, ClearBrowsingDataPrompt::currentSpace(store, store.activeSpaceID()));
        });
    auto& pages = window_->pageState();
    w.toggleReader = guarded([&pages] { pages.toggleReaderForActiveTab(); });
    w.canToggleReader = pages.canToggleReaderForActiveTab();
    w.isReaderActive = pages.isReaderActiveForActiveTab();
    auto& onboarding = window_->onboarding();
    w.startQuickTour = guarded([&onboarding] { onboarding.showQuickTour(); });
    w.openLocalFile = guarded([&store] { store.openLocalFileViaPanel(); });
    auto& pageExport = window_->pageExport();
    w.saveActiveTabAsWebArchive = guarded([&pageExport] { pageExport.saveActiveTabAsWebArchive(); });
    w.exportActiveTabAsPDF = guarded([&pageExport] { pageExport.exportActiveTabAsPDF(); });
    // From the menu bar, once its menu has closed and given the keyboard back.
    w.editFocused = [this, alive](TextEditingCommand command) {
        Glib::signal_idle().connect_once([this, alive, command] {
            // The window's focus observer keeps it: the field focused now, or the last one.
            GtkWidget* field = alive.isAlive() ? editingFocus_.get() : nullptr;
            if (!field)
                return;
            if (!gtk_widget_has_focus(field))
                refocus(field);
            editFocusedWidget(field, command);
        });
    };
    w.copyURL = guarded([&store] { store.copyActiveTabURL(CopyFormat::plain); });
    w.copyURLAsMarkdown = guarded([&store] { store.copyActiveTabURL(CopyFormat::markdown); });
    auto& findBar = window_->findBar();
    w.showFindBar = guarded([&findBar] { findBar.showFindBar(); });
    w.findNext = guarded([&findBar] { findBar.findNext(); });
    w.findPrevious = guarded([&findBar] { findBar.findPrevious(); });
    w.zoomIn = guarded([&store] { store.zoomInActiveTab(); });
    w.zoomOut = guarded([&store] { store.zoomOutActiveTab(); });
    w.resetZoom = guarded([&store] { store.resetZoomForActiveTab(); });
    return BrowserCommandBinding::make(*window_, w);
}

// --- keys and pointer -----------------------------------------------------------

void ContentView::buildShortcuts() {
    auto& s = shortcuts_;
    BrowserStore& store = *store_;
    s.onCommandT = [this] { openNewTabFlow(); };
    s.onCommandW = [this] { closeTabOrWindow(); };
    s.onReopenClosedTab = [&store] { store.reopenLastClosedTab(); };
    s.onFocusAddressBar = [this] { window_->palette().focusAddressBar(); };
    s.onCopyURL = [&store] { store.copyActiveTabURL(CopyFormat::plain); };
    s.onCopyURLAsMarkdown = [&store] { store.copyActiveTabURL(CopyFormat::markdown); };
    s.onCaptureFullPage = [&store] { store.captureActiveTabPage(); };
    auto& findBar = window_->findBar();
    s.onFindNext = [&findBar] { findBar.findNext(); };
    s.onFindPrevious = [&findBar] { findBar.findPrevious(); };
    auto& switcher = window_->tabSwitcher();
    s.onControlTab = [&switcher] { switcher.switchTabInRecentOrder(1, SwitcherPreview::keepsOpen); };
    s.onControlShiftTab = [&switcher] { switcher.switchTabInRecentOrder(-1, SwitcherPreview::keepsOpen); };
    s.onControlReleased = [&switcher] { switcher.finishTabSwitcherInteraction(); };
    s.onZoomIn = [&store] { store.zoomInActiveTab(); };
    s.onZoomOut = [&store] { store.zoomOutActiveTab(); };
    s.onResetZoom = [&store] { store.resetZoomForActiveTab(); };
    s.onPinOrUnpinTab = [&store] { store.togglePinForActiveTab(); };
    s.onToggleSidebar = [this] { toggleSidebar(); };
    s.onToggleAISidebar = [this] { toggleAISidebar(); };
    s.onFindInPage = [this] { showFind(); };
    s.onReload = [&store] { store.reloadActiveTab(); };
    s.onReloadFromOrigin = [&store] { store.reloadActiveTabFromOrigin(); };
    s.onStopLoading = [&pages = window_->pageState()] { return pages.stopLoadingActiveTabIfLoading(); };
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
    passShortcutsThroughPopovers();
    titleMessageDialogsByTheirMessage();
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this, keys = keys.get()](guint keyval, guint keycode, Gdk::ModifierType state) {
            return handleKey(*keys, keyval, keycode, state);
        },
        false);
    keys->signal_key_released().connect([this](guint keyval, guint, Gdk::ModifierType state) {
        // Ctrl and Super both stand for Control (Ctrl+Tab, Super+Tab).
        if (keyval == GDK_KEY_Control_L || keyval == GDK_KEY_Control_R || keyval == GDK_KEY_Super_L ||
            keyval == GDK_KEY_Super_R) {
            KeyboardShortcutMonitor::handleModifiersChanged(false, shortcuts_);
            return;
        }
        // A cycle started by a chord without Control (Alt+J recorded for Next
        // Recent Tab) ends when the last of its modifiers is let go.
        if (window_->tabSwitcher().isTabSwitcherCycling() && isLastModifierReleased(keyval, state))
            KeyboardShortcutMonitor::handleModifiersChanged(false, shortcuts_);
    });
    // On the window itself: when the focused web view leaves its host, GTK
    // sends keys to the window alone, past a controller on this view.
    signal_realize().connect([this, keys] {
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) {
            window->add_controller(keys);
            keysWindow_ = window;
            focusKeeper_ =
                std::make_unique<views::WindowFocusKeeper>(*window, focusSink_, [this]() -> Gtk::Widget* {
                    auto id = store_->activeTabID();
                    auto* view = id ? coordinator_->existingWebView(*id) : nullptr;
                    return view ? Glib::wrap(GTK_WIDGET(view)) : nullptr;
                });
        }
    });
    signal_unrealize().connect([this, keys] {
        focusKeeper_.reset();
        if (keysWindow_)
            keysWindow_->remove_controller(keys);
        keysWindow_ = nullptr;
    });
    // After the layers' own handlers, which may have focused something.
    signal_map().connect(
        [this] {
            if (focusKeeper_)
                focusKeeper_->windowShown();
        },
        true);

    auto motion = Gtk::EventControllerMotion::create();
    motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto moved = [this](double x, double) {
        // A menu or popover open from the revealed sidebar hangs from it: the
        // sidebar stays until it closes, or it would take its anchor away.
        if (state_.isOverlaying() && x > SidebarRevealState::hideDistance && showsPopover(sidebar_))
            return;
        if (state_.pointerMoved(x))
            scheduleRefresh();
    };
    motion->signal_motion().connect(moved);
    motion->signal_enter().connect(moved);
    add_controller(motion);

    // The mouse's back and forward buttons, over the page as over the chrome.
    auto sideButtons = Gtk::GestureClick::create();
    sideButtons->set_button(0);
    sideButtons->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    sideButtons->signal_pressed().connect([this, gesture = sideButtons.get()](int, double, double) {
        const guint button = gesture->get_current_button();
        if (button != backMouseButton && button != forwardMouseButton)
            return;
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        if (button == backMouseButton)
            store_->goBack();
        else
            store_->goForward();
    });
    add_controller(sideButtons);
}

// A menu key that is also a field's editing key (Ctrl+Y, redo) would be taken
// by the application's accelerators, which GTK runs before the field: such a
// press goes straight to the field.
bool ContentView::giveFieldItsEditingKey(Gtk::EventControllerKey& keys, guint keyval,
                                         Gdk::ModifierType state) {
    Gtk::Widget* focus = keysWindow_ ? keysWindow_->get_focus() : nullptr;
    auto* application = keysWindow_ ? keysWindow_->get_application().get() : nullptr;
    if (!focus || !application)
        return false;
    using Modifier = Gdk::ModifierType;
    const auto modifiers =
        state & (Modifier::CONTROL_MASK | Modifier::SHIFT_MASK | Modifier::ALT_MASK | Modifier::SUPER_MASK);
    char* name = gtk_accelerator_name(gdk_keyval_to_lower(keyval), static_cast<GdkModifierType>(modifiers));
    const bool isMenuKey = name && !application->get_actions_for_accel(name).empty();
    g_free(name);
    if (!isMenuKey)
        return false;
    keys.forward(*focus);
    return true;
}

bool ContentView::typeIntoNewTabPalette(Gtk::EventControllerKey& keys, guint keyval,
                                        Gdk::ModifierType state) {
    // Only the sink, which holds the focus while no page can: a control the
    // user moved to with Tab keeps its keys.
    Gtk::Widget* focus = keysWindow_ ? keysWindow_->get_focus() : nullptr;
    if (focus && focus != &focusSink_)
        return false;
    const auto active = store_->activeTab();
    if (active && active->url)
        return false;
    // Space stays a key of its own; shortcuts stay shortcuts.
    const gunichar character = gdk_keyval_to_unicode(keyval);
    if (character == 0 || !g_unichar_isgraph(character) || views::holdsShortcutModifier(state))
        return false;
    openNewTabFlow();
    if (!window_->palette().isCommandPalettePresented())
        return false;
    if (pendingRefresh_.connected())
        runPendingRefresh();
    return palette_->takeTyping(keys, keyval, state);
}

bool ContentView::handleKey(Gtk::EventControllerKey& keys, guint keyval, guint keycode,
                            Gdk::ModifierType state) {
    auto& switcher = window_->tabSwitcher();
    if (keyval == GDK_KEY_Escape && switcher.isTabSwitcherCycling()) {
        switcher.cancelTabSwitcherInteraction();
        return true;
    }
    // The palette's own keys come first while it is open in this window;
    // asked for a moment ago, it is shown first so no typing goes astray.
    if (window_->palette().isCommandPalettePresented()) {
        const bool toField = palette_->fieldHasFocus();
        if (pendingRefresh_.connected())
            runPendingRefresh();
        if (palette_->handleKey(keyval, state))
            return true;
        if (!toField && palette_->takeTyping(keys, keyval, state))
            return true;
    }
    // F5 reloads, as browsers on this desktop do, and with Ctrl or Shift
    // reloads from the origin.
    using Modifier = Gdk::ModifierType;
    if (keyval == GDK_KEY_F5 && (state & (Modifier::ALT_MASK | Modifier::SUPER_MASK)) == Modifier{}) {
        if ((state & (Modifier::CONTROL_MASK | Modifier::SHIFT_MASK)) != Modifier{})
            store_->reloadActiveTabFromOrigin();
        else
            store_->reloadActiveTab();
        return true;
    }
    const Gtk::Widget* focus = keysWindow_ ? keysWindow_->get_focus() : nullptr;
    auto press = views::readShortcutKeyPress(keys, keyval, keycode, state, focus);
    // A text field inside the page counts as much as one of the window's.
    press.inTextField = press.inTextField || coordinator_->isEditingText(focus);
    if (press.inTextField && KeyboardShortcutMonitor::isTextEditingChord(press))
        return giveFieldItsEditingKey(keys, keyval, state);
    if (KeyboardShortcutMonitor::handle(press, shortcuts_))
        return true;
    return !window_->palette().isCommandPalettePresented() && typeIntoNewTabPalette(keys, keyval, state);
}

} // namespace orvane::views

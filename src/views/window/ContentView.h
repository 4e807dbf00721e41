#pragma once

#include "models/BrowserCommandActions.h"
#include "models/ColorScheme.h"
#include "models/ContentViewState.h"
#include "models/InitialTourTip.h"
#include "platform/GObjectRef.h"
#include "platform/LifetimeToken.h"
#include "platform/ScopedTickCallback.h"
#include "platform/Subscriptions.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/KeyboardShortcutMonitor.h"
#include "views/CairoDrawingMemory.h"
#include "views/SystemAppearanceObserver.h"
#include "views/sidebar/SidebarView.h"
#include "views/spaces/SidebarBackdropBox.h"
#include "views/spaces/WindowBackdropPainter.h"
#include "views/window/SidebarPicture.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane {
class ApplicationServices;
class BrowserStore;
class WebViewCoordinator;
} // namespace orvane

namespace orvane::views {

class GtkWindowPlatform;
class WebViewContainer;
class CommandPaletteView;
class CopiedURLToastView;
class HistoryView;
class InitialOnboardingCanvas;
class AISidebarResizeHandle;
class KivoSidebarView;
class LinkHoverPreviewPill;
class PrivacyReportView;
class RelaunchAlert;
class StorageNoticeView;
class TabSwitcherOverlay;
class FloatingMiniPlayerLayer;
class WindowFocusKeeper;

// The root of a normal or private browser window: owns the window's store and
// web-view coordinator, stacks the layers (content area with the assistant
// panel, sidebar, hovered-link pill, tab switcher, palette, notices) and turns
// keys, pointer movement and window events into the window's actions.
// Any Gtk::Window can host it; every deferred step it schedules is dropped
// with it.
class ContentView : public Gtk::Overlay {
public:
    // Shows a finished window model, which the application built with the
    // window's coordinator and platform over the process's services
    // (app/WindowContents); the view keeps them for the window's life and is
    // the platform's widget until it is disposed.
    ContentView(ApplicationServices& services, std::unique_ptr<BrowserWindowModel> window,
                std::shared_ptr<WebViewCoordinator> coordinator, std::shared_ptr<GtkWindowPlatform> platform);
    ~ContentView() override;

    // The window's custom title bar: empty, since the sidebar carries the window buttons.
    static Gtk::Widget& makeTitlebar();

    bool isPrivate() const { return isPrivate_; }
    BrowserWindowModel& windowModel() { return *window_; }
    BrowserStore& store() { return *store_; }
    WebViewCoordinator& coordinator() { return *coordinator_; }
    const ContentViewState& state() const { return state_; }
    WebViewContainer& webViewContainer() { return *container_; }
    // Whether the last frame drew the sidebar as one drawing over its backdrop.
    bool drawsSidebarAsOnePicture() const { return sidebarPicture_.drawsOnePicture(); }
    // Whether the last frame drew the drawn page's inner part before the rest.
    bool drawsPageFirst() const { return drawsPageFirst_; }
    views::SpaceSwitchDrawingMemory& spaceSwitchDrawingMemory() { return switchDrawingMemory_; }
    views::TabSwitcherOverlay& tabSwitcher() { return *tabSwitcher_; }
    // Holds the switcher while it fades in and out.
    Gtk::Revealer& tabSwitcherLayer() { return tabSwitcherLayer_; }

    // The assistant width the window scene keeps ("orvane.aiSidebarWidth.vudLayout").
    void setAISidebarWidth(double width);
    sigc::signal<void(double)>& signalAISidebarWidthChanged() { return aiSidebarWidthChanged_; }
    // Republished after every change of what the menus read.
    sigc::signal<void()>& signalStateChanged() { return stateChanged_; }

    // The window's commands and flags as the menu bar reads them, built from
    // the current state; its actions do nothing once the view is gone.
    BrowserCommandActions browserCommandActions();

    // Window actions shared by keys, menus and the sidebar.
    void openNewTabFlow();
    void closeTabOrWindow();
    void toggleSidebar();
    // The window's own full screen (F11), beside a page's element full screen.
    void toggleFullScreen();
    void showFind();
    void showHistory();
    void showDownloads();
    void showSiteInfo();
    void showQuickTour();
    void openAISidebar();
    void closeAISidebar();
    void toggleAISidebar();

    // The window's keyboard commands, as the key monitor calls them.
    const WindowShortcutCallbacks& shortcutCallbacks() const { return shortcuts_; }
    // A new sign-out generation of the account: the card shows for 2 s after the last.
    void signOutGenerationChanged(std::int64_t generation);
    // An address the system handed to this window.
    void openURL(const Url& url);
    // Saves the session now; a private window also drops its pages.
    void windowWillClose();
    void applyWebsiteAppearance();
    // The window's light or dark scheme: dark in a private window, else the
    // active Space's appearance (or its preview), else the system's.
    ColorScheme resolvedColorScheme() const;

protected:
    // The themed backdrop under every layer.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    // Where only the backdrop lies under the sidebar's picture `sidebar`,
    // beside the drawn `page`: all of it, or none.
    std::optional<graphene_rect_t> onlyBackdropUnder(GskRenderNode* sidebar,
                                                     const std::optional<graphene_rect_t>& page) const;

private:
    void buildLayers();
    void buildShortcuts();
    void installControllers();
    Gtk::Window* keysWindow_ = nullptr;
    std::unique_ptr<views::WindowFocusKeeper> focusKeeper_;
    // The parts of the window a change of its model is read into on the
    // next turn, where several fields change together and the part is
    // heavy; `window` is all of them and the view's own state.
    using Parts = unsigned;
    struct Part {
        static constexpr Parts contentArea = 1 << 0;
        static constexpr Parts miniPlayer = 1 << 1;
        static constexpr Parts palette = 1 << 2;
        static constexpr Parts tabSwitcher = 1 << 3;
        static constexpr Parts commands = 1 << 4;
        static constexpr Parts window = 1 << 5;
    };
    void scheduleRefresh();
    void schedule(Parts parts);
    void runPendingRefresh();
    // Listens to the fields each part of the window draws.
    void watchWindowModel();
    // An edit of one tab refreshes the window only where it shows that tab.
    void tabItemsChanged(const ItemChanges& changes);
    void refresh();
    // The page or the History view, with the strips beside them.
    void refreshContentArea(bool onboarding);
    void showPageFullscreen(bool fullscreen);
    // The hovered link's address in the free area's bottom-leading corner.
    void refreshLinkPill(bool onboarding);
    void refreshTabSwitcher();
    void updatePalette();
    void refreshSidebar();
    // Shows or drops the History view; a change of Space builds a new one.
    void refreshHistoryView(bool shown);
    // Opens or closes the privacy report sheet as the store's flag says.
    void refreshPrivacyReport();
    // The sidebar's inputs: the window's toggle and the process's update and what's-new prompts.
    views::SidebarView::Inputs sidebarInputs();
    void refreshNotices();
    void refreshKivoSidebar();
    void buildKivoSidebar();
    // Shows the floating mini player exactly while the store names a floating tab and its state.
    void refreshMiniPlayer(bool onboarding);
    // Fades the shown mini player out and drops it afterwards.
    void dismissMiniPlayerLayer();
    void applyColorScheme();
    void animateSidebarTo(double progress);
    bool positionLayer(Gtk::Widget* widget, Gdk::Rectangle& allocation);
    // The assistant's resize strip over the panel's leading edge.
    bool positionContentLayer(Gtk::Widget* widget, Gdk::Rectangle& allocation);
    bool positionMiniPlayer(Gdk::Rectangle& allocation);
    // Runs once the next frame has painted, at the latest after the timeout.
    void afterNextPaint(double timeoutSeconds, std::function<void()> step);
    void afterSidebarInPlace(std::function<void()> step);
    void closeWindow();
    void watchWindowActivity();
    // The account state at window start, and when it changes.
    void watchAccount();
    void downloadsMayHaveChanged();
    // The tour's assistant tip: the assistant opens before the tip shows and closes after it.
    void tourTipsMayHaveChanged();
    // Wraps a step so it does nothing once this view is gone.
    std::function<void()> guarded(std::function<void()> step);
    // Runs on the main loop's next turn, never after the view is gone.
    void runSoon(std::function<void()> step);
    bool handleKey(Gtk::EventControllerKey& keys, guint keyval, guint keycode, Gdk::ModifierType state);
    bool giveFieldItsEditingKey(Gtk::EventControllerKey& keys, guint keyval, Gdk::ModifierType state);
    // A character typed where nothing takes it (a new private window, a Space
    // with no tab left) goes into a new tab's palette instead of nowhere.
    bool typeIntoNewTabPalette(Gtk::EventControllerKey& keys, guint keyval, Gdk::ModifierType state);

    ApplicationServices& services_;
    bool isPrivate_;
    ContentViewState state_;
    SystemAppearanceObserver systemAppearance_;
    sigc::connection systemAppearanceObserver_;
    std::shared_ptr<WebViewCoordinator> coordinator_;
    std::unique_ptr<BrowserWindowModel> window_;
    BrowserStore* store_ = nullptr;
    std::shared_ptr<GtkWindowPlatform> platform_;
    std::unique_ptr<views::RelaunchAlert> relaunchAlert_;
    std::unique_ptr<views::WindowBackdropPainter> backdrop_;
    WindowShortcutCallbacks shortcuts_;

    Gtk::Overlay contentStack_;
    WebViewContainer* container_ = nullptr;
    Gtk::Widget* pageClip_ = nullptr; // holds container_, whose width may not widen the window
    views::KivoSidebarView* kivoSidebar_ = nullptr;
    views::AISidebarResizeHandle* aiSidebarResizeHandle_ = nullptr;
    views::SidebarBackdropBox sidebar_;
    views::SidebarPicture sidebarPicture_;
    bool drawsPageFirst_ = false;
    views::SidebarView* sidebarView_ = nullptr;
    Gtk::Box historyHost_;
    views::HistoryView* historyView_ = nullptr;
    std::unique_ptr<views::PrivacyReportView> privacyReport_;
    views::FloatingMiniPlayerLayer* miniPlayer_ = nullptr;
    views::FloatingMiniPlayerLayer* leavingMiniPlayer_ = nullptr;
    views::InitialOnboardingCanvas* onboarding_ = nullptr;
    Gtk::Box notices_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Box focusSink_;
    Gtk::Box signOutCard_;
    views::CommandPaletteView* palette_ = nullptr;
    views::TabSwitcherOverlay* tabSwitcher_ = nullptr;
    Gtk::Revealer tabSwitcherLayer_;
    views::LinkHoverPreviewPill* linkPill_ = nullptr;
    views::CopiedURLToastView* toastView_ = nullptr;
    views::StorageNoticeView* storageNoticeView_ = nullptr;

    double sidebarProgress_ = 1;
    double sidebarAnimationFrom_ = 1;
    double sidebarAnimationTarget_ = 1;
    gint64 sidebarAnimationStart_ = 0;
    ScopedTickCallback sidebarTick_;
    std::vector<std::function<void()>> afterSidebarSlide_; // waiting for the sidebar to stand in place

    sigc::signal<void()> afterPaint_;
    Glib::RefPtr<Gdk::FrameClock> frameClock_;
    ScopedSignalHandler afterPaintHandler_;
    sigc::connection pendingRefresh_;
    Parts pendingParts_ = 0;
    Subscriptions modelObservers_;
    sigc::connection preferencesObserver_;
    sigc::connection developerModeObserver_;
    sigc::connection signOutTimer_;
    sigc::connection windowActiveObserver_;
    sigc::connection windowFullscreenObserver_;
    sigc::connection windowFocusObserver_;
    // The widget of this window that had the keyboard last.
    WeakGObject<GtkWidget> editingFocus_;
    sigc::connection updatesObserver_;
    sigc::connection whatsNewObserver_;
    sigc::connection pageFullscreenObserver_;
    bool pageFullscreen_ = false;
    sigc::connection tourTipObserver_;
    sigc::connection accountObserver_;
    sigc::connection preparingTourTipObserver_;
    std::optional<Uuid> firstDownloadID_;
    std::optional<InitialTourTip> shownTourTip_;
    std::optional<InitialTourTip> preparingTourTip_;
    std::vector<sigc::connection> deferred_;
    LifetimeToken lifetime_;
    std::int64_t signOutGeneration_ = 0;
    bool hasClosed_ = false;
    views::SpaceSwitchDrawingMemory switchDrawingMemory_{*this};

    sigc::signal<void(double)> aiSidebarWidthChanged_;
    sigc::signal<void()> stateChanged_;
};

} // namespace orvane::views

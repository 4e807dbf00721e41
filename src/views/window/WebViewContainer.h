#pragma once

#include "models/BrowserTab.h"
#include "models/ContentAreaGeometry.h"
#include "models/TabLoadFailure.h"
#include "platform/GObjectRef.h"
#include "views/window/SurfaceCard.h"
#include "web/BrowserInterfaceInsets.h"

#include <gdkmm/rectangle.h>
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {
class BrowserStore;
class BrowserWindowModel;
class FindBarModel;
class OnboardingModel;
class SpaceSetupModel;
class WebViewCoordinator;
class WebViewHostContainer;
} // namespace orvane

namespace orvane::views {

class SplitPaneRow;
class DeveloperToolbar;
class SplitDropSurface;
class BrowserInterfaceMask;
class SpaceSetupCanvas;
class PrivateBrowsingExplainer;

// The content area beside the sidebar: the active tab's page, the welcome
// page, an empty-tab target, the split panes, or the Space's canvas, on a
// rounded surface card; the find bar and loading pill above.
class WebViewContainer : public Gtk::Overlay {
public:
    static constexpr double defaultSurfaceCornerRadius = 12;
    static constexpr double defaultSurfacePadding = 8;

    // What the content area shows, chosen in this order.
    enum class Content { spaceSetup, empty, singleTab, splitRow };

    WebViewContainer(BrowserWindowModel& model, WebViewCoordinator& coordinator);
    ~WebViewContainer() override;

    // Rebuilds from the store and the window's strips: the sidebar's and a
    // trailing panel's widths, which the page is laid out beside.
    void update(BrowserInterfaceInsets visibleInterfaceInsets, bool attachesToTrailingPanel,
                double slideOverTrailingInset);
    // While a page shows an element full screen, the surface has no margin,
    // corners, border or toolbar: the page alone fills it.
    void setPageFullscreen(bool fullscreen) { pageFullscreen_ = fullscreen; }

    // The shown page's loading pill, when the page is that tab's.
    void showLoading(const Uuid& tabID);

    static Content chooseContent(const BrowserStore& store, const SpaceSetupModel& setup,
                                 const OnboardingModel& onboarding);
    Content content() const { return content_; }
    BrowserInterfaceInsets webContentInsets() const;
    // Where pages are shown, in `target`'s coordinates: the shown page's
    // view, else the visible part of the card. None before it is laid out.
    std::optional<Gdk::Rectangle> pageArea(Gtk::Widget& target) const;
    // Where the shown page has drawn itself opaque, in the coordinates of
    // `target`, one of its ancestors: nothing under it there shows. None
    // while it has not drawn, or shows through a translucent layer.
    std::optional<graphene_rect_t> drawnPageArea(const Gtk::Widget& target) const;
    // The shown page's own picture, the node this frame holds of it (a new
    // reference, or none): asked in a frame in which drawnPageArea found
    // the page drawn.
    GskRenderNode* drawnPagePicture() const;

private:
    void showSingleTab(const BrowserTab& tab);
    void showEmpty(bool isSpaceSetup);
    void showSplitRow();
    // The developer toolbar above the page host while the tab's site is in
    // developer mode.
    void showDeveloperToolbar(const BrowserTab& tab);
    // Puts the tab's error page over the page host, or none without a failure.
    void showRecovery(const BrowserTab& tab, Gtk::Overlay& page);
    void clearSurface();
    void updateFindBar();
    void updateDropSurface();

    BrowserWindowModel& model_;
    BrowserStore& store_;
    FindBarModel& findBarModel_;
    WebViewCoordinator& coordinator_;
    BrowserInterfaceInsets visibleInterfaceInsets_;
    bool attachesToTrailingPanel_ = false;
    bool pageFullscreen_ = false;
    Content content_ = Content::empty;
    std::optional<Uuid> shownTabID_;
    std::string shownSignature_;

    BrowserInterfaceMask* mask_ = nullptr;
    SurfaceCard surface_;
    Gtk::Box slot1_{Gtk::Orientation::VERTICAL};
    WebViewHostContainer* host_ = nullptr;
    Gtk::Widget* welcome_ = nullptr;
    SpaceSetupCanvas* canvas_ = nullptr;
    PrivateBrowsingExplainer* explainer_ = nullptr;
    // Each failed tab's error page, made when the tab is first shown with
    // that failure and kept, out of the window while other tabs show, until
    // the failure changes or clears.
    struct KeptRecovery {
        TabLoadFailure failure;
        GObjectRef<GtkWidget> held;
        Gtk::Widget* view;
    };
    std::unordered_map<Uuid, KeptRecovery> recoveries_;
    Gtk::Widget* recovery_ = nullptr;     // the one shown
    Gtk::Overlay* pageOverlay_ = nullptr; // the host's, under the pill and the error page
    Gtk::Widget* loadingPill_ = nullptr;
    Gtk::Widget* findBar_ = nullptr;
    SplitPaneRow* splitRow_ = nullptr;
    Gtk::Box* pageColumn_ = nullptr; // the toolbar above the page host
    DeveloperToolbar* developerToolbar_ = nullptr;
    SplitDropSurface* dropSurface_ = nullptr;
};

} // namespace orvane::views

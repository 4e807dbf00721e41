#include "views/window/WebViewContainer.h"

#include "models/LocalDevelopment.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/CommandPaletteModel.h"
#include "stores/FindBarModel.h"
#include "stores/InitialTourModel.h"
#include "stores/OnboardingModel.h"
#include "stores/PageStateModel.h"
#include "stores/SpaceSetupModel.h"
#include "stores/TabDragModel.h"
#include "views/onboarding/WelcomeToOrvanePage.h"
#include "views/ui/TabRecoveryView.h"
#include "views/window/overlays/BrowserInterfaceMask.h"
#include "views/window/overlays/DeveloperToolbar.h"
#include "views/window/overlays/EmptyTabSurface.h"
#include "views/window/overlays/FindBarView.h"
#include "views/window/overlays/PageLoadingPill.h"
#include "views/window/overlays/PrivateBrowsingExplainer.h"
#include "views/window/overlays/SpaceSetupCanvas.h"
#include "views/window/overlays/SplitDropSurface.h"
#include "views/window/split/SplitPaneRow.h"
#include "web/WebViewCoordinator.h"
#include "web/WebViewHostContainer.h"

#include <gtkmm/button.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>

namespace orvane::views {

namespace {

// The surface card's fill, and the page's own over it, as much of the
// scheme's surface fill.
constexpr double surfaceFillAlpha = 0.74;
constexpr double pageFillAlpha = 0.72;

BrowserInterfaceInsets toInsets(InterfaceStrips strips) {
    return {strips.leading, strips.trailing};

} // namespace orvane::views
InterfaceStrips toStrips(BrowserInterfaceInsets insets) {
    return {insets.leading, insets.trailing};
}

} // namespace

WebViewContainer::WebViewContainer(BrowserWindowModel& model, WebViewCoordinator& coordinator)
    : model_(model), store_(model.store()), findBarModel_(model.findBar()), coordinator_(coordinator),
      surface_("orvane-surface", surfaceFillAlpha, defaultSurfaceCornerRadius, defaultSurfaceCornerRadius,
               [this](const Gtk::Widget& target) { return drawnPageArea(target); }) {
    set_name("web-view-container");
    set_hexpand(true);
    set_vexpand(true);
    surface_.set_hexpand(true);
    surface_.set_vexpand(true);
    surface_.add_css_class("orvane-surface");
    // The card draws its own shadow and clips what it shows to its corners.
    surface_.add_css_class("orvane-content-card");
    // The surface spans the whole area, under the sidebar and panel strips too;
    // the mask cuts it back beside them, or the card itself under a drawn page.
    mask_ = Gtk::make_managed<BrowserInterfaceMask>();
    mask_->set_name("browser-interface-mask");
    mask_->setChild(surface_);
    mask_->setChildClipsItself([this] { return surface_.clipsItselfToFrame(); });
    surface_.setFrame([this](const Gtk::Widget& card) -> std::optional<SurfaceCard::Frame> {
        graphene_point_t origin;
        const graphene_point_t zero = GRAPHENE_POINT_INIT(0, 0);
        if (!gtk_widget_compute_point(const_cast<GtkWidget*>(card.gobj()), GTK_WIDGET(mask_->gobj()), &zero,
                                      &origin))
            return std::nullopt;
        SurfaceCard::Frame frame = mask_->shape();
        gsk_rounded_rect_offset(&frame.visible, -origin.x, -origin.y);
        graphene_rect_offset(&frame.shadowArea, -origin.x, -origin.y);
        return frame;
    });
    set_child(*mask_);
}

WebViewContainer::~WebViewContainer() = default;

WebViewContainer::Content WebViewContainer::chooseContent(const BrowserStore& store,
                                                          const SpaceSetupModel& setup,
                                                          const OnboardingModel& onboarding) {
    if (onboarding.isInitialSpaceSetupPresented() || setup.isCreateSpacePresented())
        return Content::spaceSetup;
    if (!store.activeTab())
        return Content::empty;
    if (store.displayedSplitTabs().size() < 2)
        return Content::singleTab;
    return Content::splitRow;
}

BrowserInterfaceInsets WebViewContainer::webContentInsets() const {
    return toInsets(
        ContentAreaGeometry::webContentInsets(toStrips(visibleInterfaceInsets_), defaultSurfacePadding));
}

std::optional<Gdk::Rectangle> WebViewContainer::pageArea(Gtk::Widget& target) const {
    const Gtk::Widget* area = &surface_;
    if (host_ && host_->get_mapped())
        area = host_;
    else if (const Gtk::Widget* shown = surface_.get_first_child(); shown && shown->get_mapped())
        area = shown;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(const_cast<GtkWidget*>(area->gobj()), target.gobj(), &bounds))
        return std::nullopt;
    // The surface and what fills it without a page span the sidebar's strip
    // too: only the card's visible part is page area.
    graphene_point_t origin;
    const graphene_point_t zero = GRAPHENE_POINT_INIT(0, 0);
    if (area != host_ && gtk_widget_compute_point(GTK_WIDGET(mask_->gobj()), target.gobj(), &zero, &origin)) {
        graphene_rect_t card = mask_->shape().visible.bounds;
        graphene_rect_offset(&card, origin.x, origin.y);
        graphene_rect_t visible;
        if (graphene_rect_intersection(&bounds, &card, &visible))
            bounds = visible;
    }
    return Gdk::Rectangle(
        static_cast<int>(std::lround(bounds.origin.x)), static_cast<int>(std::lround(bounds.origin.y)),
        static_cast<int>(std::lround(bounds.size.width)), static_cast<int>(std::lround(bounds.size.height)));
}

std::optional<graphene_rect_t> WebViewContainer::drawnPageArea(const Gtk::Widget& target) const {
    if (content_ != Content::singleTab || !host_ || !host_->showsDrawnPage())
        return std::nullopt;
    // Only when drawn straight through its ancestors: moved, never faded or scaled.
    const Gtk::Widget* layer = host_;
    for (; layer && layer != &target; layer = layer->get_parent())
        if (layer->get_opacity() < 1)
            return std::nullopt;
    graphene_matrix_t transform;
    if (layer != &target || !gtk_widget_compute_transform(const_cast<GtkWidget*>(GTK_WIDGET(host_->gobj())),
                                                          const_cast<GtkWidget*>(target.gobj()), &transform))
        return std::nullopt;
    double xx = 0, yx = 0, xy = 0, yy = 0, x0 = 0, y0 = 0;
    if (!graphene_matrix_to_2d(&transform, &xx, &yx, &xy, &yy, &x0, &y0) || xx != 1 || yy != 1 || xy != 0 ||
        yx != 0)
        return std::nullopt;
    graphene_rect_t area;
    graphene_rect_init(&area, float(x0), float(y0), float(host_->get_width()), float(host_->get_height()));
    return area;
}

GskRenderNode* WebViewContainer::drawnPagePicture() const {
    // Asked once drawnPageArea has found the page drawn in this frame.
    return content_ == Content::singleTab && host_ ? host_->drawnPagePicture() : nullptr;
}

void WebViewContainer::update(BrowserInterfaceInsets visibleInterfaceInsets, bool attachesToTrailingPanel,
                              double slideOverTrailingInset) {
    visibleInterfaceInsets_ = visibleInterfaceInsets;
    attachesToTrailingPanel_ = attachesToTrailingPanel;
    const double padding = pageFullscreen_ ? 0 : defaultSurfacePadding;
    const int p = static_cast<int>(padding);
    surface_.set_margin_top(p);
    surface_.set_margin_bottom(p);
    surface_.set_margin_start(p);
    surface_.set_margin_end(attachesToTrailingPanel ? 0 : p);

    content_ = chooseContent(store_, model_.spaceSetup(), model_.onboarding());
    switch (content_) {
    case Content::spaceSetup:
        showEmpty(true);
        break;
    case Content::empty:
        showEmpty(false);
        break;
    case Content::singleTab:
        showSingleTab(*store_.activeTab());
        break;
    case Content::splitRow:
        showSplitRow();
        break;
    }
    updateFindBar();
    updateDropSurface();

    BrowserInterfaceMask::Values mask;
    mask.leadingInset = visibleInterfaceInsets.leading;
    mask.trailingInset = visibleInterfaceInsets.trailing;
    mask.slideOverTrailingInset = slideOverTrailingInset;
    mask.surfaceCornerRadius = pageFullscreen_ ? 0 : defaultSurfaceCornerRadius;
    mask.surfacePadding = padding;
    mask.trailingSurfacePadding = attachesToTrailingPanel ? 0 : padding;
    mask.drawsFullSurfaceBorder = !pageFullscreen_ && store_.displayedSplitTabs().size() < 2;
    mask_->setValues(mask);
}

void WebViewContainer::showLoading(const Uuid& tabID) {
    if (content_ != Content::singleTab || shownTabID_ != tabID || !loadingPill_)
        return;
    static_cast<PageLoadingPill*>(loadingPill_)->setLoading(model_.pageState().isLoading(tabID));
}

void WebViewContainer::updateDropSurface() {
    // Only while a sidebar tab is dragged over a window that has a page to split.
    const bool present =
        model_.tabDrag().draggedTabID() && store_.activeTab() && !model_.spaceSetup().isSpaceSetupPresented();
    if (present && !dropSurface_) {
        dropSurface_ = Gtk::make_managed<SplitDropSurface>(model_.tabDrag());
        add_overlay(*dropSurface_);
        if (findBar_) { // the find bar stays above the drop surface
            remove_overlay(*findBar_);
            add_overlay(*findBar_);
        }
    } else if (!present && dropSurface_) {
        remove_overlay(*dropSurface_);
        dropSurface_ = nullptr;
    }
    if (dropSurface_)
        dropSurface_->setLaneInsets(toStrips(visibleInterfaceInsets_));
    // A dragged tab is the drop surface's alone: the engine's own drop target
    // on a page aborts the program when our tab drags reach it.
    surface_.set_can_target(!model_.tabDrag().draggedTabID());
}

void WebViewContainer::clearSurface() {
    // A kept error page leaves the page overlay before it goes, which
    // something may still hold a moment.
    if (recovery_ && pageOverlay_)
        pageOverlay_->remove_overlay(*recovery_);
    // Hand the page's web views back before the host goes.
    if (host_)
        host_->releaseHostedWidgets();
    while (auto* child = surface_.get_first_child())
        surface_.remove(*child);
    host_ = nullptr;
    welcome_ = nullptr;
    canvas_ = nullptr;
    explainer_ = nullptr;
    // The kept error pages are put back over the next one.
    recovery_ = nullptr;
    pageOverlay_ = nullptr;
    loadingPill_ = nullptr;
    developerToolbar_ = nullptr;
    pageColumn_ = nullptr;
    splitRow_ = nullptr;
    shownTabID_.reset();
}

void WebViewContainer::showEmpty(bool isSpaceSetup) {
    const std::string signature = isSpaceSetup ? "setup" : (store_.isPrivate() ? "empty-private" : "empty");
    if (shownSignature_ != signature) {
        clearSurface();
        shownSignature_ = signature;
        // The Space's tinted canvas; a private window explains itself above it.
        auto* layers = Gtk::make_managed<Gtk::Overlay>();
        layers->set_hexpand(true);
        layers->set_vexpand(true);
        canvas_ = Gtk::make_managed<SpaceSetupCanvas>();
        layers->set_child(*canvas_);
        if (signature == "empty-private") {
            explainer_ = Gtk::make_managed<PrivateBrowsingExplainer>();
            layers->add_overlay(*explainer_);
        }
        surface_.append(*layers);
    }
    // The canvas runs under the strips; the card keeps to the part they
    // leave, as a page does, so it is centred there and never slides under
    // the sidebar in a narrow window.
    if (explainer_)
        explainer_->setStripInsets(visibleInterfaceInsets_.leading, visibleInterfaceInsets_.trailing);
    // The colours the window shows: a theme being chosen or edited, else the Space's own.
    canvas_->setHexes(model_.spaceSetup().activeThemeColorHexes());
}

void WebViewContainer::showSingleTab(const BrowserTab& tab) {
    std::string kind = tab.isWelcomePage() ? "welcome" : (!tab.url ? "empty-tab" : "page");
    // One page host serves every page tab, with or without the developer
    // toolbar above it, so switching tabs moves web views within it instead
    // of throwing the host away with a view inside.
    const std::string signature = kind + (kind == "page" ? std::string() : tab.id.string());

    if (shownSignature_ != signature) {
        clearSurface();
        shownSignature_ = signature;
        if (kind == "welcome") {
            welcome_ = Gtk::make_managed<views::WelcomeToOrvanePage>(model_.initialTour(),
                                                                     model_.store().preferences());
            surface_.append(*welcome_);
        } else if (kind == "empty-tab") {
            surface_.append(
                *Gtk::make_managed<EmptyTabSurface>([this] { model_.palette().openNewTabCommandPalette(); }));
        } else {
            pageColumn_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
            pageColumn_->set_hexpand(true);
            pageColumn_->set_vexpand(true);
            auto* page = Gtk::make_managed<Gtk::Overlay>();
            page->set_hexpand(true);
            page->set_vexpand(true);
            auto* fill = Gtk::make_managed<SurfaceCard>(
                "orvane-page-fill", pageFillAlpha, 0, defaultSurfaceCornerRadius,
                [this](const Gtk::Widget& target) { return drawnPageArea(target); });
            fill->add_css_class("orvane-page-fill");
            host_ = Gtk::make_managed<WebViewHostContainer>();
            host_->set_name("active-web-view-host");
            fill->append(*host_);
            page->set_child(*fill);
            pageOverlay_ = page;
            auto* pill = Gtk::make_managed<PageLoadingPill>();
            page->add_overlay(*pill);
            loadingPill_ = pill;
            pageColumn_->append(*page);
            surface_.append(*pageColumn_);
        }
    }
    if (pageColumn_)
        showDeveloperToolbar(tab);
    shownTabID_ = tab.id;
    // What the tab shows lies in the visible part of the surface only: the
    // engine has no obscured-content insets, so a page laid under a strip
    // would have its edge, and the developer toolbar its text, cut off.
    if (auto* shown = surface_.get_first_child()) {
        shown->set_margin_start(static_cast<int>(visibleInterfaceInsets_.leading));
        shown->set_margin_end(static_cast<int>(visibleInterfaceInsets_.trailing));
    }
    if (host_) {
        if (auto* engineStore = coordinator_.engineStore())
            host_->update(tab, coordinator_, *engineStore, {});
        static_cast<PageLoadingPill*>(loadingPill_)->setLoading(model_.pageState().isLoading(tab.id));
        showRecovery(tab, *pageOverlay_);
    }
}

void WebViewContainer::showDeveloperToolbar(const BrowserTab& tab) {
    const bool shown = !pageFullscreen_ && tab.url && store_.isDeveloperModeEnabled(*tab.url);
    if (!shown) {
        if (developerToolbar_)
            pageColumn_->remove(*std::exchange(developerToolbar_, nullptr));
        return;
    }
    const Url& url = *tab.url;
    if (developerToolbar_) {
        developerToolbar_->setURL(url, localDevelopmentDisplayText(url), store_.isSplitViewDisplayed());
        return;
    }
    DeveloperToolbar::Callbacks callbacks;
    callbacks.onCopyURL = [this] { store_.copyActiveTabURL(CopyFormat::plain); };
    callbacks.onCapturePage = [this] { store_.captureActiveTabPage(); };
    callbacks.onToggleSplitView = [this] { store_.toggleSplitView(); };
    callbacks.onSubmitURL = [this](const std::string& text) { store_.navigateActiveTab(text); };
    // For the site the bar shows now: the bar stays while tabs and their addresses change.
    callbacks.onSetDeveloperMode = [this](bool on) {
        if (developerToolbar_)
            store_.setDeveloperMode(on, developerToolbar_->url());
    };
    developerToolbar_ =
        Gtk::make_managed<DeveloperToolbar>(store_.preferences(), url, localDevelopmentDisplayText(url),
                                            store_.isSplitViewDisplayed(), callbacks);
    pageColumn_->prepend(*developerToolbar_);
}

void WebViewContainer::showRecovery(const BrowserTab& tab, Gtk::Overlay& page) {
    auto& pages = model_.pageState();
    std::erase_if(recoveries_, [&](const auto& kept) {
        const auto failure = pages.loadFailure(kept.first);
        return !failure || !(*failure == kept.second.failure);
    });
    Gtk::Widget* wanted = nullptr;
    if (const auto failure = pages.loadFailure(tab.id)) {
        auto kept = recoveries_.find(tab.id);
        if (kept == recoveries_.end()) {
            const Uuid tabID = tab.id;
            auto* view = Gtk::make_managed<views::TabRecoveryView>(
                *failure, [this, tabID] { model_.pageState().retryLoadFailure(tabID); });
            view->set_name("single-tab-recovery");
            auto held = GObjectRef<GtkWidget>::sink(GTK_WIDGET(view->gobj()));
            kept = recoveries_.emplace(tabID, KeptRecovery{*failure, std::move(held), view}).first;
        }
        wanted = kept->second.view;
    }
    if (recovery_ == wanted)
        return;
    // A page left stays alive by its kept reference; a dropped one goes here.
    if (recovery_)
        page.remove_overlay(*recovery_);
    recovery_ = wanted;
    if (recovery_)
        page.add_overlay(*recovery_);
}

void WebViewContainer::showSplitRow() {
    if (shownSignature_ != "split") {
        clearSurface();
        shownSignature_ = "split";
        // Each pane draws its own surface.
        splitRow_ = Gtk::make_managed<SplitPaneRow>(store_, model_.pageState(), coordinator_);
        surface_.remove_css_class("orvane-surface");
        surface_.append(*splitRow_);
    }
    splitRow_->setInterfaceStrips(toStrips(visibleInterfaceInsets_));
    splitRow_->update();
}

void WebViewContainer::updateFindBar() {
    if (content_ != Content::splitRow)
        surface_.add_css_class("orvane-surface");
    const bool presented = findBarModel_.isFindBarPresented();
    if (presented && !findBar_) {
        auto* bar = Gtk::make_managed<FindBarView>(findBarModel_);
        bar->set_halign(Gtk::Align::END);
        bar->set_valign(Gtk::Align::START);
        bar->set_margin_top(static_cast<int>(defaultSurfacePadding) + 10);
        bar->set_margin_end(static_cast<int>(defaultSurfacePadding + visibleInterfaceInsets_.trailing) + 14);
        add_overlay(*bar);
        findBar_ = bar;
    } else if (!presented && findBar_) {
        remove_overlay(*findBar_);
        findBar_ = nullptr;
    }
}

} // namespace orvane::views

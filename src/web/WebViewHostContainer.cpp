#include "web/WebViewHostContainer.h"

#include "web/DrawnPage.h"
#include "web/WebViewCoordinator.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>

namespace orvane {

// --- shared container ---------------------------------------------------------------

namespace {

void unparentChildren(GtkWidget* host) {
    while (GtkWidget* child = gtk_widget_get_first_child(host))
        gtk_widget_unparent(child);
}

} // namespace

WebViewHostBase::WebViewHostBase(const char* typeName) : Glib::ObjectBase(typeName) {
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    // GTK disposes a managed host before its C++ object goes: the destructor
    // only runs after the widget is finalized, too late to touch GTK.
    // "destroy" comes during dispose, while the children are still valid;
    // the handler uses only the widget, never this object.
    disposing_ = ScopedSignalHandler::connect(
        gobj(), "destroy", G_CALLBACK(+[](GtkWidget* host, gpointer) { unparentChildren(host); }), nullptr);
}

WebViewHostBase::~WebViewHostBase() {
    // A host its owner deletes still has its widget here, and GTK disposes
    // that only after this handler has gone with the host: its children
    // leave now.
    if (GtkWidget* host = GTK_WIDGET(gobj()))
        unparentChildren(host);
}

void WebViewHostBase::releaseHostedWidgets() {
    pendingHosting_.disconnect();
    unparentChildren(GTK_WIDGET(gobj()));
}

Gtk::SizeRequestMode WebViewHostBase::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void WebViewHostBase::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                    int& naturalBaseline) const {
    minimum = 0;
    natural = 0;
    minimumBaseline = -1;
    naturalBaseline = -1;
}

void WebViewHostBase::setObscuredContentInsets(BrowserInterfaceInsets insets) {
    if (insets == obscuredContentInsets_)
        return;
    obscuredContentInsets_ = insets;
    queue_allocate();
}

void WebViewHostBase::size_allocate_vfunc(int width, int height, int baseline) {
    const int leading = static_cast<int>(std::lround(std::max(obscuredContentInsets_.leading, 0.0)));
    const int trailing = static_cast<int>(std::lround(std::max(obscuredContentInsets_.trailing, 0.0)));
    const int pageWidth = std::max(width - leading - trailing, 0);
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(gobj())); child;
         child = gtk_widget_get_next_sibling(child)) {
        GtkAllocation allocation{leading, 0, pageWidth, height};
        gtk_widget_size_allocate(child, &allocation, baseline);
    }
    if (width > 0 && height > 0)
        scheduleHosting();
}

void WebViewHostBase::on_unmap() {
    // A page's picture is kept for the next frame only.
    drawnOnTop_.reset();
    Gtk::Widget::on_unmap();
}

GtkWidget* WebViewHostBase::shownPageFrom(GtkWidget* child) {
    for (; child; child = gtk_widget_get_prev_sibling(child))
        if (WEBKIT_IS_WEB_VIEW(child) && gtk_widget_get_visible(child))
            return child;
    return nullptr;
}

GtkWidget* WebViewHostBase::topPage() const {
    return shownPageFrom(gtk_widget_get_last_child(const_cast<GtkWidget*>(GTK_WIDGET(gobj()))));
}

bool WebViewHostBase::drawnOver(GtkWidget* page) const {
    graphene_rect_t whole;
    graphene_rect_init(&whole, 0, 0, float(get_width()), float(get_height()));
    return DrawnPage::covers(const_cast<GtkWidget*>(GTK_WIDGET(gobj())), page, whole);
}

GskRenderNode* WebViewHostBase::pictureOf(GtkWidget* page) const {
    GskRenderNode* node = DrawnPage::pictureOf(const_cast<GtkWidget*>(GTK_WIDGET(gobj())), page);
    // Placed by a translation when it does not start at the host's corner.
    if (node && gsk_render_node_get_node_type(node) == GSK_TRANSFORM_NODE) {
        GskRenderNode* own = gsk_render_node_ref(gsk_transform_node_get_child(node));
        gsk_render_node_unref(node);
        node = own;
    }
    return node;
}

GtkWidget* WebViewHostBase::drawnPage() const {
    GtkWidget* top = topPage();
    if (top && drawnOver(top)) {
        drawnOnTop_.reset(pictureOf(top));
        return top;
    }
    // A new page that has not drawn yet lies over the one shown a moment
    // ago: that one covers the host while it still shows the very picture
    // it had drawn on top. Moved or resized since, it may have only an empty
    // image to show until it draws again.
    GtkWidget* under = top ? shownPageFrom(gtk_widget_get_prev_sibling(top)) : nullptr;
    if (under && drawnOnTop_ && drawnOver(under)) {
        const GLibPtr<GskRenderNode, gsk_render_node_unref> shown(pictureOf(under));
        if (shown.get() == drawnOnTop_.get())
            return under;
    }
    drawnOnTop_.reset();
    return nullptr;
}

bool WebViewHostBase::showsDrawnPage() const {
    return get_mapped() && drawnPage();
}

GskRenderNode* WebViewHostBase::drawnPagePicture() const {
    // drawnPage keeps the picture of the page it finds, whichever it is.
    return drawnPage() && drawnOnTop_ ? gsk_render_node_ref(drawnOnTop_.get()) : nullptr;
}

void WebViewHostBase::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Nothing under the highest drawn page shows.
    GtkWidget* self = GTK_WIDGET(gobj());
    GtkWidget* from = drawnPage();
    if (!from)
        from = gtk_widget_get_first_child(self);
    for (GtkWidget* child = from; child; child = gtk_widget_get_next_sibling(child))
        gtk_widget_snapshot_child(self, child, snapshot->gobj());
}

bool WebViewHostBase::canHost() const {
    // Asked of GTK itself: while a closed window is torn down its C++ object
    // is gone before its widgets are, and gtkmm's get_root() would wrap it
    // anew. A window being torn down is unrealized first: nothing to host in.
    auto* widget = const_cast<GtkWidget*>(gobj());
    return gtk_widget_get_root(widget) && gtk_widget_get_realized(widget) && get_width() > 0 &&
           get_height() > 0;
}

void WebViewHostBase::scheduleHosting() {
    if (pendingHosting_.connected())
        return;
    // Ahead of the frame clock: on a slow machine a window that keeps
    // animating (the loading pill, the sidebar) is always due for its next
    // frame, and a default idle would then wait until the animation ends.
    // The idle still runs after the allocation that scheduled it is done.
    pendingHosting_ = Glib::signal_idle().connect(
        [this] {
            if (canHost())
                host();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

// --- single-page host ------------------------------------------------------------------

WebViewHostContainer::WebViewHostContainer() : WebViewHostBase("OrvaneWebViewHostContainer") {
    set_name("active-webview-host");
}

void WebViewHostContainer::update(const BrowserTab& tab, WebViewCoordinator& coordinator,
                                  const WebEngineStore& store, BrowserInterfaceInsets insets) {
    coordinator.ensureLoaded(tab);
    const bool otherTab = tabID_ != tab.id;
    tabID_ = tab.id;
    excludingTabIDs_ = store.displayedSplitTabIDs();
    setObscuredContentInsets(insets);
    coordinator_ = &coordinator;
    coordinatorAlive_ = coordinator.lifetimeToken();
    // The window refreshes on every store change, a page's progress included:
    // an unchanged host keeps its allocation, so the page is not laid out again.
    if (otherTab)
        queue_allocate();
    if (canHost())
        scheduleHosting();
}

void WebViewHostContainer::host() {
    if (!tabID_ || !coordinatorAlive_.isAlive())
        return;
    coordinator_->hostActiveWebView(*tabID_, GTK_WIDGET(gobj()), excludingTabIDs_, obscuredContentInsets());
}

// --- split pane host ----------------------------------------------------------------------

SplitWebViewHostContainer::SplitWebViewHostContainer() : WebViewHostBase("OrvaneSplitWebViewHostContainer") {
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { reportPaneHover(true); });
    motion->signal_motion().connect([this](double x, double y) {
        reportPaneHover(x >= 0 && y >= 0 && x < get_width() && y < get_height());
    });
    motion->signal_leave().connect([this] { reportPaneHover(false); });
    add_controller(motion);
    // Seen before the page, never claimed: the click still reaches the page.
    // Presses on widgets drawn over the pane by others never come here.
    auto click = Gtk::GestureClick::create();
    click->set_button(0);
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click->signal_pressed().connect([this](int, double, double) { commitPaneFocus(); });
    add_controller(click);
}

void SplitWebViewHostContainer::update(const BrowserTab& tab, int paneIndex, WebViewCoordinator& coordinator,
                                       WebEngineStore& store, BrowserInterfaceInsets insets,
                                       std::function<void(bool)> onPaneHoverChange) {
    coordinator.ensureLoaded(tab);
    set_name("split-pane-" + std::to_string(paneIndex));
    tabID_ = tab.id;
    setObscuredContentInsets(insets);
    coordinator_ = &coordinator;
    coordinatorAlive_ = coordinator.lifetimeToken();
    Uuid id = tab.id;
    WebEngineStore* target = &store;
    onPaneInteraction_ = [target, id] {
        if (target->activeTabID() != id)
            target->focusSplitTab(id);
    };
    onPaneHoverChange_ = std::move(onPaneHoverChange);
    queue_allocate();
    if (canHost())
        scheduleHosting();
}

void SplitWebViewHostContainer::host() {
    if (!tabID_ || !coordinatorAlive_.isAlive())
        return;
    coordinator_->hostSplitWebView(*tabID_, GTK_WIDGET(gobj()), obscuredContentInsets());
}

void SplitWebViewHostContainer::commitPaneFocus() {
    if (get_root() && onPaneInteraction_)
        onPaneInteraction_();
}

void SplitWebViewHostContainer::reportPaneHover(bool inside) {
    if (inside == isPointerInPane_)
        return;
    isPointerInPane_ = inside;
    if (onPaneHoverChange_)
        onPaneHoverChange_(inside);
}

// --- mini player host ---------------------------------------------------------------------

MiniPlayerHostView::MiniPlayerHostView() : WebViewHostBase("OrvaneMiniPlayerHostView") {
    add_css_class("mini-player-host");
}

MiniPlayerHostView::~MiniPlayerHostView() {
    onPositioned_ = nullptr;
}

void MiniPlayerHostView::update(const Uuid& tabID, WebViewCoordinator& coordinator,
                                const WebEngineStore& store) {
    if (store.isMiniPlayerReturning())
        return;
    WebViewCoordinator* target = &coordinator;
    auto alive = coordinator.lifetimeToken();
    auto action = [this, target, alive, tabID] {
        if (alive.isAlive())
            target->hostMiniPlayerWebView(tabID, GTK_WIDGET(gobj()));
    };
    if (isPositioned_)
        action();
    else
        onPositioned_ = action;
}

void MiniPlayerHostView::host() {
    if (isPositioned_)
        return;
    isPositioned_ = true;
    auto action = std::move(onPositioned_);
    onPositioned_ = nullptr;
    if (action)
        action();
}

} // namespace orvane

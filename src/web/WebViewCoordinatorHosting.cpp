// Which host shows which tab's one web view. Views move between hosts by
// re-parenting; the page is never reloaded for it. The hosts call in from an
// idle callback, never during allocation, where GTK forbids re-parenting.
#include "web/WebTab.h"

#include "web/WidgetFocus.h"

namespace orvane {

namespace {

void placeOnTop(GtkWidget* child, GtkWidget* container) {
    if (gtk_widget_get_parent(child) != container) {
        auto keep = refGObject(child); // unparenting drops the parent's reference
        if (gtk_widget_get_parent(child))
            gtk_widget_unparent(child);
        gtk_widget_insert_before(child, container, nullptr);
    } else if (gtk_widget_get_last_child(container) != child) {
        gtk_widget_insert_before(child, container, nullptr);
    }
}

void placeAtBottom(GtkWidget* child, GtkWidget* container) {
    auto keep = refGObject(child); // unparenting drops the parent's reference
    if (gtk_widget_get_parent(child))
        gtk_widget_unparent(child);
    gtk_widget_insert_after(child, container, nullptr);
}

// The page a host shows: its last visible web view.
GtkWidget* shownWebView(GtkWidget* container) {
    for (GtkWidget* child = gtk_widget_get_last_child(container); child;
         child = gtk_widget_get_prev_sibling(child))
        if (WEBKIT_IS_WEB_VIEW(child) && gtk_widget_get_visible(child))
            return child;
    return nullptr;
}

constexpr const char* activatePresentationScript = "window.__orvaneActivateMiniPlayerPresentation?.()";
constexpr const char* restorePresentationScript = "window.__orvaneDeactivateMiniPlayerPresentation?.()";

} // namespace

// The presentation functions belong to the media observer, which lives in the
// program's script world; the page's own world cannot see them.
void WebViewCoordinator::runPresentationScript(const Uuid& tabID, const char* script) {
    if (auto* view = existingWebView(tabID))
        evaluate(view, script, [](const nlohmann::json&) {});
}

bool WebViewCoordinator::keepsBackgroundWebViewParented(const Uuid& tabID) const {
    return store_ && store_->hasMediaState(tabID);
}

void WebViewCoordinator::hostActiveWebView(const Uuid& tabID, GtkWidget* container,
                                           const std::unordered_set<Uuid>& excludingTabIDs,
                                           BrowserInterfaceInsets) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view)
        return;
    if (miniPlayerHostedTabID_ == tabID) {
        runPresentationScript(tabID, restorePresentationScript);
        miniPlayerHostedTabID_.reset();
    }
    for (auto& [otherID, tab] : tabs_) {
        if (!tab->page || otherID == tabID || excludingTabIDs.count(otherID) ||
            miniPlayerHostedTabID_ == otherID)
            continue;
        GtkWidget* other = GTK_WIDGET(tab->page->view.get());
        if (keepsBackgroundWebViewParented(otherID)) {
            if (gtk_widget_get_parent(other) != container) {
                releaseFocusWithin(other);
                gtk_widget_set_visible(other, FALSE);
                placeAtBottom(other, container);
            }
        } else if (gtk_widget_get_parent(other) == container && !gtk_widget_get_visible(other)) {
            releaseFocusWithin(other);
            gtk_widget_unparent(other);
        }
    }
    GtkWidget* widget = GTK_WIDGET(view);
    if (hostedActiveTabID_ == tabID && gtk_widget_get_parent(widget) == container) {
        placeScriptPanels();
        return;
    }
    std::optional<Uuid> previous = hostedActiveTabID_;
    // Typing goes on in the page shown, not in the one left under it.
    WebKitWebView* left = previous ? existingWebView(*previous) : nullptr;
    const bool keyboardFollows = left && holdsFocus(GTK_WIDGET(left));
    hostedActiveTabID_ = tabID;
    gtk_widget_set_visible(widget, TRUE);
    placeOnTop(widget, container);
    if (keyboardFollows)
        focusWebViewContent(widget);
    if (const WebTab& shown = *findTab(tabID); shown.page->restoring && shown.wakeSnapshot)
        presentRestoreOverlay(shown.wakeSnapshot, tabID, container);
    placeScriptPanels();
    if (previous && *previous != tabID) {
        if (WebTab* left = findTab(*previous); left && left->page)
            leavePageFullscreen(*left->page);
        captureWakeSnapshotSoon(*previous);
        // One page stays under the new one. A page still there from the
        // switch before is covered twice over, and each frame would draw it
        // all the same.
        if (coveredTabID_ && *coveredTabID_ != *previous)
            hideCoveredWebView(*coveredTabID_);
        coveredTabID_ = previous;
        const unsigned switchMade = ++hostingSwitches_;
        auto alive = lifetime_.observer();
        Uuid hidden = *previous;
        // The previous page stays visible under the new one for a moment.
        scheduler_->schedule(Seconds(1.0), [this, alive, hidden, switchMade] {
            if (alive.isAlive() && hostingSwitches_ == switchMade)
                hideCoveredWebView(hidden);
        });
    }
}

// A full-screen page the user turned from gives the window back, and leaves
// its full screen: the window showed another tab full screen, with no way
// back to the sidebar.
void WebViewCoordinator::leavePageFullscreen(WebTabPage& page, bool tellsPage) {
    if (!page.fullscreen)
        return;
    page.fullscreen = false;
    WebKitWebView* view = page.view.get();
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view)); root && GTK_IS_WINDOW(root))
        gtk_window_unfullscreen(GTK_WINDOW(root));
    if (tellsPage)
        evaluate(view, "if (document.fullscreenElement) document.exitFullscreen(); null",
                 [](const nlohmann::json&) {});
    pageFullscreenChanged_.emit();
}

void WebViewCoordinator::hideCoveredWebView(const Uuid& tabID) {
    if (coveredTabID_ == tabID)
        coveredTabID_.reset();
    if (hostedActiveTabID_ == tabID || miniPlayerHostedTabID_ == tabID)
        return;
    // A page held by its dialog could not draw itself again once shown.
    if (WebTab* tab = findTab(tabID); tab && tab->page && tab->page->scriptDialog)
        return;
    WebKitWebView* view = existingWebView(tabID);
    GtkWidget* parent = view ? gtk_widget_get_parent(GTK_WIDGET(view)) : nullptr;
    if (!parent)
        return;
    // Only while it still lies under the active page: a view moved on to a
    // split pane in the meantime stays shown there.
    WebKitWebView* active = hostedActiveTabID_ ? existingWebView(*hostedActiveTabID_) : nullptr;
    if (!active || gtk_widget_get_parent(GTK_WIDGET(active)) == parent) {
        releaseFocusWithin(GTK_WIDGET(view));
        gtk_widget_set_visible(GTK_WIDGET(view), FALSE);
        // Out of the host in the same turn: left to the next hosting, which
        // comes after the switch's frame, it would draw the host again in a
        // frame of its own.
        if (active && !keepsBackgroundWebViewParented(tabID))
            gtk_widget_unparent(GTK_WIDGET(view));
    }
}

void WebViewCoordinator::hostSplitWebView(const Uuid& tabID, GtkWidget* container, BrowserInterfaceInsets) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view)
        return;
    if (miniPlayerHostedTabID_ == tabID) {
        runPresentationScript(tabID, restorePresentationScript);
        miniPlayerHostedTabID_.reset();
    }
    GtkWidget* widget = GTK_WIDGET(view);
    gtk_widget_set_visible(widget, TRUE);
    if (gtk_widget_get_parent(widget) != container) {
        placeOnTop(widget, container);
        if (const WebTab& shown = *findTab(tabID); shown.page->restoring && shown.wakeSnapshot)
            presentRestoreOverlay(shown.wakeSnapshot, tabID, container);
    }
    placeScriptPanels();
}

void WebViewCoordinator::hostMiniPlayerWebView(const Uuid& tabID, GtkWidget* hostView) {
    WebKitWebView* view = existingWebView(tabID);
    if (!view)
        return;
    if (miniPlayerHostedTabID_ && *miniPlayerHostedTabID_ != tabID)
        detachMiniPlayerWebView(*miniPlayerHostedTabID_);
    coverActiveContainerWhileAdopting(view);
    miniPlayerHostedTabID_ = tabID;
    runPresentationScript(tabID, activatePresentationScript);
    GtkWidget* widget = GTK_WIDGET(view);
    gtk_widget_set_visible(widget, TRUE);
    if (gtk_widget_get_parent(widget) != hostView)
        placeOnTop(widget, hostView);
    placeScriptPanels();
}

void WebViewCoordinator::coverActiveContainerWhileAdopting(WebKitWebView* adopted) {
    if (!hostedActiveTabID_)
        return;
    Uuid activeID = *hostedActiveTabID_;
    WebKitWebView* activeView = existingWebView(activeID);
    if (!activeView || activeView == adopted)
        return;
    GtkWidget* container = gtk_widget_get_parent(GTK_WIDGET(activeView));
    if (!container || gtk_widget_get_parent(GTK_WIDGET(adopted)) != container)
        return;
    const WebTab& active = *findTab(activeID);
    if (active.page->restoreOverlay || !active.wakeSnapshot)
        return;
    presentRestoreOverlay(active.wakeSnapshot, activeID, container);
    removeRestoreOverlayLater(*active.page, Seconds(1.0));
}

void WebViewCoordinator::detachMiniPlayerWebView(const Uuid& tabID) {
    if (miniPlayerHostedTabID_ != tabID)
        return;
    runPresentationScript(tabID, restorePresentationScript);
    miniPlayerHostedTabID_.reset();
    if (auto* view = existingWebView(tabID)) {
        releaseFocusWithin(GTK_WIDGET(view));
        gtk_widget_set_visible(GTK_WIDGET(view), FALSE);
    }
    placeScriptPanels();
}

void WebViewCoordinator::placeScriptPanels() {
    for (auto& [id, tab] : tabs_) {
        if (!tab->page || !tab->page->scriptPanel)
            continue;
        WebTabPage& entry = *tab->page;
        GtkWidget* panel = GTK_WIDGET(entry.scriptPanel->gobj());
        GtkWidget* view = GTK_WIDGET(entry.view.get());
        GtkWidget* host = gtk_widget_get_parent(view);
        // A page floating in the mini player asks, as a page out of sight
        // does, once its tab is shown: the player's controls lie over it there.
        if (!host || shownWebView(host) != view || miniPlayerHostedTabID_ == id) {
            if (gtk_widget_get_parent(panel))
                gtk_widget_unparent(panel);
            continue;
        }
        if (gtk_widget_get_parent(panel) == host && !gtk_widget_get_next_sibling(panel))
            continue;
        const bool arrives = gtk_widget_get_parent(panel) != host;
        placeOnTop(panel, host);
        if (arrives)
            entry.scriptPanel->focusDefault();
    }
}

void WebViewCoordinator::prepareMiniPlayerReturn(const Uuid& tabID, ImageCompletion completion) {
    WebKitWebView* view = existingWebView(tabID);
    if (miniPlayerHostedTabID_ != tabID || !view) {
        completion({});
        return;
    }
    auto release = [this, alive = lifetime_.observer(), tabID, completion](Image image) {
        if (!alive.isAlive() || miniPlayerHostedTabID_ != tabID) {
            completion(image);
            return;
        }
        miniPlayerHostedTabID_.reset();
        if (auto* view = existingWebView(tabID)) {
            releaseFocusWithin(GTK_WIDGET(view));
            gtk_widget_set_visible(GTK_WIDGET(view), FALSE);
        }
        runPresentationScript(tabID, restorePresentationScript);
        completion(image);
    };
    // A page holding a question draws no picture until it is answered, and
    // the question waits for its tab: the tab comes back without one.
    if (asksTheUser(tabID)()) {
        release({});
        return;
    }
    captureVisiblePage(tabID, release);
}

} // namespace orvane

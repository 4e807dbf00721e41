// Unloading idle pages while keeping their session state, and the picture
// that covers a woken page while it restores.
#include "web/WebTab.h"

#include "platform/FreeMemory.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace orvane {

namespace {

using SessionStatePtr = GLibPtr<WebKitWebViewSessionState, webkit_web_view_session_state_unref>;

constexpr std::size_t wakeSnapshotLimit = 16;
constexpr double wakeSnapshotMaximumWidth = 1024;

// The page answers whether it holds input that would be lost: the editable
// state observer keeps the check in the program's own script world, so a page
// cannot answer for it. Without the observer the page counts as holding input.
// Sound or video paused part way counts too: unloaded, it would start again
// from the beginning.
constexpr const char* unsavedStateCheck =
    "(() => { const check = window.__orvaneHasUnsavedInput; if (typeof check !== 'function' || check()) "
    "return true; return Array.from(document.querySelectorAll('video, audio')).some((m) => m.currentTime > 0 "
    "&& !m.ended); })()";

} // namespace

void WebViewCoordinator::hibernateIdleWebViews() {
    if (!store_)
        return;
    Date cutoff = scheduler_->now() - std::chrono::duration_cast<Date::duration>(Seconds(idleInterval));
    std::vector<std::pair<Uuid, WebKitWebView*>> candidates;
    for (const auto& tab : store_->tabs()) {
        WebKitWebView* view = existingWebView(tab.id);
        if (view && isHibernatable(tab, cutoff))
            candidates.emplace_back(tab.id, view);
    }
    for (const auto& [id, view] : candidates) {
        Date checkedAt = scheduler_->now();
        Uuid tabID = id;
        evaluate(view, unsavedStateCheck, [this, tabID, checkedAt](const nlohmann::json& result) {
            bool pageSaysNoInput = result.is_boolean() && !result.get<bool>();
            hibernateIfNoUnsavedInput(tabID, checkedAt, pageSaysNoInput);
        });
    }
}

bool WebViewCoordinator::isHibernatable(const BrowserTab& tab, Date idleBefore) const {
    if (!store_)
        return false;
    if (store_->activeTabID() == tab.id || store_->displayedSplitTabIDs().count(tab.id) ||
        miniPlayerHostedTabID_ == tab.id || store_->mediaControllerTabID() == tab.id)
        return false;
    if (tab.isPinned || store_->isLoading(tab.id) || !tab.url || !(tab.lastAccessedAt < idleBefore))
        return false;
    if (store_->hasMediaState(tab.id))
        return false;
    if (WebTab* kept = findTab(tab.id); kept && kept->page) {
        const WebTabPage& page = *kept->page;
        // A pop-up before its first page, a page still restoring, one
        // waiting for the user's answer to its dialog, or a form's answer,
        // which would be posted again on waking (an order placed twice).
        if (page.awaitsFirstLoad || page.restoring || page.scriptDialog || page.resendDecision ||
            page.showsFormAnswer)
            return false;
    }
    // Sound, a live camera or microphone, or typed input in any frame would be
    // lost with the page.
    if (WebKitWebView* view = existingWebView(tab.id)) {
        if (webkit_web_view_is_playing_audio(view))
            return false;
        if (webkit_web_view_get_camera_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE ||
            webkit_web_view_get_microphone_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE)
            return false;
    }
    return !hasUnsavedInputInSomeFrame(tab.id);
}

void WebViewCoordinator::hibernateIfNoUnsavedInput(const Uuid& tabID, Date checkedAt, bool pageSaysNoInput) {
    if (pageSaysNoInput)
        hibernate(tabID, checkedAt);
}

void WebViewCoordinator::hibernate(const Uuid& tabID, Date idleBefore) {
    if (!store_)
        return;
    WebKitWebView* view = existingWebView(tabID);
    if (!view)
        return;
    const auto& tabs = store_->tabs();
    auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == tabID; });
    if (tab == tabs.end() || !isHibernatable(*tab, idleBefore))
        return;
    WebTab& kept = *findTab(tabID);
    kept.hibernatedZoom = webkit_web_view_get_zoom_level(view);
    if (SessionStatePtr state{webkit_web_view_get_session_state(view)}) {
        if (GLibPtr<GBytes, g_bytes_unref> data{webkit_web_view_session_state_serialize(state.get())}) {
            gsize size = 0;
            auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(data.get(), &size));
            kept.hibernatedState = Bytes(bytes, bytes + size);
        }
    }
    // The engine may keep a web process on after its last view has gone: a
    // hibernated page's process ends with it, unless a pop-up or its opener
    // still lives in it.
    const bool lastInProcess = kept.page->webProcess.use_count() == 1;
    auto held = refGObject(view);
    removeWebView(tabID, HibernationData::keep);
    if (lastInProcess)
        webkit_web_view_terminate_web_process(held.get());
    if (!freeMemoryTask_.isPending())
        freeMemoryTask_ = scheduler_->schedule(Seconds(2), [alive = lifetime_.observer()] {
            if (alive.isAlive())
                releaseFreeHeapMemory();
        });
}

void WebViewCoordinator::restoreInteractionState(WebKitWebView* view, const Bytes& saved) {
    GLibPtr<GBytes, g_bytes_unref> data(g_bytes_new(saved.data(), saved.size()));
    SessionStatePtr state(webkit_web_view_session_state_new(data.get()));
    if (!state)
        return;
    webkit_web_view_restore_session_state(view, state.get());
    // Restoring fills the back-forward list; its current entry is then loaded.
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
    if (WebKitBackForwardListItem* current = webkit_back_forward_list_get_current_item(list))
        webkit_web_view_go_to_back_forward_list_item(view, current);
}

// --- wake snapshots ------------------------------------------------------------------

void WebViewCoordinator::captureWakeSnapshotSoon(const Uuid& tabID) {
    GtkWidget* widget = GTK_WIDGET(existingWebView(tabID));
    // A page never drawn has nothing to show.
    if (widget && gtk_widget_get_width(widget) > 0 && gtk_widget_get_height(widget) > 0 &&
        gtk_widget_get_visible(widget) && gtk_widget_get_root(widget)) {
        std::erase_if(wakeSnapshotsDue_, [&](const auto& due) { return due.first == tabID; });
        wakeSnapshotsDue_.emplace_back(
            tabID, std::min<double>(gtk_widget_get_width(widget), wakeSnapshotMaximumWidth));
        // Only as many as are kept could ever be shown.
        if (wakeSnapshotsDue_.size() > wakeSnapshotLimit)
            wakeSnapshotsDue_.erase(wakeSnapshotsDue_.begin());
    }
    wakeSnapshotsTask_.cancel();
    if (wakeSnapshotsDue_.empty())
        return;
    wakeSnapshotsTask_ =
        scheduler_->schedule(Seconds(wakeSnapshotDelay), [this, alive = lifetime_.observer()] {
            if (alive.isAlive())
                captureNextWakeSnapshot();
        });
}

void WebViewCoordinator::captureNextWakeSnapshot() {
    while (!wakeSnapshotsDue_.empty()) {
        auto [tabID, width] = wakeSnapshotsDue_.back();
        wakeSnapshotsDue_.pop_back();
        // A page gone or hibernated has nothing to draw, and one whose
        // question waits for the user cannot draw until it is answered.
        WebKitWebView* view = existingWebView(tabID);
        if (!view || asksTheUser(tabID)())
            continue;
        const unsigned switchMade = hostingSwitches_;
        auto next = [this, alive = lifetime_.observer(), switchMade, done = std::make_shared<bool>(false)] {
            // A switch meanwhile starts the wait again.
            if (alive.isAlive() && !std::exchange(*done, true) && hostingSwitches_ == switchMade)
                captureNextWakeSnapshot();
        };
        pictureOf(view, width, [this, alive = lifetime_.observer(), tabID, next](Image image) {
            if (!alive.isAlive())
                return;
            if (image)
                storeWakeSnapshot(std::move(image), tabID);
            next();
        });
        // A page that never answers holds up none of the others.
        wakeSnapshotsTask_ = scheduler_->schedule(pageAnswerLimit, next);
        return;
    }
}

Image WebViewCoordinator::wakeSnapshot(const Uuid& tabID) const {
    WebTab* tab = findTab(tabID);
    return tab ? tab->wakeSnapshot : Image();
}

void WebViewCoordinator::storeWakeSnapshot(Image image, const Uuid& tabID) {
    WebTab* tab = findTab(tabID);
    if (!tab)
        return;
    tab->wakeSnapshot = std::move(image);
    evictWakeSnapshotsBeyondLimit(tabID);
}

void WebViewCoordinator::evictWakeSnapshotsBeyondLimit(const Uuid& keptTabID) {
    std::size_t count = 0;
    WebTab* awake = nullptr; // a tab with a picture but no hibernated page
    WebTab* other = nullptr;
    for (const auto& [id, tab] : tabs_) {
        if (!tab->wakeSnapshot)
            continue;
        ++count;
        if (id == keptTabID)
            continue;
        if (!tab->hibernatedState && !awake)
            awake = tab.get();
        if (!other)
            other = tab.get();
    }
    if (count <= wakeSnapshotLimit)
        return;
    if (WebTab* evicted = awake ? awake : other)
        evicted->wakeSnapshot.reset();
}

// --- restore overlay ---------------------------------------------------------------------

void WebViewCoordinator::presentRestoreOverlay(Image image, const Uuid& tabID, GtkWidget* container) {
    WebTab* tab = findTab(tabID);
    if (!tab || !tab->page)
        return;
    dropRestoreOverlay(*tab->page, false);
    auto overlay = GObjectRef<GtkWidget>::sink(gtk_picture_new_for_pixbuf(image.get()));
    gtk_widget_set_name(overlay.get(), "restore-overlay");
    gtk_picture_set_can_shrink(GTK_PICTURE(overlay.get()), TRUE);
    gtk_picture_set_content_fit(GTK_PICTURE(overlay.get()), GTK_CONTENT_FIT_CONTAIN);
    gtk_widget_add_css_class(overlay.get(), "view");
    gtk_widget_insert_before(overlay.get(), container, nullptr);
    tab->page->restoreOverlay = std::move(overlay);
    // Never left behind: gone 4 s after it was shown, whatever the page does.
    removeRestoreOverlayLater(*tab->page, Seconds(4.0));
}

void WebViewCoordinator::removeRestoreOverlayLater(WebTabPage& page, Seconds delay) {
    scheduler_->schedule(delay, [this, alive = page.lifetime.observer(), &page] {
        if (alive.isAlive())
            dropRestoreOverlay(page, true);
    });
}

void WebViewCoordinator::dropRestoreOverlay(WebTabPage& page, bool animated) {
    GObjectRef<GtkWidget> overlay = std::move(page.restoreOverlay);
    if (!overlay)
        return;
    auto discard = [](GtkWidget* widget) {
        if (gtk_widget_get_parent(widget))
            gtk_widget_unparent(widget);
    };
    if (!animated) {
        discard(overlay.get());
        return;
    }
    // A 0.18 s fade in six steps; the steps keep the overlay until the last one.
    constexpr int steps = 6;
    for (int step = 1; step <= steps; ++step) {
        scheduler_->schedule(Seconds(0.18 * step / steps), [overlay, step, discard] {
            gtk_widget_set_opacity(overlay.get(), 1.0 - static_cast<double>(step) / steps);
            if (step == steps)
                discard(overlay.get());
        });
    }
}

void WebViewCoordinator::finishRestoreIfNeeded(WebKitWebView* view, bool failed) {
    auto id = tabID(view);
    WebTabPage* page = id ? findTab(*id)->page.get() : nullptr;
    if (!page || !std::exchange(page->restoring, false))
        return;
    if (failed)
        dropRestoreOverlay(*page, true);
    else
        removeRestoreOverlayLater(*page, Seconds(0.35));
}

} // namespace orvane

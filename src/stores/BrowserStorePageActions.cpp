/*
 * Carries out commands on the active tab's page: copying its address, saving a picture of it and
 * changing its zoom, along with a wait for its content to be painted. The commands take the active
 * tab at the moment of the call and do nothing without one. Copies and captures are confirmed
 * through actionConfirmed_, while a capture that cannot be saved is logged and answered with a
 * beep.
 */
#include "stores/BrowserStore.h"

#include "models/MarkdownLink.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/WindowPlatform.h"
#include "services/pages/PageFileNames.h"

#include <glib.h>

namespace orvane {
namespace {

// Encodes the image into a buffer that GLib allocates and the caller has to free. A failed
// encoding gives nullopt, after its error has been freed.
std::optional<Bytes> pngData(const Image& image) {
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_bufferv(image.get(), &buffer, &size, "png", nullptr, nullptr, &error)) {
        if (error)
            g_error_free(error);
        return std::nullopt;
    }
    Bytes data(reinterpret_cast<const std::uint8_t*>(buffer),
               reinterpret_cast<const std::uint8_t*>(buffer) + size);
    // The bytes have been copied into data by now, so the buffer can go.
    g_free(buffer);
    return data;
}

} // namespace

void BrowserStore::copyActiveTabURL(CopyFormat format) {
    const auto tab = activeTab();
    if (!tab || !tab->url)
        return;
    const Url& url = *tab->url;
    platform_->setClipboardText(format == CopyFormat::markdown ? MarkdownLink::text(tab->title, url)
                                                               : url.absoluteString());
    actionConfirmed_.emit(
        format == CopyFormat::markdown ? tr("Copied URL as Markdown") : tr("Copied current URL"), url);
}

void BrowserStore::copyURL(const Url& url) {
    platform_->setClipboardText(url.absoluteString());
    actionConfirmed_.emit(tr("Copied address"), url);
}

void BrowserStore::reportNoProgramFor(const Url& url) {
    actionConfirmed_.emit(
        tr("No application is set to open {scheme}: addresses.", {{"scheme", url.scheme()}}), url);
}

void BrowserStore::captureActiveTabPage() {
    const auto tab = activeTab();
    if (!tab || !tab->url)
        return;
    // Copied for the callback: the tab may show another page by the time the picture arrives, and
    // the file name has to match the page that was asked for.
    const Url url = *tab->url;
    webCoordinator_->captureVisiblePage(tab->id, [this, alive = lifetimeToken(), url](Image image) {
        // The token is checked before any member is used, because the store may be gone when the
        // picture arrives.
        if (!alive.isAlive() || !image)
            return;
        const auto png = pngData(image);
        if (!png)
            return;
        // Without an XDG download folder the capture still lands in ~/Downloads,
        // and the toast says so.
        const bool isFallbackFolder = !Paths::hasUserDownloadsDirectory();
        const auto folder = Paths::downloadsDirectory();
        std::string reason;
        if (!Paths::ensureDirectory(folder, &reason)) {
            Log::failure("save page capture", reason);
            platform_->beep();
            return;
        }
        const auto written =
            PageFileNames::writeWithoutReplacing(folder, PageFileNames::captureFileName(url), *png);
        if (!written) {
            Log::failure("save page capture", written.error());
            platform_->beep();
            return;
        }
        actionConfirmed_.emit(isFallbackFolder ? tr("Captured Page in ~/Downloads") : tr("Captured Page"),
                              Url::fileURL(written->string()));
    });
}

void BrowserStore::zoomInActiveTab() {
    if (const auto tab = activeTab())
        webCoordinator_->zoomIn(tab->id);
}

void BrowserStore::zoomOutActiveTab() {
    if (const auto tab = activeTab())
        webCoordinator_->zoomOut(tab->id);
}

void BrowserStore::resetZoomForActiveTab() {
    if (const auto tab = activeTab())
        webCoordinator_->resetZoom(tab->id);
}

void BrowserStore::waitForWebContentPaint(WebContentPaintEdge edge, Seconds timeout,
                                          std::function<void()> completion) {
    const auto split = displayedSplitTabs();
    std::optional<BrowserTab> tab;
    // In a split, the first tab is at the leading edge and the last at the trailing one.
    if (!split.empty())
        tab = edge == WebContentPaintEdge::leading ? split.front() : split.back();
    else
        tab = activeTab();
    // With no loaded page there is nothing to wait for, so completion runs before this method
    // returns. Callers must be ready for that.
    if (!tab || !tab->url || !webCoordinator_->hasLoadedWebView(tab->id)) {
        completion();
        return;
    }
    // Whichever of the snapshot and the timeout comes first finishes; the other does nothing.
    auto finished = std::make_shared<bool>(false);
    // The snapshot and the timer each hold a copy of this function. The flag is shared through a
    // pointer, since a plain captured value would be separate in each copy and completion could
    // run twice.
    auto finish = [finished, completion = std::move(completion)] {
        if (*finished)
            return;
        *finished = true;
        completion();
    };
    // The engine's cheapest snapshot: the page scaled to one point wide.
    webCoordinator_->snapshotImage(tab->id, 1, [finish](Image) { finish(); });
    scheduler_->schedule(timeout, finish);
}

} // namespace orvane

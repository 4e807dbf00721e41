// Downloads: where files go, their progress and outcome in the window's
// downloads list, and putting a tab whose navigation became a download back
// on the page it was showing.
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "services/pages/DownloadFileNaming.h"
#include "stores/DownloadsStore.h"
#include "web/WebTab.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <set>

namespace orvane {

// A running WebKit download as the downloads list follows it.
struct WebViewCoordinator::ActiveDownload : DownloadsStore::Download {
    explicit ActiveDownload(WebKitDownload* download) : download(refGObject(download)) {}

    std::optional<double> fractionCompleted() const override {
        WebKitURIResponse* response = webkit_download_get_response(download.get());
        // A response without a length says 0 or, cast from -1, the largest
        // value: WebKit's estimate then means nothing.
        const guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
        if (length == 0 || length > guint64(G_MAXINT64))
            return std::nullopt;
        return std::clamp(webkit_download_get_estimated_progress(download.get()), 0.0, 1.0);
    }
    sigc::signal<void()>& signalProgressChanged() override { return progressChanged; }
    void cancel() override { webkit_download_cancel(download.get()); }

    GObjectRef<WebKitDownload> download;
    sigc::signal<void()> progressChanged;
};

namespace {

// The connection ended before the length the server announced: WebKit
// reports such a download as finished, though the file is cut short. A
// length of the encoded body says nothing about the decoded file.
bool endedEarly(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response)
        return false;
    const guint64 length = webkit_uri_response_get_content_length(response);
    if (length == 0 || length > guint64(G_MAXINT64))
        return false;
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        const char* encoding = soup_message_headers_get_one(headers, "Content-Encoding");
        if (encoding && g_ascii_strcasecmp(encoding, "identity") != 0)
            return false;
    }
    return webkit_download_get_received_data_length(download) < length;
}

// Network sessions are shared between windows; a download goes to the window
// whose view started it.
std::vector<WebViewCoordinator*>& liveCoordinators() {
    static std::vector<WebViewCoordinator*> coordinators;
    return coordinators;
}

} // namespace

std::filesystem::path WebViewCoordinator::downloadsFolder() {
    return Paths::downloadsDirectory();
}

void WebViewCoordinator::watchDownloads(WebKitNetworkSession* session) {
    auto& live = liveCoordinators();
    if (std::find(live.begin(), live.end(), this) == live.end())
        live.push_back(this);
    // One handler per session for the whole process, however many windows
    // share it; a session that has gone (a private window's) leaves its place.
    static std::vector<ScopedSignalHandler> watched;
    std::erase_if(watched, [](const ScopedSignalHandler& handler) { return !handler.object(); });
    if (!session || std::any_of(watched.begin(), watched.end(), [&](const ScopedSignalHandler& handler) {
            return handler.object() == session;
        }))
        return;
    watched.push_back(ScopedSignalHandler::connect(
        session, "download-started",
        G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer) {
            WebKitWebView* view = webkit_download_get_web_view(download);
            auto& coordinators = liveCoordinators();
            WebViewCoordinator* owner = nullptr;
            for (auto* coordinator : coordinators)
                if (view && coordinator->tabID(view))
                    owner = coordinator;
            if (!owner && !coordinators.empty())
                owner = coordinators.front();
            if (owner)
                owner->adoptDownload(download);
            else
                webkit_download_cancel(download);
        }),
        nullptr));
}

void WebViewCoordinator::forgetDownloads() {
    auto& live = liveCoordinators();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (auto& [download, watch] : activeDownloads_) {
        watch.handlers.clear();
        // Without a destination WebKit would pick one itself; such a download stops here.
        auto destination = downloadDestinations_.find(download);
        if (destination == downloadDestinations_.end()) {
            webkit_download_cancel(download);
            continue;
        }
        // Normal windows share one downloads list: another window goes on
        // following the download there, or its entry would run for ever.
        auto heir = std::find_if(live.begin(), live.end(), [&](WebViewCoordinator* other) {
            return !isPrivate_ && watch.list && other->store_ &&
                   other->store_->downloadsStore() == watch.list;
        });
        if (heir == live.end())
            continue; // goes on unheard
        WebKitDownload* running = download;
        DownloadWatch& adopted = (*heir)->activeDownloads_[running];
        adopted.record = watch.record;
        adopted.list = watch.list;
        (*heir)->downloadDestinations_[running] = destination->second;
        (*heir)->connectDownload(running, adopted);
    }
    activeDownloads_.clear();
    downloadDestinations_.clear();
}

void WebViewCoordinator::adoptDownload(WebKitDownload* download) {
    DownloadWatch& watch = activeDownloads_[download];
    watch.record = std::make_shared<ActiveDownload>(download);
    connectDownload(download, watch);
    realignTabAfterDownloadConversion(webkit_download_get_web_view(download));
}

void WebViewCoordinator::connectDownload(WebKitDownload* download, DownloadWatch& watch) {
    auto connect = [&](const char* signal, GCallback callback) {
        watch.handlers.push_back(ScopedSignalHandler::connect(download, signal, callback, this));
    };
    connect("decide-destination",
            G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer data) -> gboolean {
                return static_cast<WebViewCoordinator*>(data)->decideDownloadDestination(
                    d, suggested ? suggested : "");
            }));
    connect("notify::estimated-progress", G_CALLBACK(+[](WebKitDownload* d, GParamSpec*, gpointer data) {
                auto& active = static_cast<WebViewCoordinator*>(data)->activeDownloads_;
                if (auto found = active.find(d); found != active.end())
                    found->second.record->progressChanged.emit();
            }));
    connect("failed", G_CALLBACK(+[](WebKitDownload* d, GError* error, gpointer data) {
                static_cast<WebViewCoordinator*>(data)->downloadDidFail(d, error);
            }));
    // WebKit also reports "finished" after a failure; the failure has removed the download by then.
    connect("finished", G_CALLBACK(+[](WebKitDownload* d, gpointer data) {
                static_cast<WebViewCoordinator*>(data)->downloadDidFinish(d);
            }));
}

bool WebViewCoordinator::decideDownloadDestination(WebKitDownload* download,
                                                   const std::string& suggestedFilename) {
    auto found = activeDownloads_.find(download);
    if (found == activeDownloads_.end())
        return false;
    std::set<std::filesystem::path> reserved;
    for (auto* coordinator : liveCoordinators())
        for (const auto& [running, path] : coordinator->downloadDestinations_)
            reserved.insert(path);
    std::string suggested = suggestedFilename;
    // The PDF viewer saves the document it shows under a name of its own,
    // "document.pdf" whatever the file: the file keeps the name it has in its tab.
    if (const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
        uri && g_str_has_prefix(uri, "blob:webkit-pdfjs-viewer:"))
        if (WebKitWebView* view = webkit_download_get_web_view(download))
            if (auto name = shownFileName(view))
                suggested = *name;
    auto destination = DownloadFileNaming::createDestination(suggested, downloadsFolder(), reserved);
    auto* downloads = store_ ? store_->downloadsStore() : nullptr;
    if (!destination) {
        // Recorded, so the user sees why nothing arrived.
        if (downloads)
            downloads->recordFailedSave(DownloadFileNaming::safeFileName(suggested), destination.error());
        activeDownloads_.erase(found);
        webkit_download_cancel(download);
        return true;
    }
    // The empty file made for the name is replaced by the download.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, destination->c_str());
    downloadDestinations_[download] = *destination;
    if (downloads)
        downloads->begin(found->second.record, Url::fileURL(destination->string()));
    found->second.list = downloads;
    return true;
}

std::shared_ptr<WebViewCoordinator::ActiveDownload>
WebViewCoordinator::takeActiveDownload(WebKitDownload* download) {
    auto found = activeDownloads_.find(download);
    if (found == activeDownloads_.end())
        return nullptr;
    auto record = found->second.record;
    activeDownloads_.erase(found);
    return record;
}

void WebViewCoordinator::downloadDidFinish(WebKitDownload* download) {
    if (activeDownloads_.count(download) && endedEarly(download)) {
        // The part that came, left under the file's name, would pass for the
        // whole file once its row is gone; a failure WebKit sees leaves none.
        if (auto destination = downloadDestinations_.find(download);
            destination != downloadDestinations_.end()) {
            std::error_code ignored;
            if (std::filesystem::is_regular_file(destination->second, ignored))
                std::filesystem::remove(destination->second, ignored);
        }
        GLibPtr<GError, g_error_free> cut(
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT,
                                tr("The connection ended before the whole file arrived").c_str()));
        downloadDidFail(download, cut.get());
        return;
    }
    auto record = takeActiveDownload(download);
    if (!record)
        return;
    if (auto* downloads = store_ ? store_->downloadsStore() : nullptr)
        downloads->finish(record);
    auto destination = downloadDestinations_.find(download);
    if (destination == downloadDestinations_.end())
        return;
    std::error_code error;
    auto path = std::filesystem::canonical(destination->second, error);
    if (error)
        path = destination->second;
    downloadDestinations_.erase(destination);
    // Announced to the desktop's recent files and to the program.
    std::string uri = Url::fileURL(path.string()).absoluteString();
    gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri.c_str());
    NotificationCenter::defaultCenter().post("Orvane.DownloadFileFinished", {{"path", path.string()}});
}

void WebViewCoordinator::downloadDidFail(WebKitDownload* download, const GError* error) {
    auto record = takeActiveDownload(download);
    if (!record)
        return;
    if (auto destination = downloadDestinations_.find(download); destination != downloadDestinations_.end()) {
        // The empty file reserved for a download that never wrote stays behind otherwise.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(destination->second, ignored) &&
            std::filesystem::file_size(destination->second, ignored) == 0)
            std::filesystem::remove(destination->second, ignored);
        downloadDestinations_.erase(destination);
    }
    if (auto* downloads = store_ ? store_->downloadsStore() : nullptr)
        downloads->fail(record, error && error->message ? error->message : "");
}

void WebViewCoordinator::realignTabAfterDownloadConversion(WebKitWebView* view) {
    if (!view || !store_)
        return;
    auto id = tabID(view);
    if (!id)
        return;
    findTab(*id)->page->becameDownload = true;
    std::optional<Url> url;
    if (WebKitBackForwardListItem* item =
            webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view)))
        if (const char* uri = webkit_back_forward_list_item_get_uri(item))
            url = Url::parse(uri);
    const auto& tabs = store_->tabs();
    auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == *id; });
    if (!url && tab != tabs.end() && (tab->isFavorite || tab->isPinned))
        return; // shows nothing yet, but keeps the address the user gave it
    store_->realignTabURL(*id, url);
    if (url || tab == tabs.end())
        return;
    // A tab that never showed a page was opened for this file alone (a link
    // into a new tab, a file handed over from outside): left, it would stay
    // empty and untitled. It goes once WebKit is done with its view.
    auto alive = lifetime_.observer();
    Glib::signal_idle().connect_once([this, alive, tabID = *id] {
        if (alive.isAlive() && store_)
            store_->closeTab(tabID);
    });
}

} // namespace orvane

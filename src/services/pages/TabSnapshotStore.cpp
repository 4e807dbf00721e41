/*
 * Keeps tab pictures on disk. persist encodes on the calling thread and leaves the write to a
 * worker, loadSnapshot reads and decodes on a worker, and prune deletes the entries no kept tab
 * owns. The URL record and the window table are used only on the calling side; workers get their
 * own copies of paths, names and a share of the encoded bytes, so they need neither a lock nor a
 * living store. A window joins the table through registerWindow and leaves it when its
 * registration ends.
 */
#include "services/pages/TabSnapshotStore.h"

#include "platform/DetachedTask.h"
#include "platform/GLibError.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <glib.h>

#include <system_error>

namespace orvane {

// Owned by the store and only watched by the registrations. Tokens count up and are not reused, so
// an old registration cannot erase the entry of a later window.
struct TabSnapshotStore::WindowRegistration::Windows {
    std::uint64_t nextToken = 1;
    std::map<std::uint64_t, TabIDsProvider> providers;
};

TabSnapshotStore::WindowRegistration::WindowRegistration(std::weak_ptr<Windows> windows, std::uint64_t token)
    : windows_(std::move(windows)), token_(token) {}

TabSnapshotStore::WindowRegistration::~WindowRegistration() {
    // The lock fails when the store is already gone, and also for a default-made or moved-from
    // registration; there is nothing to erase then.
    if (auto windows = windows_.lock())
        windows->providers.erase(token_);
}

TabSnapshotStore::WindowRegistration::WindowRegistration(WindowRegistration&& other) noexcept
    : windows_(std::move(other.windows_)), token_(other.token_) {
    // The token is only copied, so the source must lose its pointer, or its destructor would erase
    // the entry that now belongs here.
    other.windows_.reset();
}

TabSnapshotStore::WindowRegistration&
TabSnapshotStore::WindowRegistration::operator=(WindowRegistration&& other) noexcept {
    if (this != &other) {
        // The entry held so far has to go first; once its token is overwritten, nothing could
        // remove it any more.
        if (auto windows = windows_.lock())
            windows->providers.erase(token_);
        windows_ = std::move(other.windows_);
        token_ = other.token_;
        other.windows_.reset();
    }
    return *this;
}

std::optional<std::filesystem::path> TabSnapshotStore::defaultDirectory() {
    if (Paths::isUITesting())
        return std::nullopt;
    return Paths::applicationSupportDirectory() / "TabSnapshots";
}

std::string TabSnapshotStore::fileName(const Uuid& tabID) {
    return tabID.string() + ".jpg";
}

TabSnapshotStore::TabSnapshotStore(std::optional<std::filesystem::path> directory)
    : directory_(std::move(directory)), windows_(std::make_shared<WindowRegistration::Windows>()) {}

bool TabSnapshotStore::persist(GdkPixbuf* image, const Uuid& tabID, const std::optional<Url>& url) {
    if (!directory_)
        return false;
    // A tab without a URL gets the empty key. Only the latest key of a tab is remembered, so
    // showing page A, then B, then A again starts three writes, while A twice in a row starts one.
    std::string key = url ? url->absoluteString() : std::string();
    auto known = persistedURLKeys_.find(tabID);
    if (known != persistedURLKeys_.end() && known->second == key)
        return false;
    // Recorded whatever happens next: a picture that cannot be stored is not
    // retried for the same page during this run.
    persistedURLKeys_[tabID] = key;
    if (!image)
        return false;

    gchar* buffer = nullptr;
    gsize size = 0;
    GLibError error;
    std::string quality = std::to_string(jpegQuality);
    // Encoding happens before the task starts, so the worker needs no reference to the caller's
    // pixbuf.
    if (!gdk_pixbuf_save_to_buffer(image, &buffer, &size, "jpeg", error.out(), "quality", quality.c_str(),
                                   nullptr)) {
        Log::failure("encode a tab snapshot", error.message());
        return false;
    }
    // The string takes a copy, so GLib's buffer can be freed at once; the shared pointer lets the
    // closure be copied without copying the picture.
    auto jpeg = std::make_shared<std::string>(buffer, size);
    g_free(buffer);

    // Local copies, because the closures capture no "this" and may outlive the store.
    std::filesystem::path directory = *directory_;
    std::filesystem::path file = directory / fileName(tabID);
    DetachedTask::run<std::optional<std::string>>(
        TaskPriority::utility,
        [directory, file, jpeg]() -> std::optional<std::string> {
            std::string reason;
            if (!Paths::ensureDirectory(directory, &reason))
                return reason;
            GLibError writeError;
            // A temporary file renamed over the old one: readers see one whole picture.
            if (!g_file_set_contents_full(file.c_str(), jpeg->data(), static_cast<gssize>(jpeg->size()),
                                          G_FILE_SET_CONTENTS_CONSISTENT, 0644, writeError.out()))
                return writeError.message();
            return std::nullopt;
        },
        [](std::optional<std::string> failure) {
            if (failure)
                Log::failure("persist a tab snapshot", *failure);
        });
    // A write that fails later on the worker is only logged; the recorded key stays.
    return true;
}

void TabSnapshotStore::loadSnapshot(const Uuid& tabID, std::function<void(Image)> completion) const {
    if (!directory_) {
        // Posted and not called directly, so the caller gets its answer through the main loop here
        // too.
        DetachedTask::postToMainLoop([completion = std::move(completion)] { completion(nullptr); });
        return;
    }
    std::filesystem::path file = *directory_ / fileName(tabID);
    DetachedTask::run<Image>(
        TaskPriority::userInitiated,
        [file]() -> Image {
            GLibError error;
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), error.out());
            if (!pixbuf) {
                // A tab that never had a picture taken has no file.
                if (!error.matches(G_FILE_ERROR, G_FILE_ERROR_NOENT))
                    Log::failure("read a tab snapshot", error.message());
                return nullptr;
            }
            return adoptImage(pixbuf);
        },
        std::move(completion));
}

void TabSnapshotStore::prune(const std::unordered_set<Uuid>& keeping) const {
    if (!directory_)
        return;
    // The names are gathered here, since the providers ask live windows for their tabs and must
    // not run on the worker.
    std::unordered_set<std::string> keptNames;
    for (const auto& id : keeping)
        keptNames.insert(fileName(id));
    for (const auto& [token, provider] : windows_->providers)
        for (const auto& id : provider())
            keptNames.insert(fileName(id));
    std::filesystem::path directory = *directory_;
    DetachedTask::run(TaskPriority::utility, [directory, keptNames = std::move(keptNames)] {
        std::error_code error;
        // Entries are collected first and removed afterwards, so the folder does not change while
        // it is being walked. A missing folder sets the error and leaves the list empty.
        std::vector<std::filesystem::path> doomed;
        for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
             it.increment(error))
            if (!keptNames.count(it->path().filename().string()))
                doomed.push_back(it->path());
        for (const auto& path : doomed) {
            std::error_code ignored;
            // Also takes subfolders with their contents; a path that cannot be removed does not
            // stop the others.
            std::filesystem::remove_all(path, ignored);
        }
    });
}

// The caller must keep the result for as long as the window is open: dropping it erases the
// provider at once.
TabSnapshotStore::WindowRegistration TabSnapshotStore::registerWindow(TabIDsProvider provider) {
    std::uint64_t token = windows_->nextToken++;
    windows_->providers[token] = std::move(provider);
    return WindowRegistration(windows_, token);
}

} // namespace orvane

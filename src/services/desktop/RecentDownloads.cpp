/*
 * Lists a folder on a GTask worker thread and delivers its newest entries to a callback.
 * recentDownloads starts the task, listFolder reads the entries and has newestFirst sort and cut
 * them, and the completion callback logs a failure and calls done. One Listing carries the request
 * through these steps: the worker borrows it, the completion callback frees it.
 */
#include "services/desktop/RecentDownloads.h"

#include "platform/GLibError.h"
#include "platform/GObjectRef.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

namespace orvane {

namespace {

// Comparing two keys byte by byte gives the order: "File2" comes before "file10", because case is
// folded first and the digit runs compare as 2 and 10.
std::string nameKey(const std::string& name) {
    GLibPtr<char, g_free> folded(g_utf8_casefold(name.c_str(), -1));
    GLibPtr<char, g_free> key(g_utf8_collate_key_for_filename(folded.get(), -1));
    return key.get();
}

// The time attributes count whole seconds, so files changed within the same second tie on date and
// newestFirst falls back to their names.
Date fromSeconds(guint64 seconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(seconds)));
}

// GIO is asked for these attributes alone, so a new getter in listFolder needs its attribute added
// here.
constexpr const char* attributes =
    G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME
                                   "," G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN
                                   "," G_FILE_ATTRIBUTE_TIME_MODIFIED "," G_FILE_ATTRIBUTE_TIME_CREATED;

struct Listing {
    GObjectRef<GFile> folder;
    std::size_t limit = 0;
    std::function<void(std::vector<DownloadListItem>)> done;
};

// Runs on a worker thread: the whole listing and sort, so a huge or slow
// folder never holds up the window.
void listFolder(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* listing = static_cast<Listing*>(data);
    GLibError error;
    auto enumerator = adoptGObject(g_file_enumerate_children(listing->folder.get(), attributes,
                                                             G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
    if (!enumerator) {
        // The task takes over the GError, so the wrapper has to let go of it first.
        g_task_return_error(task, error.release());
        return;
    }
    auto* items = new std::vector<DownloadListItem>();
    // A null info means the end or a failure, and error tells which. It is still unset at each
    // call because the first failure ends the loop.
    while (auto info = adoptGObject(g_file_enumerator_next_file(enumerator.get(), nullptr, error.out()))) {
        const char* name = g_file_info_get_name(info.get());
        const bool hidden = g_file_info_get_is_hidden(info.get()) || (name && name[0] == '.');
        if (!name || hidden)
            continue;
        DownloadListItem item;
        // Built from the raw name on disk, which need not be UTF-8; the display name is for
        // showing and sorting.
        GLibPtr<char, g_free> path(g_build_filename(g_file_peek_path(listing->folder.get()), name, nullptr));
        item.path = path.get();
        const char* display = g_file_info_get_display_name(info.get());
        item.name = display ? display : name;
        // The query follows symbolic links, so a link to a folder counts as a directory.
        item.isDirectory = g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY;
        if (g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED))
            item.date =
                fromSeconds(g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED));
        else if (g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_TIME_CREATED))
            item.date =
                fromSeconds(g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_TIME_CREATED));
        else
            item.date = Date::min();
        items->push_back(std::move(item));
    }
    // An entry that cannot be read ends the listing; what was read before it shows.
    error.log(Log::Level::info, "Downloads", "read the whole downloads folder");
    *items = DownloadListItem::newestFirst(std::move(*items), listing->limit);
    g_task_return_pointer(task, items,
                          [](gpointer p) { delete static_cast<std::vector<DownloadListItem>*>(p); });
}

} // namespace

std::vector<DownloadListItem> DownloadListItem::newestFirst(std::vector<DownloadListItem> items,
                                                            std::size_t limit) {
    std::vector<std::pair<std::string, DownloadListItem>> keyed;
    keyed.reserve(items.size());
    // std::move is only a cast here: the pair is built inside emplace_back, after nameKey has read
    // the name. Each key is computed once, not at every comparison.
    for (auto& item : items)
        keyed.emplace_back(nameKey(item.name), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.date != b.second.date)
            return a.second.date > b.second.date;
        return a.first < b.first;
    });
    std::vector<DownloadListItem> result;
    for (std::size_t i = 0; i < keyed.size() && i < limit; ++i)
        result.push_back(std::move(keyed[i].second));
    return result;
}

void DownloadListItem::recentDownloads(const std::filesystem::path& folder, std::size_t limit,
                                       std::function<void(std::vector<DownloadListItem>)> done) {
    // Freed by the completion callback, which runs on failure too, so done gets an empty list
    // then.
    auto* listing = new Listing{adoptGObject(g_file_new_for_path(folder.c_str())), limit, std::move(done)};
    auto task = adoptGObject(g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Listing> listing(static_cast<Listing*>(data));
            GLibError error;
            auto* items = static_cast<std::vector<DownloadListItem>*>(
                g_task_propagate_pointer(G_TASK(result), error.out()));
            // A downloads folder not made yet has nothing to list.
            if (!error.matches(G_IO_ERROR, G_IO_ERROR_NOT_FOUND))
                error.log(Log::Level::info, "Downloads", "list the downloads folder");
            std::vector<DownloadListItem> list = items ? std::move(*items) : std::vector<DownloadListItem>{};
            delete items;
            if (listing->done)
                listing->done(std::move(list));
        },
        listing));
    // No destroy function: the completion callback already owns the listing, and a second owner
    // would free it twice.
    g_task_set_task_data(task.get(), listing, nullptr);
    g_task_run_in_thread(task.get(), listFolder);
}

} // namespace orvane

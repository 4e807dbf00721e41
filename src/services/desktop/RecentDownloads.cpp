#include "services/desktop/RecentDownloads.h"

#include "platform/GObjectRef.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

namespace orvane {

namespace {

std::string nameKey(const std::string& name) {
    GLibPtr<char, g_free> folded(g_utf8_casefold(name.c_str(), -1));
    GLibPtr<char, g_free> key(g_utf8_collate_key_for_filename(folded.get(), -1));
    return key.get();
}

Date fromSeconds(guint64 seconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(seconds)));
}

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
    auto* items = new std::vector<DownloadListItem>();
    GFileEnumerator* enumerator = g_file_enumerate_children(listing->folder.get(), attributes,
                                                            G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (enumerator) {
        while (GFileInfo* info = g_file_enumerator_next_file(enumerator, nullptr, nullptr)) {
            const char* name = g_file_info_get_name(info);
            const bool hidden = g_file_info_get_is_hidden(info) || (name && name[0] == '.');
            if (name && !hidden) {
                DownloadListItem item;
                GLibPtr<char, g_free> path(
                    g_build_filename(g_file_peek_path(listing->folder.get()), name, nullptr));
                item.path = path.get();
                const char* display = g_file_info_get_display_name(info);
                item.name = display ? display : name;
                item.isDirectory = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
                if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_MODIFIED))
                    item.date =
                        fromSeconds(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED));
                else if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_CREATED))
                    item.date =
                        fromSeconds(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_CREATED));
                else
                    item.date = Date::min();
                items->push_back(std::move(item));
            }
            g_object_unref(info);
        }
        g_object_unref(enumerator);
    }
    *items = DownloadListItem::newestFirst(std::move(*items), listing->limit);
    g_task_return_pointer(task, items,
                          [](gpointer p) { delete static_cast<std::vector<DownloadListItem>*>(p); });
}

} // namespace

std::vector<DownloadListItem> DownloadListItem::newestFirst(std::vector<DownloadListItem> items,
                                                            std::size_t limit) {
    std::vector<std::pair<std::string, DownloadListItem>> keyed;
    keyed.reserve(items.size());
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
    auto* listing = new Listing{adoptGObject(g_file_new_for_path(folder.c_str())), limit, std::move(done)};
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Listing> listing(static_cast<Listing*>(data));
            auto* items = static_cast<std::vector<DownloadListItem>*>(
                g_task_propagate_pointer(G_TASK(result), nullptr));
            std::vector<DownloadListItem> list = items ? std::move(*items) : std::vector<DownloadListItem>{};
            delete items;
            if (listing->done)
                listing->done(std::move(list));
        },
        listing);
    g_task_set_task_data(task, listing, nullptr);
    g_task_run_in_thread(task, listFolder);
    g_object_unref(task);
}

} // namespace orvane

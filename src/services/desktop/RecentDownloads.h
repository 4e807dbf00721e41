#pragma once

#include "platform/Date.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvane {

// One entry of the user's Downloads folder, as the downloads popover lists it.
struct DownloadListItem {
    std::filesystem::path path; // a direct child of the folder
    std::string name;           // the name the file system shows
    Date date;                  // modified, else created, else long ago
    bool isDirectory = false;

    const std::filesystem::path& id() const { return path; }
    friend bool operator==(const DownloadListItem&, const DownloadListItem&) = default;

    // Newest first; equal dates by name as a file viewer orders them (case
    // ignored, digit runs by value); equal in both keeps the given order.
    // At most `limit` items.
    static std::vector<DownloadListItem> newestFirst(std::vector<DownloadListItem> items, std::size_t limit);

    // Lists `folder` (hidden entries left out, subfolders not entered) off the
    // main loop and hands the newest `limit` entries to `done` on the main
    // loop. A folder that cannot be read gives an empty list.
    static void recentDownloads(const std::filesystem::path& folder, std::size_t limit,
                                std::function<void(std::vector<DownloadListItem>)> done);
};

} // namespace orvane

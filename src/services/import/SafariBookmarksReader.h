#pragma once

#include "services/import/BrowserImportReading.h"

#include <filesystem>
#include <string_view>

namespace orvane::SafariBookmarksReader {

// Safari's "Bookmarks.plist" in or below the folder (or the file itself).
BrowserImportReading::Result<BrowserImportReading::Bookmarks>
safariBookmarks(const std::filesystem::path& url);
// The bookmarks of property-list data, XML or binary; unreadableFile when it is not one.
BrowserImportReading::Result<BrowserImportReading::Bookmarks> parse(std::string_view data);

} // namespace orvane::SafariBookmarksReader

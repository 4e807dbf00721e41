#pragma once

#include "services/import/BrowserImportReading.h"

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::FirefoxBookmarksReader {

// Every "places.sqlite" in or below the folder (or the file itself); with
// several profiles, each bookmark's path starts with its profile folder's name.
BrowserImportReading::Result<BrowserImportReading::Bookmarks>
firefoxBookmarks(const std::filesystem::path& url);
// One places database. A running Firefox holds its database locked, so the
// file and its write-ahead log are copied into a private folder and the copy
// is read; a database that stays busy or fails while being read is
// unreadableFile, never a partial list.
BrowserImportReading::Result<BrowserImportReading::Bookmarks>
readFirefoxBookmarks(const std::filesystem::path& database, const std::vector<std::string>& profilePrefix);

} // namespace orvane::FirefoxBookmarksReader

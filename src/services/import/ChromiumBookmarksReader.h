#pragma once

#include "services/import/BrowserImportReading.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::ChromiumBookmarksReader {

// Every "Bookmarks" JSON file in or below the folder (or the file itself),
// one per profile; with several, each bookmark's path starts with its
// profile folder's name. sourceName names the browser in errors.
BrowserImportReading::Result<BrowserImportReading::Bookmarks>
chromiumBookmarks(const std::filesystem::path& url, const std::string& sourceName);
// Adds the bookmarks of one file's text; false when it is not a bookmarks file.
bool collectFile(std::string_view text, const std::vector<std::string>& profilePath,
                 BrowserImportReading::Bookmarks& into);

} // namespace orvane::ChromiumBookmarksReader

#pragma once

#include "services/import/BrowserImportReading.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvane::ZirSidebarReader {

// Zir's saved sidebar tabs from "StorableSidebar.json" in or below the folder
// (or the file itself), under their Space and list titles; without a usable
// sidebar, the Chromium bookmark files of the folder's "User Data".
BrowserImportReading::Result<BrowserImportReading::Bookmarks> zirBookmarks(const std::filesystem::path& url);
// The bookmarks of a sidebar file's text; nothing when it is not a sidebar file.
std::optional<BrowserImportReading::Bookmarks> parseSidebar(std::string_view text);

} // namespace orvane::ZirSidebarReader

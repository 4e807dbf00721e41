#pragma once

#include "models/Url.h"
#include "services/import/BrowserImportError.h"
#include "services/import/ImportedBrowserBookmark.h"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvane::BrowserImportReading {

// Every reader and the de-duplication stop here.
inline constexpr std::size_t maximumBookmarks = 2000;
// Every reader leaves out a bookmark below more folders than this, and walks
// no deeper: a crafted file must neither exhaust the worker's stack nor make
// a walk per bookmark as long as the file.
inline constexpr int maximumNesting = 256;
// Bookmark files (property lists, JSON) larger than this are refused unread:
// parsing takes many times a file's size in memory.
inline constexpr std::uintmax_t maximumDocumentBytes = 16 * 1024 * 1024;
// A places database with its write-ahead log is copied, never parsed whole.
inline constexpr std::uintmax_t maximumDatabaseBytes = 512 * 1024 * 1024;

// What a reader found, in its order, and how many bookmarks it left out for
// lying below more than maximumNesting folders, for the user to be told.
struct Bookmarks : std::vector<ImportedBrowserBookmark> {
    using std::vector<ImportedBrowserBookmark>::vector;
    std::size_t leftOutTooDeep = 0;
};
template <typename T> using Result = tl::expected<T, BrowserImportError>;

// The trimmed address when it parses and its scheme is http or https (in
// any letter case, kept as written).
std::optional<Url> webURL(std::string_view text);
// The decoded host, or the whole address when there is none.
std::string fallbackTitle(const Url& url);
// Surrounding white space and line breaks removed.
std::string cleanedFolderName(std::string_view text);
// The cleaned title, or the fallback title when that is empty.
std::string bookmarkTitle(std::string_view title, const Url& url);

// The data files a reader reads, in order: the path itself when it is a file
// of that name; otherwise every file of that name at and below the folder,
// down to maximumDepth levels (hidden folders skipped, at most 20), sorted by
// full path. A folder that cannot be listed for lack of permission fails the
// search with profileAccessRequired.
Result<std::vector<std::filesystem::path>> candidateFiles(const std::string& name,
                                                          const std::filesystem::path& below,
                                                          int maximumDepth, const std::string& sourceName);
// EACCES or EPERM.
bool isPermissionDenied(const std::error_code& error);
// The whole file, or why it could not be read: only a regular file (a FIFO,
// a device or a link to one is refused without blocking) of at most
// maximumBytes (file_too_large otherwise) is read.
tl::expected<std::string, std::error_code> readWholeFile(const std::filesystem::path& file,
                                                         std::uintmax_t maximumBytes = maximumDocumentBytes);
// Copies a regular file of at most maximumBytes to a new file (owner only),
// refusing the same files as readWholeFile.
std::error_code copyRegularFile(const std::filesystem::path& from, const std::filesystem::path& to,
                                std::uintmax_t maximumBytes);

// The whole file or nothing: a temporary file beside it, then a rename.
std::error_code writeFileAtomically(const std::filesystem::path& file, const std::string& contents);

// First occurrence of each address (exact text) wins; at most maximumBookmarks.
Bookmarks deduplicated(const Bookmarks& bookmarks);

} // namespace orvane::BrowserImportReading

/*
 * Finds browser data files, reads or copies them within a size limit, and cleans and de-duplicates
 * what they hold. readRegularFile does the guarded reading for both readWholeFile and
 * copyRegularFile, which differ in the sink they pass. File failures travel as error codes;
 * candidateFiles turns a refused permission into a BrowserImportError.
 */
#include "services/import/BrowserImportReading.h"

#include "platform/UnicodeText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace orvane::BrowserImportReading {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t maximumCandidates = 20;

// Call it before anything else can change errno.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// write may take fewer bytes than asked: if 4 of 10 are taken, the next round offers the remaining
// 6 from offset 4. A signal before any byte is written just repeats the call.
std::error_code writeAll(int fd, const char* bytes, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return lastError();
        written += static_cast<std::size_t>(n);
    }
    return {};
}

// Hands a regular file's bytes to sink in pieces. Opened without blocking, so
// a FIFO without a writer is refused at once; the size is checked before the
// first byte is read and again while reading (the file may grow).
template <typename Sink>
std::error_code readRegularFile(const fs::path& file, std::uintmax_t maximumBytes, Sink&& sink) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return lastError();
    // Closes on every return path. The returned error is built before this destructor runs, so
    // close cannot disturb the errno it came from.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Checks the open descriptor, not the path, so the type and size belong to the very file being
    // read.
    if (::fstat(fd, &info) != 0)
        return lastError();
    if (!S_ISREG(info.st_mode))
        return std::make_error_code(std::errc::invalid_argument);
    if (static_cast<std::uintmax_t>(info.st_size) > maximumBytes)
        return std::make_error_code(std::errc::file_too_large);
    std::uintmax_t total = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return lastError();
        if (n == 0)
            return {};
        total += static_cast<std::uintmax_t>(n);
        // Exactly maximumBytes is still accepted. The piece that crosses the limit never reaches
        // sink, but earlier pieces have, so callers must discard their partial result on error.
        if (total > maximumBytes)
            return std::make_error_code(std::errc::file_too_large);
        if (auto error = sink(buffer, static_cast<std::size_t>(n)))
            return error;
    }
}

// A depth-first search whose folders all add to one result, so the cap covers the whole tree. The
// references must outlive the search.
struct CandidateSearch {
    const std::string& name;
    int maximumDepth;
    const std::string& sourceName;
    std::vector<fs::path> result;

    Result<void> search(const fs::path& directory, int depth) {
        // The starting folder is depth 0: a maximumDepth of 1 covers it and its direct subfolders.
        if (depth > maximumDepth || result.size() >= maximumCandidates)
            return {};
        const fs::path candidate = directory / name;
        std::error_code ec;
        // Looks at the entry itself without following a link, so a dangling link is listed too and
        // fails later, when it is read.
        if (fs::symlink_status(candidate, ec).type() != fs::file_type::not_found && !ec)
            result.push_back(candidate);
        if (depth >= maximumDepth)
            return {};

        std::vector<fs::directory_entry> entries;
        fs::directory_iterator it(directory, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (!it->path().filename().string().starts_with('.'))
                entries.push_back(*it);
        }
        // A refused permission in any listed folder fails the whole search; another failure, such
        // as a missing folder, ends just this branch and keeps what was found.
        if (ec) {
            if (isPermissionDenied(ec))
                return tl::unexpected(BrowserImportError::profileAccessRequired(sourceName));
            return {};
        }
        // Directory order is arbitrary; sorting makes it predictable which files are found before
        // the cap is reached.
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.path().filename().string() < b.path().filename().string();
        });
        for (const auto& entry : entries) {
            std::error_code typeError;
            // This follows links, so a linked folder is entered as well; the depth limit ends a
            // link that loops back.
            if (!entry.is_directory(typeError) || typeError)
                continue;
            if (auto nested = search(entry.path(), depth + 1); !nested)
                return nested;
            if (result.size() >= maximumCandidates)
                return {};
        }
        return {};
    }
};

} // namespace

std::optional<Url> webURL(std::string_view text) {
    auto url = Url::parse(UnicodeText::trimmingWhitespaceAndNewlines(UnicodeText::validUTF8(text)));
    if (!url || (url->scheme() != "http" && url->scheme() != "https"))
        return std::nullopt;
    return url;
}

std::string fallbackTitle(const Url& url) {
    // A host that is present but empty counts as none, so the title does not come out blank.
    if (url.host() && !url.host()->empty())
        return *url.host();
    return url.absoluteString();
}

std::string cleanedFolderName(std::string_view text) {
    // Another browser's file may hold any bytes; everything shown and stored is UTF-8.
    return UnicodeText::trimmingWhitespaceAndNewlines(UnicodeText::validUTF8(text));
}

std::string bookmarkTitle(std::string_view title, const Url& url) {
    std::string cleaned = cleanedFolderName(title);
    return cleaned.empty() ? fallbackTitle(url) : cleaned;
}

Result<std::vector<fs::path>> candidateFiles(const std::string& name, const fs::path& below, int maximumDepth,
                                             const std::string& sourceName) {
    std::error_code ec;
    const auto status = fs::status(below, ec);
    // A path that is missing or cannot be examined goes on to the search, which gives an empty
    // list or the permission error.
    if (!ec && fs::exists(status) && !fs::is_directory(status)) {
        if (below.filename() == name)
            return std::vector<fs::path>{below};
        return std::vector<fs::path>{};
    }
    CandidateSearch search{name, maximumDepth, sourceName, {}};
    if (auto searched = search.search(below, 0); !searched)
        return tl::unexpected(searched.error());
    // The search finds a folder's own file before those below it; by full path, "p/a/data" comes
    // before "p/data".
    std::stable_sort(search.result.begin(), search.result.end(),
                     [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    return search.result;
}

bool isPermissionDenied(const std::error_code& error) {
    // Comparing with std::errc matches by meaning, so codes of the generic and the system category
    // both work.
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

tl::expected<std::string, std::error_code> readWholeFile(const fs::path& file, std::uintmax_t maximumBytes) {
    std::string contents;
    const std::error_code error = readRegularFile(file, maximumBytes, [&](const char* bytes, std::size_t n) {
        contents.append(bytes, n);
        return std::error_code();
    });
    if (error)
        return tl::unexpected(error);
    return contents;
}

std::error_code copyRegularFile(const fs::path& from, const fs::path& to, std::uintmax_t maximumBytes) {
    // O_EXCL refuses an existing file or link, so the unlink below can only remove a file created
    // here.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return {errno, std::generic_category()};
    std::error_code error = readRegularFile(
        from, maximumBytes, [&](const char* bytes, std::size_t n) { return writeAll(out, bytes, n); });
    // close can report a write that failed late; an earlier error is kept, as it came first.
    if (::close(out) != 0 && !error)
        error = {errno, std::generic_category()};
    if (error)
        ::unlink(to.c_str());
    return error;
}

std::error_code writeFileAtomically(const fs::path& file, const std::string& contents) {
    // In the same folder as the target, because rename cannot cross file systems.
    const std::string temporary = file.string() + ".XXXXXX";
    std::string pattern = temporary;
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return {errno, std::generic_category()};
    if (auto error = writeAll(fd, contents.data(), contents.size())) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return error;
    }
    // The data is flushed before the rename; otherwise a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(pattern.c_str(), file.c_str()) != 0) {
        // Saved before unlink, which may change errno.
        const std::error_code error(errno, std::generic_category());
        ::unlink(pattern.c_str());
        return error;
    }
    return {};
}

Bookmarks deduplicated(const Bookmarks& bookmarks) {
    Bookmarks taken;
    // Copied by hand, since the new list starts its count at 0.
    taken.leftOutTooDeep = bookmarks.leftOutTooDeep;
    std::unordered_set<std::string> seen;
    for (const auto& bookmark : bookmarks) {
        // Counts kept bookmarks only, so duplicates do not use up the limit.
        if (taken.size() >= maximumBookmarks)
            break;
        if (seen.insert(bookmark.url.absoluteString()).second)
            taken.push_back(bookmark);
    }
    return taken;
}

} // namespace orvane::BrowserImportReading

/*
 * Turns a request to import from one browser into a background read that ends in a list of
 * bookmarks or an error. Both bookmarks() overloads hand a copy of the service to a detached task,
 * whose worker goes through read(): it tidies the folder path, picks the reader for the source,
 * removes duplicates and then records the folder. Without a given folder, the recorded one is
 * tried before the provider's. What lasts between calls is one small text file per source holding
 * an absolute folder path, written after a successful read and deleted once that folder can no
 * longer be found.
 */
#include "services/import/BrowserImportService.h"

#include "platform/DetachedTask.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "services/import/ChromiumBookmarksReader.h"
#include "services/import/FirefoxBookmarksReader.h"
#include "services/import/SafariBookmarksReader.h"
#include "services/import/ZirSidebarReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace orvane {
namespace fs = std::filesystem;
namespace {

// "/a/b/" and "/a/b" name the same folder; readers look at the last component.
fs::path normalizedFolder(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    // A trailing slash survives lexically_normal() as an empty last component: "/a/b/" has the
    // filename "" and the parent "/a/b", which is what is wanted. "/" has an empty filename too
    // and must stay as it is.
    if (normal.filename().empty() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

} // namespace

// Calling an empty std::function throws, so a missing provider is replaced here and the other
// methods call provider_ unchecked.
BrowserImportService::BrowserImportService(ProfileFolderProvider profileFolderProvider,
                                           bool persistsProfileAccess)
    : provider_(profileFolderProvider ? std::move(profileFolderProvider)
                                      : ProfileFolderProvider(BrowserImportSources::suggestedProfileFolder)),
      persistsProfileAccess_(persistsProfileAccess) {}

void BrowserImportService::bookmarks(BrowserImportSource source, Completion completion) const {
    // The task captures the service by value, so the caller may destroy its own while the worker
    // runs; the copy also shares keepAlive_.
    DetachedTask::run<Result>(
        TaskPriority::userInitiated,
        [self = *this, source] {
            // read() guards the reader call alone. This outer guard also covers what the folder
            // lookup, the provider or the remembering may throw.
            return guarded([&] {
                std::optional<fs::path> remembered;
                if (self.persistsProfileAccess_)
                    remembered = rememberedProfileFolder(source);
                auto result = self.read(remembered ? *remembered : self.provider_(source), source);
                // No folder was chosen: what is missing is a profile, not data in a folder.
                if (!result && result.error().kind == BrowserImportError::Kind::profileDataNotFound)
                    return Result(
                        tl::unexpected(BrowserImportError::profileNotFound(result.error().sourceName)));
                return result;
            });
        },
        std::move(completion));
}

void BrowserImportService::bookmarks(const fs::path& profileFolder, BrowserImportSource source,
                                     Completion completion) const {
    DetachedTask::run<Result>(
        TaskPriority::userInitiated,
        [self = *this, profileFolder, source] {
            return guarded([&] { return self.read(profileFolder, source); });
        },
        std::move(completion));
}

BrowserImportService::Result BrowserImportService::read(const fs::path& profileFolder,
                                                        BrowserImportSource source) const {
    const fs::path folder = normalizedFolder(profileFolder);
    Result read = guarded([&] { return readSource(folder, source); });
    if (!read)
        return read;
    Bookmarks bookmarks = BrowserImportReading::deduplicated(*read);
    // An empty list becomes an error, so a caller that receives a value has at least one bookmark.
    if (bookmarks.empty())
        return tl::unexpected(BrowserImportError::noBookmarks());
    // Comes last, so that a folder that failed or gave nothing does not replace one that worked
    // before. A failed write is logged and leaves the result as it is.
    if (persistsProfileAccess_)
        rememberProfileFolder(folder, source);
    return bookmarks;
}

BrowserImportService::Result BrowserImportService::guarded(const std::function<Result()>& work) noexcept {
    // Imports run on a pool thread, where an exception would end the program:
    // whatever is thrown while reading a profile means it could not be read.
    try {
        return work();
    } catch (const std::exception& error) {
        Log::error("import", std::string("Reading bookmarks failed: ") + error.what());
    } catch (...) {
        Log::error("import", "Reading bookmarks failed");
    }
    return tl::unexpected(BrowserImportError::unreadableFile());
}

BrowserImportService::Result BrowserImportService::readSource(const fs::path& folder,
                                                              BrowserImportSource source) {
    switch (source) {
    case BrowserImportSource::safari:
        return SafariBookmarksReader::safariBookmarks(folder);
    case BrowserImportSource::chrome:
    case BrowserImportSource::chromium:
        return ChromiumBookmarksReader::chromiumBookmarks(folder, BrowserImportSources::name(source));
    case BrowserImportSource::zir:
        return ZirSidebarReader::zirBookmarks(folder);
    case BrowserImportSource::firefox:
        return FirefoxBookmarksReader::firefoxBookmarks(folder);
    }
    // Reached for a value outside the enum; the switch has no default, so a compiler can warn
    // about a source that was added without a reader.
    return tl::unexpected(BrowserImportError::unreadableFile());
}

fs::path BrowserImportService::profileBookmarkPath(BrowserImportSource source) {
    return Paths::applicationSupportDirectory() / "BrowserImportAccess" /
           (BrowserImportSources::rawValue(source) + ".bookmark");
}

// The two checks differ in strength: a remembered folder must merely exist, while the provider's
// must hold a data file. True therefore does not promise that a later read succeeds.
bool BrowserImportService::hasProfile(BrowserImportSource source) const {
    if (persistsProfileAccess_ && hasRememberedProfileFolder(source))
        return true;
    return BrowserImportSources::holdsProfileData(source, provider_(source));
}

// Not a pure query: the lookup deletes a record that is no longer usable.
bool BrowserImportService::hasRememberedProfileFolder(BrowserImportSource source) {
    return rememberedProfileFolder(source).has_value();
}

std::optional<fs::path> BrowserImportService::rememberedProfileFolder(BrowserImportSource source) {
    const fs::path file = profileBookmarkPath(source);
    auto text = BrowserImportReading::readWholeFile(file);
    if (!text)
        return std::nullopt;
    const fs::path folder(*text);
    // With an error code, exists() also answers false when the check itself fails, so a folder
    // that cannot be examined is forgotten too. So is a relative path, whose meaning would depend
    // on the working directory.
    std::error_code ec;
    // A folder that is gone can no longer be read: forget it.
    if (folder.empty() || !folder.is_absolute() || !fs::exists(folder, ec)) {
        fs::remove(file, ec);
        return std::nullopt;
    }
    return folder;
}

void BrowserImportService::rememberProfileFolder(const fs::path& folder, BrowserImportSource source) {
    const fs::path file = profileBookmarkPath(source);
    std::error_code error;
    // Made absolute because rememberedProfileFolder() discards relative paths. Each later step
    // runs only while the error is clear, so the log line below names the first failure.
    const fs::path absolute = fs::absolute(folder, error);
    if (!error) {
        fs::create_directories(file.parent_path(), error);
        if (!error)
            error = BrowserImportReading::writeFileAtomically(file, absolute.string());
    }
    if (error)
        Log::error("import", "Could not preserve " + BrowserImportSources::name(source) + " import access (" +
                                 error.category().name() + ":" + std::to_string(error.value()) + ")");
}

} // namespace orvane

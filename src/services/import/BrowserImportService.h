#pragma once

#include "services/import/BrowserImportReading.h"
#include "services/import/BrowserImportSource.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace orvane {

// Reads another browser's bookmarks from its profile folder into one flat,
// de-duplicated list of at most 2000 web bookmarks. A plain value; the only
// thing that outlives a call is the remembered folder of each source.
class BrowserImportService {
public:
    using Bookmarks = BrowserImportReading::Bookmarks;
    using Result = BrowserImportReading::Result<Bookmarks>;
    using Completion = std::function<void(Result)>;
    // Called off the main loop.
    using ProfileFolderProvider = std::function<std::filesystem::path(BrowserImportSource)>;

    // No provider: each source's suggested profile folder.
    explicit BrowserImportService(ProfileFolderProvider profileFolderProvider = {},
                                  bool persistsProfileAccess = true);

    bool persistsProfileAccess() const { return persistsProfileAccess_; }
    std::filesystem::path profileFolder(BrowserImportSource source) const { return provider_(source); }

    // The remembered folder when there is one (and remembering is on), else
    // the provider's. Reads on a worker; completion runs on the main loop.
    void bookmarks(BrowserImportSource source, Completion completion) const;
    // Reads the given folder (or data file) as that browser's profile.
    void bookmarks(const std::filesystem::path& profileFolder, BrowserImportSource source,
                   Completion completion) const;
    // What the worker runs: read, de-duplicate, and on success remember the folder.
    Result read(const std::filesystem::path& profileFolder, BrowserImportSource source) const;

    // Whether the source's bookmarks can be read without asking for a folder:
    // one is remembered (with remembering on), or the provider's holds its data.
    bool hasProfile(BrowserImportSource source) const;

    static bool hasRememberedProfileFolder(BrowserImportSource source);
    // $XDG_DATA_HOME/Orvane/BrowserImportAccess/<raw value>.bookmark, holding the folder's path.
    static std::filesystem::path profileBookmarkPath(BrowserImportSource source);

    // Keeps something alive as long as any copy of the service (a fixture's folder).
    void setKeepAlive(std::shared_ptr<const void> keepAlive) { keepAlive_ = std::move(keepAlive); }

private:
    // The work's result, or unreadableFile when it throws.
    static Result guarded(const std::function<Result()>& work) noexcept;
    static Result readSource(const std::filesystem::path& folder, BrowserImportSource source);
    static std::optional<std::filesystem::path> rememberedProfileFolder(BrowserImportSource source);
    static void rememberProfileFolder(const std::filesystem::path& folder, BrowserImportSource source);

    ProfileFolderProvider provider_;
    bool persistsProfileAccess_ = true;
    std::shared_ptr<const void> keepAlive_;
};

} // namespace orvane

#pragma once

#include "models/InitialImportResult.h"
#include "platform/LifetimeToken.h"
#include "services/import/BrowserImportService.h"
#include "stores/Forward.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The first run's import of another browser's bookmarks into the window's
// active Space: reads the browser's profile on a worker and files what it
// found under "Imported from <browser>", one folder per folder of the
// browser and one saved (pinned) tab per bookmark. Reaches the workspace
// through the store's operations. Main loop only.
class BookmarkImportModel {
public:
    // No service: the test mode's fixture importer, else the one over the
    // browsers' own folders.
    BookmarkImportModel(BrowserStore& store, OnboardingModel& onboarding,
                        std::optional<BrowserImportService> service);
    BookmarkImportModel(const BookmarkImportModel&) = delete;
    BookmarkImportModel& operator=(const BookmarkImportModel&) = delete;

    const BrowserImportService& browserImportService() const { return service_; }
    // Deferred work checks this before touching the model.
    LifetimeToken::Observer lifetimeToken() const { return lifetime_.observer(); }

    // What was filed, or the importer's error; runs on the main loop.
    using ImportCompletion = std::function<void(tl::expected<InitialImportResult, BrowserImportError>)>;
    // Only on the import step (else 0 at once, nothing read): reads the
    // browser's usual (or remembered) profile folder, or the given one, and
    // files the bookmarks in the active Space.
    void importInitialBookmarks(BrowserImportSource source, ImportCompletion completion);
    void importInitialBookmarks(const std::filesystem::path& profileFolder, BrowserImportSource source,
                                ImportCompletion completion);
    // A root folder of that name with one nested folder per path component and
    // one saved (pinned) tab per bookmark; the number of tabs added.
    std::size_t addInitialBookmarks(const std::vector<ImportedBrowserBookmark>& bookmarks,
                                    const std::string& rootFolderName);

    // The test mode's import fixture; none outside it.
    static std::optional<BrowserImportService> uiTestingBrowserImportService();

private:
    bool isOnImportStep() const;
    // Files a finished read unless the model is gone.
    BrowserImportService::Completion filingImport(BrowserImportSource source, ImportCompletion completion);

    BrowserStore& store_;
    OnboardingModel& onboarding_;
    BrowserImportService service_;
    LifetimeToken lifetime_;
};

} // namespace orvane

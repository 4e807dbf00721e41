/*
 * Turns the bookmarks read from another browser into folders and pinned tabs of the active Space.
 * Both import calls check the onboarding step, then give the import service a callback from
 * filingImport, which passes the result to addInitialBookmarks. That method builds every folder
 * and tab in local lists first and hands them to the store in one insertTabs call, followed by a
 * flush.
 */
#include "stores/BookmarkImportModel.h"

#include "platform/Localization.h"
#include "services/fixtures/BrowserImportFixtures.h"
#include "services/pages/FaviconService.h"
#include "stores/BrowserStore.h"
#include "stores/OnboardingModel.h"

#include <map>
#include <unordered_map>

namespace orvane {

BookmarkImportModel::BookmarkImportModel(BrowserStore& store, OnboardingModel& onboarding,
                                         std::optional<BrowserImportService> service)
    : store_(store), onboarding_(onboarding) {
    // A service passed in wins over the fixture; with neither, service_ stays as its default
    // constructor made it.
    if (service)
        service_ = std::move(*service);
    else if (auto fixture = uiTestingBrowserImportService())
        service_ = std::move(*fixture);
}

std::optional<BrowserImportService> BookmarkImportModel::uiTestingBrowserImportService() {
    return LaunchFixtures::uiTestingBrowserImportService();
}

bool BookmarkImportModel::isOnImportStep() const {
    return onboarding_.initialOnboardingStep() == InitialOnboardingStep::importData;
}

void BookmarkImportModel::importInitialBookmarks(BrowserImportSource source, ImportCompletion completion) {
    // Off the import step the completion runs before this call returns, so a caller must be ready
    // for an answer at once.
    if (!isOnImportStep()) {
        completion(InitialImportResult{});
        return;
    }
    service_.bookmarks(source, filingImport(source, std::move(completion)));
}

void BookmarkImportModel::importInitialBookmarks(const std::filesystem::path& profileFolder,
                                                 BrowserImportSource source, ImportCompletion completion) {
    if (!isOnImportStep()) {
        completion(InitialImportResult{});
        return;
    }
    service_.bookmarks(profileFolder, source, filingImport(source, std::move(completion)));
}

BrowserImportService::Completion BookmarkImportModel::filingImport(BrowserImportSource source,
                                                                   ImportCompletion completion) {
    // The step is not looked at again: bookmarks that arrive after it moved on are still filed.
    return [this, alive = lifetimeToken(), source,
            completion = std::move(completion)](BrowserImportService::Result result) {
        // The callback holds a plain `this`, so this check has to come before any member is used.
        // When the model is gone, the completion is not run at all.
        if (!alive.isAlive())
            return;
        if (!result) {
            completion(tl::unexpected(result.error()));
            return;
        }
        const std::size_t added = addInitialBookmarks(
            *result, tr("Imported from {name}", {{"name", BrowserImportSources::name(source)}}));
        completion(InitialImportResult{added, result->leftOutTooDeep});
    };
}

std::size_t BookmarkImportModel::addInitialBookmarks(const std::vector<ImportedBrowserBookmark>& bookmarks,
                                                     const std::string& rootFolderName) {
    // Returns before the root folder is made, so an import that found nothing leaves no empty
    // folder behind.
    if (bookmarks.empty())
        return 0;
    const Uuid spaceID = store_.activeSpaceID();
    BrowserFolder root;
    root.name = store_.uniqueFolderName(rootFolderName, spaceID);
    root.spaceID = spaceID;
    root.sortOrder = store_.nextFolderSortOrder(spaceID, std::nullopt);
    root.isExpanded = true;
    std::vector<BrowserFolder> created{root};

    // A path deeper than a Space's folder levels ends in its last level.
    constexpr std::size_t deepestPath = BrowserFolder::maximumNesting - 1;
    // Keyed by the whole normalised path, not the last name: Work/News and Home/News become two
    // folders, while two bookmarks in Work/News share one.
    std::map<std::vector<std::string>, Uuid> folderByPath{{{}, root.id}};
    std::unordered_map<Uuid, double> childFolderCount;
    std::unordered_map<Uuid, double> tabCount;
    auto destinationFolderID = [&](const std::vector<std::string>& folderPath) {
        Uuid parent = root.id;
        std::vector<std::string> partial;
        for (const auto& component : folderPath) {
            // The root takes one level itself. With a maximumNesting of 3, deepestPath is 2, and a
            // bookmark in A/B/C/D is filed in B, under A under the root.
            if (partial.size() >= deepestPath)
                break;
            const std::string name = BrowserFolder::normalizedName(component);
            // A name that normalises to nothing is skipped and uses up no level: Work, an empty
            // name, News is filed as Work/News.
            if (name.empty())
                continue;
            partial.push_back(name);
            if (auto found = folderByPath.find(partial); found != folderByPath.end()) {
                parent = found->second;
                continue;
            }
            BrowserFolder folder;
            folder.name = name;
            folder.spaceID = spaceID;
            folder.parentFolderID = parent;
            // A count starts at zero on first use, so the subfolders of one parent get 0, 1, 2 in
            // the order they are first met.
            folder.sortOrder = childFolderCount[parent]++;
            folder.isExpanded = true;
            // A parent is appended before its children, so `created` runs from the root downwards.
            created.push_back(folder);
            folderByPath.emplace(partial, folder.id);
            parent = folder.id;
        }
        return parent;
    };

    std::vector<BrowserTab> imported;
    const Date now = store_.scheduler().now();
    // Bookmarks are not compared with each other: the same address listed twice gives two tabs.
    for (const auto& bookmark : bookmarks) {
        const Uuid folderID = destinationFolderID(bookmark.folderPath);
        BrowserTab::Fields fields;
        fields.title = bookmark.title;
        fields.url = bookmark.url;
        fields.faviconSymbol = FaviconService::placeholderSymbol(bookmark.url);
        // The bookmark is the page a closed pinned tab goes back to.
        fields.favoriteTitle = bookmark.title;
        fields.favoriteURL = bookmark.url;
        fields.favoriteFaviconSymbol = fields.faviconSymbol;
        fields.isFavorite = false;
        fields.isPinned = true;
        fields.folderID = folderID;
        fields.spaceID = spaceID;
        // Tabs are numbered per folder, apart from its subfolders, so a folder's first tab and
        // first subfolder both get 0.
        fields.sortOrder = tabCount[folderID]++;
        fields.lastAccessedAt = now;
        fields.hasBeenActivated = false;
        imported.emplace_back(fields);
    }
    // Counted before the list is moved into insertTabs, after which its size can't be relied on.
    const std::size_t added = imported.size();
    store_.insertTabs(std::move(created), std::move(imported));
    store_.flushSession();
    return added;
}

} // namespace orvane

/*
 * Files the bookmarks of another browser as pinned tabs under one new root folder, during the
 * import step of onboarding. Both entry points check the step, then hand the import service a
 * callback that files the result and reports the counts. The folder tree and the tabs are built in
 * local lists first and join the store in one change each, followed by a single flush.
 */
#include "stores/BrowserStore.h"

#include "platform/Localization.h"

#include <map>
#include <unordered_map>

namespace orvane {

void BrowserStore::importInitialBookmarks(BrowserImportSource source, ImportCompletion completion) {
    // Outside the import step nothing is read: the completion is called at once, before this
    // method returns, with an empty result.
    if (initialOnboardingStep() != InitialOnboardingStep::importData) {
        completion(InitialImportResult{});
        return;
    }
    browserImportService_.bookmarks(source, filingImport(source, std::move(completion)));
}

// Works as the overload above, but reads from the given profile folder.
void BrowserStore::importInitialBookmarks(const std::filesystem::path& profileFolder,
                                          BrowserImportSource source, ImportCompletion completion) {
    if (initialOnboardingStep() != InitialOnboardingStep::importData) {
        completion(InitialImportResult{});
        return;
    }
    browserImportService_.bookmarks(profileFolder, source, filingImport(source, std::move(completion)));
}

BrowserImportService::Completion BrowserStore::filingImport(BrowserImportSource source,
                                                            ImportCompletion completion) {
    // The step is not looked at again: bookmarks that arrive after it moved on are still filed.
    return [this, alive = lifetimeToken(), source,
            completion = std::move(completion)](BrowserImportService::Result result) {
        // With the store gone, the completion is dropped without being called.
        if (!alive.isAlive())
            return;
        if (!result) {
            completion(tl::unexpected(result.error()));
            return;
        }
        // The bookmarks are filed before the completion runs, so the caller already finds the new
        // folders and tabs in the store.
        const std::size_t added = addInitialBookmarks(
            *result, tr("Imported from {name}", {{"name", BrowserImportSources::name(source)}}));
        completion(InitialImportResult{added, result->leftOutTooDeep});
    };
}

std::size_t BrowserStore::addInitialBookmarks(const std::vector<ImportedBrowserBookmark>& bookmarks,
                                              const std::string& rootFolderName) {
    // Leaves before the root is made, so an import without bookmarks adds no empty folder.
    if (bookmarks.empty())
        return 0;
    const Uuid spaceID = activeSpaceID();
    BrowserFolder root;
    // A second import from the same browser gets a numbered root, such as one ending in " 2",
    // instead of merging into the first.
    root.name = uniqueFolderName(rootFolderName, spaceID);
    root.spaceID = spaceID;
    root.sortOrder = nextFolderSortOrder(spaceID, std::nullopt);
    root.isExpanded = true;
    std::vector<BrowserFolder> created{root};

    // A path deeper than a Space's folder levels ends in its last level.
    constexpr std::size_t deepestPath = BrowserFolder::maximumNesting - 1;
    // Keyed by the whole normalized path, so "News" under "Work" and "News" under "Home" stay two
    // folders, while bookmarks with equal paths share one.
    std::map<std::vector<std::string>, Uuid> folderByPath{{{}, root.id}};
    std::unordered_map<Uuid, double> childFolderCount;
    std::unordered_map<Uuid, double> tabCount;
    auto destinationFolderID = [&](const std::vector<std::string>& folderPath) {
        Uuid parent = root.id;
        std::vector<std::string> partial;
        for (const auto& component : folderPath) {
            // The root uses up one level. Were deepestPath 2, the path A, B, C, D would end in B,
            // and the bookmark would be kept there.
            if (partial.size() >= deepestPath)
                break;
            const std::string name = BrowserFolder::normalizedName(component);
            // A nameless level is skipped and does not count towards the depth: A, "", B is filed
            // as A, B.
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
            // A missing count starts at 0, so the subfolders of one parent get 0, 1, 2 in the
            // order they first appear.
            folder.sortOrder = childFolderCount[parent]++;
            folder.isExpanded = true;
            created.push_back(folder);
            folderByPath.emplace(partial, folder.id);
            parent = folder.id;
        }
        return parent;
    };

    std::vector<BrowserTab> imported;
    const Date now = scheduler_->now();
    for (const auto& bookmark : bookmarks) {
        const Uuid folderID = destinationFolderID(bookmark.folderPath);
        BrowserTab::Fields fields;
        fields.title = bookmark.title;
        fields.url = bookmark.url;
        fields.faviconSymbol = placeholderSymbol(bookmark.url);
        // The bookmark is the page a closed pinned tab goes back to.
        fields.favoriteTitle = bookmark.title;
        fields.favoriteURL = bookmark.url;
        fields.favoriteFaviconSymbol = fields.faviconSymbol;
        fields.isFavorite = false;
        fields.isPinned = true;
        fields.folderID = folderID;
        fields.spaceID = spaceID;
        // Counted per folder and apart from its subfolders, which keeps the bookmarks of a folder
        // in the order they came.
        fields.sortOrder = tabCount[folderID]++;
        fields.lastAccessedAt = now;
        fields.hasBeenActivated = false;
        imported.emplace_back(fields);
    }
    // Folders join before the tabs that refer to them.
    folders.modify(
        [&](std::vector<BrowserFolder>& list) { list.insert(list.end(), created.begin(), created.end()); });
    tabs.modify(
        [&](std::vector<BrowserTab>& list) { list.insert(list.end(), imported.begin(), imported.end()); });
    flushSession();
    return imported.size();
}

} // namespace orvane

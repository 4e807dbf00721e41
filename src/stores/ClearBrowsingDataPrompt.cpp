/*
 * Turns the alert's choices into arguments for BrowsingDataService::clear and composes the text
 * shown beside them. The CurrentSpace built from the store feeds both sides: it decides which
 * sentences appear, and scope copies its IDs into the service's scope. Choices arrive as pop-up
 * indices, so the title lists and the functions that read an index back must keep the same order.
 */
#include "stores/ClearBrowsingDataPrompt.h"

#include "platform/Localization.h"
#include "services/persistence/SyncPreferences.h"
#include "stores/BrowserStore.h"

namespace orvane {

ClearBrowsingDataPrompt::CurrentSpace ClearBrowsingDataPrompt::currentSpace(const BrowserStore& store,
                                                                            const Uuid& spaceID) {
    const Uuid dataStoreID = store.dataStoreID(spaceID);
    std::vector<Uuid> sharing;
    // Spaces share website data when their data store IDs are equal. The Space itself is left out,
    // so an empty list means that the store is its own.
    for (const auto& space : store.spaces())
        if (space.id != spaceID && store.dataStoreID(space.id) == dataStoreID)
            sharing.push_back(space.id);
    return {spaceID, dataStoreID, sharing};
}

std::vector<std::string> ClearBrowsingDataPrompt::rangeTitles() {
    std::vector<std::string> titles;
    // Titles follow the order of allHistoryClearRanges, which range indexes with the pop-up's
    // choice.
    for (auto range : allHistoryClearRanges)
        titles.push_back(title(range));
    return titles;
}

std::vector<std::string> ClearBrowsingDataPrompt::scopeTitles() {
    // scope reads index 0 as this Space, so the order here is part of the meaning.
    return {tr("This Space"), tr("All Spaces")};
}

std::string ClearBrowsingDataPrompt::informativeText(const std::optional<CurrentSpace>& currentSpace,
                                                     bool syncsHistoryWithICloud) {
    std::vector<std::string> sentences;
    sentences.push_back(currentSpace
                            ? tr("History from the chosen period is removed from the selected Spaces.")
                            : tr("History from the chosen period is removed from all Spaces."));
    sentences.push_back(tr("Removing website data also clears cookies, caches, and other data those websites "
                           "stored for the same period, which may sign you out of them."));
    if (currentSpace && currentSpace->sharesDataStore())
        sentences.push_back(tr("This Space shares its website data with other Spaces, so clearing it for "
                               "This Space clears it for those Spaces too."));
    if (syncsHistoryWithICloud)
        sentences.push_back(tr("History is also removed from your other devices that sync history."));
    sentences.push_back(tr("This can’t be undone."));
    std::string text;
    // The separating space goes in front of each sentence but the first, so the text has none at
    // either end.
    for (const auto& sentence : sentences)
        text += (text.empty() ? "" : " ") + sentence;
    return text;
}

bool ClearBrowsingDataPrompt::syncsHistoryWithICloud() {
    // History counts as synced when both settings are on; with workspace sync off, the history
    // setting alone has no effect here.
    return SyncPreferences::syncsWorkspaceWithICloud() && SyncPreferences::syncsHistoryWithICloud();
}

HistoryClearRange ClearBrowsingDataPrompt::range(int rangeIndex) {
    if (rangeIndex < 0 || rangeIndex >= static_cast<int>(allHistoryClearRanges.size()))
        return allHistoryClearRanges.front();
    return allHistoryClearRanges[static_cast<std::size_t>(rangeIndex)];
}

BrowsingDataService::Scope ClearBrowsingDataPrompt::scope(const std::optional<CurrentSpace>& currentSpace,
                                                          int scopeIndex) {
    // Without a current Space, index 0 also means all Spaces, as does every index other than 0.
    if (currentSpace && scopeIndex == 0)
        return BrowsingDataService::Scope::space(currentSpace->id, currentSpace->dataStoreID,
                                                 currentSpace->sharingSpaceIDs);
    return BrowsingDataService::Scope::allSpaces();
}

} // namespace orvane

/*
 * Shows and hides the find bar and sends its text to the active tab's page through the web
 * coordinator, remembering the tab searched last so that its matches can be cleared once the
 * search moves or the bar goes.
 */
#include "stores/FindBarModel.h"

#include "stores/BrowserStore.h"

#include <utility>

namespace orvane {

FindBarModel::FindBarModel(BrowserStore& store) : isFindBarPresented(false), findQuery(), store_(store) {}

void FindBarModel::showFindBar() {
    if (!store_.activeTab())
        return;
    if (isFindBarPresented())
        fieldWanted_.emit();
    else
        isFindBarPresented.set(true);
}

void FindBarModel::dismissFindBar() {
    if (!isFindBarPresented())
        return;
    isFindBarPresented.set(false);
    const auto tab = store_.activeTab();
    if (tab)
        store_.webCoordinator().clearFindSelection(tab->id);
    // The active tab was cleared just above and is passed as kept, so it isn't cleared twice; with
    // no active tab, the remembered one is cleared whichever it is.
    clearSearchedTabUnless(tab ? std::optional<Uuid>(tab->id) : std::nullopt);
}

void FindBarModel::setFindQuery(std::string query) {
    findQuery.set(std::move(query));
}

void FindBarModel::performFind(FindDirection direction) {
    const auto tab = store_.activeTab();
    if (!tab || findQuery().empty())
        return;
    clearSearchedTabUnless(tab->id);
    searchedTabID_ = tab->id;
    store_.webCoordinator().find(findQuery(), direction, tab->id, nullptr);
}

void FindBarModel::clearSearchedTabUnless(const std::optional<Uuid>& keptTabID) {
    // The remembered tab is forgotten even when it is the kept one, so performFind has to set it
    // again afterwards.
    const auto searched = std::exchange(searchedTabID_, std::nullopt);
    if (searched && searched != keptTabID)
        store_.webCoordinator().clearFindSelection(*searched);
}

} // namespace orvane

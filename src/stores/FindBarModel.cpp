#include "stores/FindBarModel.h"

#include "stores/BrowserStore.h"

namespace orvane {

FindBarModel::FindBarModel(BrowserStore& store) : isFindBarPresented(false), findQuery(), store_(store) {}

void FindBarModel::showFindBar() {
    if (store_.activeTab())
        isFindBarPresented.set(true);
}

void FindBarModel::dismissFindBar() {
    if (!isFindBarPresented())
        return;
    isFindBarPresented.set(false);
    if (const auto tab = store_.activeTab())
        store_.webCoordinator().clearFindSelection(tab->id);
}

void FindBarModel::setFindQuery(std::string query) {
    findQuery.set(std::move(query));
}

void FindBarModel::performFind(FindDirection direction) {
    const auto tab = store_.activeTab();
    if (!tab || findQuery().empty())
        return;
    store_.webCoordinator().find(findQuery(), direction, tab->id, nullptr);
}

} // namespace orvane

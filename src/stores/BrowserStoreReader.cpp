/*
 * Switches reader mode for the active tab and keeps two sets of tab ids, one for pages that can
 * enter it and one for pages that are in it. The sets change through the two setters, and the
 * queries read them.
 */
#include "stores/BrowserStore.h"

namespace orvane {

// The engine decides whether a page can enter reader mode and reports back
// through setReaderActive; the store only asks.
void BrowserStore::toggleReaderForActiveTab() {
    const auto id = activeTabID();
    if (!id)
        return;
    if (readerActiveTabIDs().contains(*id))
        webCoordinator_->hideReader(*id);
    else
        webCoordinator_->showReader(*id);
}

bool BrowserStore::canToggleReaderForActiveTab() const {
    const auto id = activeTabID();
    // An active reader counts as well, so it can be left even if the page is not listed as
    // available.
    return id && (readerAvailableTabIDs().contains(*id) || readerActiveTabIDs().contains(*id));
}

bool BrowserStore::isReaderActiveForActiveTab() const {
    const auto id = activeTabID();
    return id && readerActiveTabIDs().contains(*id);
}

void BrowserStore::setMembership(Published<std::set<Uuid>>& set, const Uuid& id, bool member) {
    // An unchanged membership returns early, so a repeated report does not modify the published
    // set.
    if (set().contains(id) == member)
        return;
    set.modify([&](std::set<Uuid>& ids) {
        if (member)
            ids.insert(id);
        else
            ids.erase(id);
    });
}

void BrowserStore::setReaderAvailable(bool available, const Uuid& tabID) {
    setMembership(readerAvailableTabIDs, tabID, available);
}

void BrowserStore::setReaderActive(bool active, const Uuid& tabID) {
    setMembership(readerActiveTabIDs, tabID, active);
}

} // namespace orvane

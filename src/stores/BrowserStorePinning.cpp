/*
 * Handles closing the current tab and moving tabs between the regular, pinned and favorite
 * sections. The close command first asks performPinnedCloseShortcutIfNeeded, which applies the
 * user's chosen behaviour to pinned and favorite tabs; other tabs go through requestCloseTab,
 * where the page is asked first. The two toggles change a tab's section, bring its saved address
 * in line with it and then give it a place at the end of the sort order there.
 */
#include "stores/BrowserStore.h"

#include "models/TabAddressRules.h"

namespace orvane {

void BrowserStore::closeCurrentTab() {
    if (!activeTabID())
        return;
    const Uuid id = *activeTabID();
    if (!performPinnedCloseShortcutIfNeeded(id))
        requestCloseTab(id);
}

void BrowserStore::requestCloseTab(const Uuid& id) {
    webCoordinator_->askPageToClose(id, [this, alive = lifetime_.observer(), id] {
        // Works on the id from the time of the request, since another tab may be active when the
        // page answers.
        if (alive.isAlive())
            closeTab(id);
    });
}

void BrowserStore::requestCloseWindow(std::function<void()> closeWindow) {
    if (!activeTabID()) {
        closeWindow();
        return;
    }
    webCoordinator_->askPageToClose(*activeTabID(), std::move(closeWindow));
}

bool BrowserStore::performPinnedCloseShortcutIfNeeded(const Uuid& id) {
    auto index = tabIndex(id);
    if (!index)
        return false;
    if (!tabs()[*index].isPinned && !tabs()[*index].isFavorite)
        return false;

    namespace B = PinnedCloseShortcutBehaviors;
    const auto behavior = pinnedCloseShortcutBehavior();
    // A real close goes through the page like that of a regular tab and skips the resetting and
    // unloading below.
    if (behavior == PinnedCloseShortcutBehavior::close) {
        requestCloseTab(id);
        return true;
    }
    // Always the sidebar neighbour, whatever the recently-used setting.
    const std::optional<Uuid> target = B::switchesToNextTab(behavior)
                                           ? replacementTabIDAfterClosing(id, ReplacementOrder::sidebar)
                                           : std::nullopt;
    // The saved page is not loaded when the web view is about to be unloaded, as that load would
    // be thrown away.
    if (B::resetsURL(behavior))
        resetSavedURLIfAvailable(id, !B::unloadsWebView(behavior));
    // The switch comes before the unloading, so that with a neighbour to go to, the tab losing its
    // web view is no longer the active one.
    if (target)
        switchTab(*target, AccessTime::update);
    if (B::unloadsWebView(behavior))
        unloadWebView(id);
    updateNavigationState();
    // Reports the command as handled, which keeps closeCurrentTab from closing the tab.
    return true;
}

void BrowserStore::resetSavedURLIfAvailable(const Uuid& id, bool loadsWebView) {
    auto index = tabIndex(id);
    if (!index || !tabs()[*index].favoriteURL)
        return;
    // Copied, because setURL changes the very tab these values come from.
    const Url saved = *tabs()[*index].favoriteURL;
    const bool userOpenedFile = tabs()[*index].userOpenedFile;
    setURL(saved, tabs()[*index].favoriteDisplayTitle(), id);
    if (!loadsWebView)
        return;
    if (TabAddressRules::loadsOnItsOwn(saved, userOpenedFile))
        webCoordinator_->load(saved, id);
    else
        addressHeldBack_.emit(id, saved);
}

void BrowserStore::unloadWebView(const Uuid& id) {
    // The tab's record stays in the list; its web view goes without keeping hibernation data.
    webCoordinator_->removeWebView(id, HibernationData::discard);
    forgetMediaState(id);
}

void BrowserStore::togglePinForActiveTab() {
    if (activeTabID())
        togglePin(*activeTabID());
}

void BrowserStore::togglePin(const Uuid& id) {
    auto index = tabIndex(id);
    if (!index)
        return;
    if (tabs()[*index].isFavorite)
        reparentTabToActiveSpaceIfNeeded(*index);
    // Judged by the pin alone: a favorite that is not pinned becomes a pinned tab.
    const bool pinned = !tabs()[*index].isPinned;
    updateTab(*index, [&](BrowserTab& tab) {
        tab.isFavorite = false;
        tab.folderID = std::nullopt;
        tab.isPinned = pinned;
    });
    keepSavedAddressForSection(*index);
    // Worked out after the flags have changed, because the placement follows from them; earlier it
    // would give an order for the old section.
    const double order = nextSortOrder(TabPlacement::of(tabs()[*index]));
    updateTab(*index, [&](BrowserTab& tab) { tab.sortOrder = order; });
    normalizeSortOrder();
}

void BrowserStore::keepSavedAddressForSection(std::size_t index) {
    // A pinned tab goes back to the page it was pinned at (the close
    // command's reset); a favorite keeps the one it has. A regular tab has none.
    const BrowserTab& tab = tabs()[index];
    if (tab.isPinned && !tab.isFavorite && !tab.favoriteURL)
        captureFavoriteSnapshot(index);
    else if (!tab.isPinned && !tab.isFavorite && tab.favoriteURL)
        clearFavoriteSnapshot(index);
}

void BrowserStore::toggleFavorite(const Uuid& id) {
    auto index = tabIndex(id);
    if (!index)
        return;
    if (tabs()[*index].isFavorite)
        reparentTabToActiveSpaceIfNeeded(*index);
    const bool favorite = !tabs()[*index].isFavorite;
    updateTab(*index, [&](BrowserTab& tab) {
        tab.isFavorite = favorite;
        tab.folderID = std::nullopt;
    });
    if (favorite) {
        updateTab(*index, [](BrowserTab& tab) { tab.isPinned = false; });
        // Taken even if the tab was pinned before, unlike in togglePin, where a favorite that
        // becomes pinned keeps its saved address.
        captureFavoriteSnapshot(*index);
    } else {
        clearFavoriteSnapshot(*index);
    }
    const BrowserTab& tab = tabs()[*index];
    const double order = nextSortOrder(TabPlacement::of(tab));
    updateTab(*index, [&](BrowserTab& t) { t.sortOrder = order; });
    normalizeSortOrder();
}

} // namespace orvane

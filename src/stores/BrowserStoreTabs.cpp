/*
 * Creates, duplicates, closes and reopens the tabs of the window, and decides which tab follows a
 * closed one. New tabs enter the list first and are activated afterwards, since switchTab ignores
 * an id it cannot find. Closing works the other way round: what depends on the tab's place is read
 * first, then the tab is removed, and then the split group or the active tab is repaired. Closed
 * tabs leave a snapshot in recentlyClosedTabs_, which reopening feeds back through newTab.
 */
#include "stores/BrowserStore.h"

#include "models/SidebarOrder.h"
#include "models/TabAddressRules.h"

#include <algorithm>

namespace orvane {
namespace {

constexpr std::size_t closedTabMemoryLimit = 50;

} // namespace

// Returns the copy made before insertion, so changes that switching or loading makes to the stored
// tab are not in it. Callers that need the current state should look it up by id.
BrowserTab BrowserStore::newTab(const Url& url, const NewTabOptions& options) {
    const Uuid spaceID = options.space.value_or(activeSpaceID());

    // A folder that does not exist or lies in another Space is dropped without an error, and the
    // tab then opens as if none had been given.
    std::optional<Uuid> folder;
    if (options.folderID) {
        if (auto index = folderIndex(*options.folderID); index && folders()[*index].spaceID == spaceID)
            folder = options.folderID;
    }
    // Favorite wins over pinned, and a valid folder implies pinned. So a folder with pinned false
    // gives a pinned tab in that folder, while favorite with the same folder gives neither pin nor
    // folder.
    const bool isPinned = (options.pinned || folder) ? !options.favorite : false;
    const std::optional<Uuid> recordFolder = options.favorite ? std::nullopt : folder;

    BrowserTab::Fields fields;
    fields.title = title(url);
    fields.url = url;
    fields.faviconSymbol = placeholderSymbol(url);
    // A pinned tab keeps the page it was opened at, to go back to.
    if (options.favorite || isPinned) {
        fields.favoriteTitle = fields.title;
        fields.favoriteURL = url;
        fields.favoriteFaviconSymbol = fields.faviconSymbol;
    }
    fields.isFavorite = options.favorite;
    fields.isPinned = isPinned;
    fields.folderID = recordFolder;
    fields.spaceID = spaceID;
    fields.lastAccessedAt = scheduler_->now();
    // A favorite starts as not yet shown, which keeps replacementTabIDAmong from choosing it by
    // recent use. Other tabs count as activated even when opened in the background.
    fields.hasBeenActivated = !options.favorite;
    // Copies and reopened tabs hand over the mark of their source. Without one, a file address
    // given here counts as opened by the user.
    fields.userOpenedFile = options.sourceUserOpenedFile.value_or(url.isFileURL());
    BrowserTab tab(fields);
    // The placement is derived from the finished tab, so the favorite, pin, folder and Space
    // fields must be set before this.
    tab.sortOrder = nextSortOrder(TabPlacement::of(tab));

    tabs.modify([&](std::vector<BrowserTab>& list) { list.insert(list.begin(), tab); });
    unsyncedLocalTabIDs_.insert(tab.id);
    if (!options.inBackground)
        switchTab(tab.id, AccessTime::update);
    if (options.savesAtOnce)
        saveSnapshot();
    if (tab.isWelcomePage())
        return tab;
    // An address without a source is loaded at once. One taken over from another tab loads only if
    // the rules allow it by itself; otherwise the tab exists with its address and addressHeldBack_
    // reports it instead.
    if (!options.sourceUserOpenedFile || TabAddressRules::loadsOnItsOwn(url, tab.userOpenedFile))
        webCoordinator_->load(url, tab.id);
    else
        addressHeldBack_.emit(tab.id, url);
    return tab;
}

// Adds the tab and makes it active but starts no load. The address may be empty, when
// popUpTabAddress does not accept the requested one.
BrowserTab BrowserStore::createPopupTab(const std::optional<Url>& requested, const Uuid& spaceID) {
    // Until its page reports one, the tab holds only an address it could load again by itself.
    const std::optional<Url> url = TabAddressRules::popUpTabAddress(requested);
    BrowserTab::Fields fields;
    fields.title = title(url);
    fields.url = url;
    fields.faviconSymbol = placeholderSymbol(url);
    fields.spaceID = spaceID;
    fields.sortOrder = nextSortOrder(TabPlacement::regular(spaceID));
    fields.lastAccessedAt = scheduler_->now();
    fields.hasBeenActivated = true;
    BrowserTab tab(fields);

    tabs.modify([&](std::vector<BrowserTab>& list) { list.insert(list.begin(), tab); });
    unsyncedLocalTabIDs_.insert(tab.id);
    switchTab(tab.id, AccessTime::update);
    return tab;
}

void BrowserStore::duplicateCurrentTab() {
    if (activeTabID())
        duplicateTab(*activeTabID());
}

void BrowserStore::duplicateTab(const Uuid& id) {
    auto index = tabIndex(id);
    if (!index)
        return;
    // A copy, because newTab inserts into the same vector and would leave a reference into it
    // dangling.
    const BrowserTab source = tabs()[*index];
    if (source.isWelcomePage())
        return;
    // A favorite is copied from its saved address, even if its page has since moved elsewhere.
    const std::optional<Url> address =
        (source.isFavorite && source.favoriteURL) ? source.favoriteURL : source.url;
    if (!address)
        return;
    // A favorite's copy opens as a regular tab of the shown Space: favorites
    // are one per address, and the next start would fold a second one back,
    // demoting the original and dropping its saved address.
    if (source.isFavorite) {
        newTab(*address, {.sourceUserOpenedFile = source.userOpenedFile});
        return;
    }
    // Passing the folder and Space along puts the copy beside its source, and the file mark lets
    // newTab decide whether the address may load by itself.
    newTab(*address, {.pinned = source.isPinned,
                      .folderID = source.folderID,
                      .space = source.spaceID,
                      .sourceUserOpenedFile = source.userOpenedFile});
}

void BrowserStore::closeTab(const Uuid& id) {
    auto index = tabIndex(id);
    if (!index)
        return;
    const auto group = splitGroupTabIDs();
    const bool wasInSplit = std::find(group.begin(), group.end(), id) != group.end();
    const bool wasActive = activeTabID() == id;
    // Must be found while the tab is still in the list: replacementTabIDAmong reads the closing
    // tab's Space and sidebar place from it.
    const std::optional<Uuid> replacement = wasActive ? replacementTabIDAfterClosing(id) : std::nullopt;

    // The copy outlives the erase below and is what tabClosed_ hands to listeners at the end.
    const BrowserTab tab = tabs()[*index];
    rememberClosedTab(tab);
    tabs.modify([&](std::vector<BrowserTab>& list) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
    });
    webCoordinator_->removeWebView(id, HibernationData::discard);
    httpFallbacks_.erase(id);
    untitledHistoryVisits_.erase(id);
    forgetMediaState(id);

    if (wasInSplit) {
        // In a split the neighbour within the group comes before the general replacement. Closing
        // the active A of a split A and B makes B active; closing B leaves A active.
        std::vector<Uuid> remaining;
        for (const auto& member : group) {
            if (member != id)
                remaining.push_back(member);
        }
        std::optional<Uuid> nextActive = activeTabID();
        if (wasActive)
            nextActive = remaining.empty() ? std::nullopt : std::optional<Uuid>(remaining.front());
        applySplitGroup(remaining, nextActive);
        // Reached when the group has nobody left to activate. The most recently used tab of the
        // shown Space takes over, or none if the Space is empty.
        if (!activeTabID()) {
            std::vector<BrowserTab> candidates;
            for (const auto& other : tabs()) {
                if (other.spaceID == activeSpaceID())
                    candidates.push_back(other);
            }
            std::stable_sort(
                candidates.begin(), candidates.end(),
                [](const BrowserTab& a, const BrowserTab& b) { return a.lastAccessedAt > b.lastAccessedAt; });
            activeTabID.set(candidates.empty() ? std::nullopt : std::optional<Uuid>(candidates.front().id));
        }
        updateNavigationState();
    } else if (activeTabID() == id) {
        activeTabID.set(replacement);
        updateNavigationState();
    }

    // Sent once the list and active tab are settled, so listeners no longer find the tab in tabs()
    // and must use the copy passed to them.
    tabClosed_.emit(tab);
    // A closed tab stays closed: a crash right after must not bring it back.
    saveSessionPromptly();
}

// Removes tabs without the rest of closeTab: no snapshot for reopening, no replacement, no signal
// and no save. A caller whose list may include the active tab has to choose the next one itself.
void BrowserStore::discardTabs(const std::vector<Uuid>& ids) {
    for (const auto& id : ids) {
        webCoordinator_->removeWebView(id, HibernationData::discard);
        forgetMediaState(id);
    }
    tabs.modify([&](std::vector<BrowserTab>& list) {
        std::erase_if(
            list, [&](const BrowserTab& t) { return std::find(ids.begin(), ids.end(), t.id) != ids.end(); });
    });
}

void BrowserStore::clearActiveTab() {
    activeTabID.set(std::nullopt);
    updateNavigationState();
}

void BrowserStore::labelInternalPageTab(const Uuid& id, const std::string& title, const std::string& symbol) {
    if (auto i = tabIndex(id))
        updateTab(*i, [&](BrowserTab& tab) {
            tab.title = title;
            tab.faviconSymbol = symbol;
        });
}

std::optional<Uuid> BrowserStore::replacementTabIDAfterClosing(const Uuid& id,
                                                               std::optional<ReplacementOrder> order) const {
    return replacementTabIDAmong(tabs(), id, order);
}

// Works on the list passed in, which must still contain the closing tab. An unknown id, or a Space
// with no other tab, gives no replacement.
std::optional<Uuid> BrowserStore::replacementTabIDAmong(const std::vector<BrowserTab>& list, const Uuid& id,
                                                        std::optional<ReplacementOrder> order) const {
    auto found = std::find_if(list.begin(), list.end(), [&](const BrowserTab& t) { return t.id == id; });
    if (found == list.end())
        return std::nullopt;
    const BrowserTab closing = *found;

    std::vector<BrowserTab> candidates;
    for (const auto& tab : list) {
        if (tab.id != id && tab.spaceID == closing.spaceID)
            candidates.push_back(tab);
    }
    if (candidates.empty())
        return std::nullopt;

    // An order given by the caller overrides the user's setting.
    const ReplacementOrder mode = order.value_or(
        selectsRecentlyUsedTabOnClose() ? ReplacementOrder::recentlyUsed : ReplacementOrder::sidebar);
    if (mode == ReplacementOrder::recentlyUsed) {
        // A tab never shown (a starter favorite, an imported bookmark) was
        // not used at all, however new its record: it is not taken, so
        // nothing loads that the user did not open.
        std::erase_if(candidates, [](const BrowserTab& tab) { return !tab.hasBeenActivated; });
        if (candidates.empty())
            return std::nullopt;
        // Latest use comes first. Equal times fall back to the smaller sortOrder, and the stable
        // sort keeps list order after that.
        std::stable_sort(candidates.begin(), candidates.end(), [](const BrowserTab& a, const BrowserTab& b) {
            if (a.lastAccessedAt != b.lastAccessedAt)
                return a.lastAccessedAt > b.lastAccessedAt;
            return a.sortOrder < b.sortOrder;
        });
        return candidates.front().id;
    }

    auto sidebar = SidebarOrder::visibleTabs(list, folders(), closing.spaceID);
    auto position =
        std::find_if(sidebar.begin(), sidebar.end(), [&](const BrowserTab& t) { return t.id == id; });
    // A tab that is not among the visible ones has no neighbour to offer, so the smallest
    // sortOrder in its Space decides.
    if (position == sidebar.end()) {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const BrowserTab& a, const BrowserTab& b) { return a.sortOrder < b.sortOrder; });
        return candidates.front().id;
    }
    // Once the tab is erased, its old index names the one that followed. Closing B in A, B, C
    // gives p = 1 and so C; closing C gives p = 2, past the end of A, B, and so B.
    const auto p = static_cast<std::size_t>(position - sidebar.begin());
    sidebar.erase(position);
    // Nothing else is visible, so the result is empty even if the Space has hidden tabs.
    if (sidebar.empty())
        return std::nullopt;
    return p < sidebar.size() ? sidebar[p].id : sidebar.back().id;
}

// Keeps the address a reopened tab should start from, which for a favorite is the saved one. A tab
// without an address leaves no snapshot.
void BrowserStore::rememberClosedTab(const BrowserTab& tab) {
    const std::optional<Url> address = (tab.isFavorite && tab.favoriteURL) ? tab.favoriteURL : tab.url;
    if (!address)
        return;
    recentlyClosedTabs_.push_back({*address, tab.isFavorite, tab.isPinned, tab.spaceID, tab.userOpenedFile});
    // Drops from the front, where the oldest are. With 51 entries and a limit of 50, exactly the
    // first one goes.
    if (recentlyClosedTabs_.size() > closedTabMemoryLimit)
        recentlyClosedTabs_.erase(recentlyClosedTabs_.begin(),
                                  recentlyClosedTabs_.end() -
                                      static_cast<std::ptrdiff_t>(closedTabMemoryLimit));
}

// Takes the newest snapshot first and removes it before opening, so repeated calls walk back
// through the closed tabs. A tab whose Space is gone opens in the active one. Snapshots hold no
// folder, so a pinned tab from a folder comes back pinned outside it.
void BrowserStore::reopenLastClosedTab() {
    if (recentlyClosedTabs_.empty())
        return;
    const ClosedTabSnapshot snapshot = recentlyClosedTabs_.back();
    recentlyClosedTabs_.pop_back();
    const Uuid spaceID = spaceIndex(snapshot.spaceID) ? snapshot.spaceID : activeSpaceID();
    newTab(snapshot.url, {.favorite = snapshot.isFavorite,
                          .pinned = snapshot.isPinned,
                          .space = spaceID,
                          .sourceUserOpenedFile = snapshot.userOpenedFile});
}

// Goes through closeTab, so these tabs can be reopened like others, within closedTabMemoryLimit.
void BrowserStore::clearUnpinnedTabs() {
    for (const auto& tab : regularTabsForActiveSpace())
        closeTab(tab.id);
}

// Sets the mark for file addresses only and does not take it back. The address is not compared
// with the tab's own.
void BrowserStore::noteUserOpened(const Uuid& tabID, const Url& url) {
    auto index = tabIndex(tabID);
    if (!index || !url.isFileURL() || tabs()[*index].userOpenedFile)
        return;
    updateTab(*index, [](BrowserTab& tab) { tab.userOpenedFile = true; });
}

void BrowserStore::realignTabURL(const Uuid& tabID, const std::optional<Url>& url) {
    auto index = tabIndex(tabID);
    if (!index)
        return;
    // Comparing has_value first makes the later dereferences valid: past !current both sides hold
    // an address. Two empty addresses count as the same, and an unchanged one causes no update or
    // flush.
    const auto& current = tabs()[*index].url;
    const bool same = current.has_value() == url.has_value() &&
                      (!current || current->absoluteString() == url->absoluteString());
    if (same)
        return;
    updateTab(*index, [&](BrowserTab& tab) {
        tab.url = url;
        if (!url)
            tab.title = "";
    });
    updateNavigationState();
    flushSession();
}

} // namespace orvane

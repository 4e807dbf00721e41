// The split group of the active Space and the operations users run on it.

#include "stores/BrowserStore.h"

#include "models/BrowserDefaults.h"
#include "models/SplitGroupRules.h"

#include <algorithm>

namespace orvane {
namespace {

bool contains(const std::vector<Uuid>& ids, const Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::optional<std::size_t> positionOf(const std::vector<Uuid>& ids, const Uuid& id) {
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - ids.begin());
}

SplitViewLayout layoutForEdge(SplitTabDropSide side) {
    return isVerticalAxis(side) ? SplitViewLayout::vertical : SplitViewLayout::horizontal;
}

} // namespace

// Finds a tab only within the active Space. The group methods use it as a filter, so a tab of
// another Space counts as absent for them.
std::optional<BrowserTab> BrowserStore::tab(const Uuid& id) const {
    for (const auto& candidate : tabs()) {
        if (candidate.id == id && candidate.spaceID == activeSpaceID())
            return candidate;
    }
    return std::nullopt;
}

// The stored list may hold repeated IDs or tabs that are gone. This gives the usable group in
// stored order, cut at the maximum number of panes, and empty while split view is off.
std::vector<Uuid> BrowserStore::splitGroupTabIDs() const {
    if (!isSplitViewEnabled())
        return {};
    std::vector<Uuid> group;
    for (const auto& id : splitTabIDs()) {
        if (group.size() == SplitGroupRules::maximumPanes)
            break;
        if (!contains(group, id) && tab(id))
            group.push_back(id);
    }
    return group;
}

// Enabled is not the same as displayed: a group stays enabled while a tab outside it is active,
// and is then not shown.
bool BrowserStore::isSplitViewDisplayed() const {
    if (!activeTabID())
        return false;
    const auto group = splitGroupTabIDs();
    return group.size() >= 2 && contains(group, *activeTabID());
}

std::vector<double> BrowserStore::splitPaneRatiosForPaneCount(std::size_t paneCount) const {
    return SplitGroupRules::normalizedPaneRatios(splitPaneRatios(), paneCount);
}

// Turns a wanted list of tabs into the split state. Repeats, tabs outside the active Space and
// panes beyond the maximum are dropped, so A, B, A becomes A, B. With fewer than two tabs left the
// split is dissolved.
void BrowserStore::applySplitGroup(const std::vector<Uuid>& ids, const std::optional<Uuid>& activeID) {
    std::vector<Uuid> group;
    for (const auto& id : ids) {
        if (group.size() == SplitGroupRules::maximumPanes)
            break;
        if (!contains(group, id) && tab(id))
            group.push_back(id);
    }
    // Copied before the lists are replaced, because the new ratios are worked out from the old
    // tabs and their ratios.
    const auto previousIDs = splitTabIDs();
    const auto previousRatios = splitPaneRatios();
    if (group.size() >= 2) {
        // An active ID outside the group is ignored and the selection stays.
        if (activeID && contains(group, *activeID))
            activeTabID.set(activeID);
        splitTabIDs.set(group);
        splitPaneRatios.set(SplitGroupRules::paneRatios(group, previousIDs, previousRatios));
        isSplitViewEnabled.set(true);
        return;
    }
    splitTabIDs.set({});
    splitPaneRatios.set({});
    splitLayout.set(SplitViewLayout::horizontal);
    isSplitViewEnabled.set(false);
    // After dissolving, the requested tab wins if it is the one left over. Otherwise the current
    // selection stays while its tab exists, and failing that the leftover tab is selected, or
    // none.
    if (activeID && !group.empty() && *activeID == group.front())
        activeTabID.set(activeID);
    else if (activeTabID() && tabIndex(*activeTabID()))
        return;
    else
        activeTabID.set(group.empty() ? std::nullopt : std::optional<Uuid>(group.front()));
}

// Sets the group aside under its Space and clears the live split. Without a group the older entry
// is erased, so a later restore cannot bring back a split that has since ended.
void BrowserStore::suspendSplitState(const Uuid& spaceID) {
    if (splitTabIDs().size() >= 2)
        suspendedSplitStatesBySpace_[spaceID] = {splitTabIDs(), splitPaneRatios(), splitLayout()};
    else
        suspendedSplitStatesBySpace_.erase(spaceID);
    splitTabIDs.set({});
    splitPaneRatios.set({});
    splitLayout.set(SplitViewLayout::horizontal);
    isSplitViewEnabled.set(false);
}

// The saved entry is used up even when fewer than two of its tabs remain; the live split state is
// then left as it is.
void BrowserStore::restoreSplitState(const Uuid& spaceID) {
    auto found = suspendedSplitStatesBySpace_.find(spaceID);
    if (found == suspendedSplitStatesBySpace_.end())
        return;
    // Moved out first, since erasing the entry would destroy it.
    const SuspendedSplitState saved = std::move(found->second);
    suspendedSplitStatesBySpace_.erase(found);
    std::vector<Uuid> kept;
    for (const auto& id : saved.tabIDs) {
        // Compares with the given Space instead of calling tab(), so the result does not depend on
        // which Space is active.
        const bool inSpace = std::any_of(tabs().begin(), tabs().end(), [&](const BrowserTab& t) {
            return t.id == id && t.spaceID == spaceID;
        });
        if (inSpace)
            kept.push_back(id);
    }
    if (kept.size() < 2)
        return;
    splitTabIDs.set(kept);
    splitPaneRatios.set(SplitGroupRules::paneRatios(kept, saved.tabIDs, saved.paneRatios));
    splitLayout.set(saved.layout);
    isSplitViewEnabled.set(true);
}

void BrowserStore::toggleSplitView() {
    // A group that is enabled but not shown counts as closed here, so toggling opens a split
    // around the active tab.
    if (isSplitViewDisplayed()) {
        closeSplitView();
        return;
    }
    openSplitView(std::nullopt);
}

void BrowserStore::closeSplitView() {
    isSplitViewEnabled.set(false);
    splitTabIDs.set({});
    splitPaneRatios.set({});
    splitLayout.set(SplitViewLayout::horizontal);
}

void BrowserStore::openSplitView(const std::optional<Uuid>& partnerID) {
    const auto active = activeTab();
    if (!active)
        return;
    const Uuid activeID = active->id;
    // A pane the user did not name is a new empty tab: taking another tab
    // of the sidebar would load a page nobody opened.
    std::optional<Uuid> partner = partnerID;
    if (partner == activeID)
        partner.reset();
    // A Favorite may belong to another Space. It has to join the active one first, or tab() below
    // would not find it.
    if (partner) {
        if (auto index = tabIndex(*partner); index && tabs()[*index].isFavorite)
            reparentTabToActiveSpaceIfNeeded(*index);
    }
    // A shown group is extended; otherwise a new one starts from the active tab, replacing a group
    // that is enabled but hidden.
    std::vector<Uuid> list = isSplitViewDisplayed() ? splitGroupTabIDs() : std::vector<Uuid>{activeID};
    if (partner && tab(*partner)) {
        if (!contains(list, *partner))
            list.push_back(*partner);
    } else {
        const BrowserTab blank = newInternalBlankTab(activeSpaceID());
        // Creating the blank tab switched to it, so the selection is put back on the tab the split
        // was opened from.
        activeTabID.set(activeID);
        list.push_back(blank.id);
    }
    if (!contains(list, activeID))
        list.insert(list.begin(), activeID);
    applySplitGroup(list, activeID);
    updateNavigationState();
}

// The tab goes to the front of the list and becomes active; a caller that wants to keep the
// selection has to restore it.
BrowserTab BrowserStore::newInternalBlankTab(const Uuid& spaceID) {
    BrowserTab::Fields fields;
    fields.title = BrowserDefaults::newTabTitle();
    fields.faviconSymbol = "globe";
    fields.spaceID = spaceID;
    fields.sortOrder = nextSortOrder(TabPlacement::regular(spaceID));
    fields.lastAccessedAt = scheduler_->now();
    fields.hasBeenActivated = true;
    BrowserTab blank(fields);
    tabs.modify([&](std::vector<BrowserTab>& list) { list.insert(list.begin(), blank); });
    switchTab(blank.id, AccessTime::update);
    return blank;
}

void BrowserStore::splitTab(const Uuid& draggedID, const Uuid& targetID, SplitTabDropSide side) {
    if (draggedID == targetID)
        return;
    const auto draggedIndex = tabIndex(draggedID);
    const auto targetIndex = tabIndex(targetID);
    if (!draggedIndex || !targetIndex || tabs()[*draggedIndex].spaceID != tabs()[*targetIndex].spaceID)
        return;
    // Read before the active Space is set below, because both calls depend on it.
    const bool extendsDisplayedGroup = isSplitViewDisplayed() && contains(splitGroupTabIDs(), targetID);
    const auto group = splitGroupTabIDs();
    // A full group takes no further tab, but a tab already in it can still be moved to another
    // place.
    if (extendsDisplayedGroup && group.size() >= SplitGroupRules::maximumPanes && !contains(group, draggedID))
        return;
    // Needed before applySplitGroup, which drops tabs outside the active Space.
    activeSpaceID.set(tabs()[*targetIndex].spaceID);
    std::vector<Uuid> list;
    if (extendsDisplayedGroup) {
        list = insertingSplitTab(draggedID, targetID, side, group);
    } else {
        list = insertsBeforeTarget(side) ? std::vector<Uuid>{draggedID, targetID}
                                         : std::vector<Uuid>{targetID, draggedID};
        // Only a new pair takes its layout from the drop edge; a group that is extended keeps the
        // one it has.
        splitLayout.set(layoutForEdge(side));
    }
    applySplitGroup(list, draggedID);
    updateNavigationState();
}

void BrowserStore::focusSplitTab(const Uuid& tabID) {
    const auto group = splitGroupTabIDs();
    // Focusing another pane reapplies the same group with that tab active, so the split stays;
    // other cases go through the ordinary tab switch.
    if (isSplitViewEnabled() && contains(group, tabID) && activeTabID() && *activeTabID() != tabID) {
        applySplitGroup(group, tabID);
        updateNavigationState();
        return;
    }
    switchTab(tabID, AccessTime::update);
}

void BrowserStore::setSplitLayout(SplitViewLayout layout) {
    if (splitTabIDs().size() >= 2 && splitLayout() != layout)
        splitLayout.set(layout);
}

// `to` is the pane's final position: A, B, C with 0 moved to 2 becomes B, C, A. Each ratio travels
// with its pane.
void BrowserStore::moveSplitPane(std::size_t from, std::size_t to) {
    auto ids = splitGroupTabIDs();
    auto ratios = splitPaneRatiosForPaneCount(ids.size());
    if (from == to || from >= ids.size() || to >= ids.size())
        return;
    const Uuid id = ids[from];
    const double ratio = ratios[from];
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(from));
    ratios.erase(ratios.begin() + static_cast<std::ptrdiff_t>(from));
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(to), id);
    ratios.insert(ratios.begin() + static_cast<std::ptrdiff_t>(to), ratio);
    splitTabIDs.set(ids);
    splitPaneRatios.set(ratios);
}

void BrowserStore::moveSplitPane(std::size_t from, SplitTabDropSide edge, std::size_t target) {
    auto ids = splitGroupTabIDs();
    auto ratios = splitPaneRatiosForPaneCount(ids.size());
    if (from >= ids.size() || target >= ids.size())
        return;
    // Set before the check for the same pane, so dropping a pane on its own edge can still turn
    // the layout.
    setSplitLayout(layoutForEdge(edge));
    if (from == target)
        return;
    const Uuid id = ids[from];
    const Uuid targetID = ids[target];
    const double ratio = ratios[from];
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(from));
    ratios.erase(ratios.begin() + static_cast<std::ptrdiff_t>(from));
    // The target is looked up after the removal, which may have shifted it. Moving A of A, B, C
    // behind C leaves B, C, finds C at 1 and inserts at 2. The lookup cannot fail, since the group
    // has no repeats and the target is another pane.
    const std::size_t at = *positionOf(ids, targetID) + (insertsBeforeTarget(edge) ? 0 : 1);
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), id);
    ratios.insert(ratios.begin() + static_cast<std::ptrdiff_t>(at), ratio);
    splitTabIDs.set(ids);
    splitPaneRatios.set(ratios);
}

void BrowserStore::removeTabFromSplit(const Uuid& tabID, RemovedTabFocus focus) {
    const auto group = splitGroupTabIDs();
    if (!contains(group, tabID))
        return;
    std::vector<Uuid> remaining = group;
    std::erase(remaining, tabID);
    if (focus == RemovedTabFocus::focusRemovedTab) {
        applySplitGroup(remaining, std::nullopt);
        // Set after the group is applied, so the removed tab has the last word on the selection.
        activeTabID.set(tabID);
    } else {
        // The selection stays unless the removed tab held it; then the first remaining pane takes
        // over. Removing the active B from A, B, C selects A.
        std::optional<Uuid> nextActive = activeTabID();
        if (activeTabID() == tabID)
            nextActive = remaining.empty() ? std::nullopt : std::optional<Uuid>(remaining.front());
        applySplitGroup(remaining, nextActive);
    }
    updateNavigationState();
}

void BrowserStore::commitSplitPaneRatios(const std::vector<double>& ratios) {
    const std::size_t count = splitTabIDs().size();
    // Ratios that do not match the stored number of panes are ignored, such as two values for
    // three panes.
    if (count >= 2 && ratios.size() == count)
        splitPaneRatios.set(SplitGroupRules::normalizedPaneRatios(ratios, count));
}

void BrowserStore::resetSplitPaneRatios() {
    const std::size_t count = splitTabIDs().size();
    if (count >= 2)
        splitPaneRatios.set(SplitGroupRules::equalPaneRatios(count));
}

// Taking the tab out first lets one path serve both adding and reordering: C dropped before A in
// A, B, C gives C, A, B. If the target is not found, the group comes back unchanged.
std::vector<Uuid> BrowserStore::insertingSplitTab(const Uuid& tabID, const Uuid& targetID,
                                                  SplitTabDropSide side, std::vector<Uuid> group) {
    std::vector<Uuid> remaining = group;
    std::erase(remaining, tabID);
    auto target = std::find(remaining.begin(), remaining.end(), targetID);
    if (target == remaining.end())
        return group;
    remaining.insert(insertsBeforeTarget(side) ? target : target + 1, tabID);
    return remaining;
}

} // namespace orvane

// Applying the session repair to the live workspace.

#include "stores/BrowserStore.h"

#include "models/SessionRepair.h"

namespace orvane {

// One snapshot serves twice, as the input of the repair and as the baseline for the comparison, so
// a field the repair left alone is not assigned and a sound session causes no assignments.
void BrowserStore::repairSessionState() {
    BrowserWindowState live = windowState();
    applyWindowState(SessionRepair::repaired(live, scheduler_->now()), live);
}

BrowserWindowState BrowserStore::windowState() const {
    BrowserWindowState state;
    state.spaces = spaces();
    state.folders = folders();
    state.tabs = tabs();
    state.activeSpaceID = activeSpaceID();
    state.activeTabID = activeTabID();
    state.splitTabIDs = splitTabIDs();
    state.splitPaneRatios = splitPaneRatios();
    // The snapshot carries the layout as a raw value; applyWindowState turns it back into the
    // enum.
    state.splitLayout = SplitViewLayouts::rawValue(splitLayout());
    state.isSplitViewEnabled = isSplitViewEnabled();
    return state;
}

// `current` must equal what the store holds now, because a field that matches it is skipped.
// `state` comes by value so that its lists can be moved into the store after their comparison.
void BrowserStore::applyWindowState(BrowserWindowState state, const BrowserWindowState& current) {
    // Only what differs is assigned, in the order observers expect: records
    // first, then the selection, then the split group.
    if (state.spaces != current.spaces)
        spaces.set(std::move(state.spaces));
    if (state.folders != current.folders)
        folders.set(std::move(state.folders));
    if (state.tabs != current.tabs)
        tabs.set(std::move(state.tabs));
    if (state.activeSpaceID != current.activeSpaceID)
        activeSpaceID.set(state.activeSpaceID);
    if (state.activeTabID != current.activeTabID)
        activeTabID.set(state.activeTabID);
    if (state.isSplitViewEnabled != current.isSplitViewEnabled)
        isSplitViewEnabled.set(state.isSplitViewEnabled);
    if (state.splitTabIDs != current.splitTabIDs)
        splitTabIDs.set(std::move(state.splitTabIDs));
    if (state.splitPaneRatios != current.splitPaneRatios)
        splitPaneRatios.set(std::move(state.splitPaneRatios));
    // A raw value that names no known layout falls back to horizontal.
    if (state.splitLayout != current.splitLayout)
        splitLayout.set(
            SplitViewLayouts::fromRawValue(state.splitLayout).value_or(SplitViewLayout::horizontal));
}

} // namespace orvane

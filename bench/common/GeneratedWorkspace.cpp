/*
 * Builds browser workspaces in memory for benchmarks, with a layout fixed by the counts passed in.
 * One function deals tabs out over Spaces and sections; the second calls it with one Space and
 * flattens the result into a single regular section. The third takes a finished workspace and
 * swaps only the tab addresses, so it can follow either.
 */
#include "common/GeneratedWorkspace.h"

#include <string>

namespace orvane::bench {

// spaceCount must be at least 1, since front() below needs a Space; tabCount may be 0.
BrowserWindowState generatedWorkspace(int spaceCount, int tabCount, int favoriteCount) {
    BrowserWindowState state;
    const Date start = dateFromReferenceSeconds(800000000.0);
    for (int s = 0; s < spaceCount; ++s) {
        BrowserSpace::Fields fields;
        fields.name = "Space " + std::to_string(s + 1);
        fields.createdAt = start;
        state.spaces.emplace_back(fields);
        const Uuid spaceID = state.spaces.back().id;
        BrowserFolder parent{Uuid::random(), "Reading", spaceID, std::nullopt, 0, true};
        BrowserFolder child{Uuid::random(), "Later", spaceID, parent.id, 0, false};
        // Each Space adds its parent, then its child, so the pair of Space s starts at index 2 *
        // s.
        state.folders.push_back(parent);
        state.folders.push_back(child);
    }
    for (int i = 0; i < tabCount; ++i) {
        // With 30 Spaces, tab 65 goes to Space index 5 at slot 2.
        const int s = i % spaceCount;
        const int slot = i / spaceCount;
        BrowserTab::Fields fields;
        fields.title = "Tab " + std::to_string(i);
        fields.url = Url::parse("https://site" + std::to_string(i) + ".example/page");
        fields.spaceID = state.spaces[static_cast<std::size_t>(s)].id;
        fields.isFavorite = i < favoriteCount;
        fields.isPinned = !fields.isFavorite && slot % 8 < 2;
        if (!fields.isFavorite && slot % 8 == 2)
            fields.folderID = state.folders[static_cast<std::size_t>(2 * s + slot % 2)].id;
        fields.isPinned = fields.isPinned || fields.folderID.has_value();
        fields.sortOrder = slot;
        fields.lastAccessedAt = start + std::chrono::seconds(i);
        state.tabs.emplace_back(fields);
    }
    state.activeSpaceID = state.spaces.front().id;
    if (state.tabs.empty())
        return state;
    // The first tab of the first Space that is not a favorite, else the first tab.
    state.activeTabID = state.tabs.front().id;
    // With the default counts tab 0 is a favorite, so tab 30, the next in the first Space, becomes
    // active.
    for (const auto& tab : state.tabs)
        if (tab.spaceID == state.activeSpaceID && !tab.isFavorite) {
            state.activeTabID = tab.id;
            break;
        }
    return state;
}

BrowserWindowState oneSectionWorkspace(int tabCount) {
    auto state = generatedWorkspace(1, tabCount, 0);
    state.folders.clear();
    for (auto& tab : state.tabs) {
        tab.isPinned = false;
        tab.folderID.reset();
    }
    for (std::size_t i = 0; i < state.tabs.size(); ++i)
        state.tabs[i].sortOrder = double(i);
    return state;
}

BrowserWindowState servedWorkspace(const std::string& pagesPrefix, BrowserWindowState workspace) {
    for (std::size_t i = 0; i < workspace.tabs.size(); ++i)
        workspace.tabs[i].url = Url::parse(pagesPrefix + std::to_string(i));
    return workspace;
}

} // namespace orvane::bench

// A workspace whose folder tree a crafted import made deep, opened by the
// window as the application builds it, from a real workspace database.

#include "models/BrowserFolder.h"
#include "platform/Preferences.h"
#include "services/persistence/PersistenceService.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserStore.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/WidgetSearch.h"
#include "views/window/ContentView.h"

#include <gtest/gtest.h>

#include <unordered_map>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Saves a workspace with a 10,000-level folder chain, opens a real window on it, and checks that
// the loaded tree is cut to the nesting limit without losing folders or moving the tab out of its
// folder. The state must be saved before the window is built, and it is loaded again after the
// window is destroyed to show that the shallower tree was stored.
class FolderTreeWindowTest : public EnvironmentTest {};

// The number of levels of the deepest folder (the top level is 1).
std::size_t deepestLevel(const std::vector<BrowserFolder>& folders) {
    std::unordered_map<Uuid, const BrowserFolder*> byID;
    for (const auto& folder : folders)
        byID.emplace(folder.id, &folder);
    std::size_t deepest = 0;
    for (const auto& folder : folders) {
        std::size_t level = 1;
        // Each step up adds one level, so a folder whose parent and grandparent exist, the latter
        // at the top, ends at 3. The bound on level ends the walk if parents form a cycle, giving
        // folders.size() + 1; a parent ID absent from the list makes at() throw.
        for (auto parent = folder.parentFolderID; parent && level <= folders.size(); ++level)
            parent = byID.at(*parent)->parentFolderID;
        deepest = std::max(deepest, level);
    }
    return deepest;
}

TEST_F(FolderTreeWindowTest, AWorkspaceHoldingATenThousandDeepChainOpens) {
    env.setVariable("ORVANE_UI_TESTING", "1");
    env.setVariable("ORVANE_UI_TESTING_FIXTURE", "persisted-workspace");
    env.setVariable("ORVANE_UI_TESTING_STORE_ID", "deep-chain");
    env.setVariable("ORVANE_UI_TESTING_PRESERVES_STORE", "1");
    for (const char* done : {"Orvane.InitialOnboarding.Completed", "Orvane.InitialOnboarding.TourCompleted",
                             "Orvane.HasCompletedAccountChoice"})
        Preferences::standard().setBool(done, true);

    constexpr int depth = 10000;
    WorkspaceBuilder w;
    w.space("Work");
    w.folder("Work", "F0");
    // Each folder names the one before it as parent, so with F0 at level 1, F9999 sits at level
    // 10000.
    for (int i = 1; i < depth; ++i)
        w.folder("Work", "F" + std::to_string(i), "F" + std::to_string(i - 1));
    w.tab("Work", "Deepest", {.folder = "F" + std::to_string(depth - 1)});
    w.tab("Work", "Top");
    w.activate("Work", "Top");
    ASSERT_TRUE(testServices().persistence().saveState(w.state));

    ContentWindow browser(1000, 640);
    ASSERT_TRUE(browser.waitUntilShown());
    BrowserStore& store = browser.content().store();
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // The null check comes first because the sidebar may not exist yet while the loop is
            // polling.
            return findNamed(browser.content(), "sidebar") &&
                   findNamed(browser.content(), "sidebar")->get_mapped();
        },
        30));
    EXPECT_EQ(store.folders().size(), std::size_t(depth)) << "no folder is lost";
    EXPECT_EQ(deepestLevel(store.folders()), BrowserFolder::maximumNesting);
    ASSERT_TRUE(store.activeTab());
    EXPECT_EQ(store.activeTab()->title, "Top");
    // Returns a reference into the store's tabs, and throws if the tab is gone, since there would
    // be nothing to bind.
    const BrowserTab& deepest = [&]() -> const BrowserTab& {
        for (const auto& tab : store.tabs())
            if (tab.title == "Deepest")
                return tab;
        throw std::out_of_range("Deepest");
    }();
    EXPECT_EQ(deepest.folderID, w.folderID("F" + std::to_string(depth - 1))) << "the tab stays in its folder";

    // The repaired tree is what the next start loads.
    browser.destroy();
    // Gives work still pending on the main loop time to run before the state is read back.
    runMainLoopFor(0.2);
    const auto saved = testServices().persistence().loadState();
    ASSERT_TRUE(saved);
    EXPECT_EQ(deepestLevel(saved->folders), BrowserFolder::maximumNesting);
}

} // namespace

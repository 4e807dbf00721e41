// The session repair as a pure function: each row is a broken stored state and
// what the repaired state holds.

#include "models/SessionRepair.h"
#include "support/StoreHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Damages a small stored workspace, runs the repair over it and compares what comes back. A table
// of cases covers Spaces, folders, tabs, the active tab and the split view. A randomized test
// holds the folder-parent result against a slower reference, and the last test shows that a
// consistent state is left as it is. The builder makes records by name and later gives their ids,
// which is how the checks find them again. The time is fixed so that the creation date of a Space
// made by the repair can be compared exactly.
const Date now = dateFromReferenceSeconds(900000000.0);

// Returns a reference into the given state, so it must not outlive that state. A tab the repair
// dropped by mistake throws, which fails the test instead of reading a record that is not there.
const BrowserTab& tabIn(const BrowserWindowState& state, const Uuid& id) {
    for (const auto& tab : state.tabs) {
        if (tab.id == id)
            return tab;
    }
    throw std::out_of_range("no such tab");
}

// The folder counterpart of tabIn, with the same lifetime rule and the same throw on a missing id.
const BrowserFolder& folderIn(const BrowserWindowState& state, const Uuid& id) {
    for (const auto& folder : state.folders) {
        if (folder.id == id)
            return folder;
    }
    throw std::out_of_range("no such folder");
}

TEST(SessionRepair, EachBrokenStateIsSettled) {
    // The damage step edits the builder's state directly, past what its own calls would produce.
    // The check gets the repaired state along with the same builder, whose names still lead to the
    // original ids.
    struct Case {
        const char* name;
        std::function<void(WorkspaceBuilder&)> damage;
        std::function<void(const BrowserWindowState&, const WorkspaceBuilder&)> check;
    };
    const Case cases[] = {
        {"no Space: an unnamed one made now, its records gone",
         [](WorkspaceBuilder& w) {
             w.space("Gone");
             w.folder("Gone", "F");
             w.tab("Gone", "t");
             // Cleared last, since the folder and the tab need their Space while they are built.
             // Both now point to a Space that is gone.
             w.state.spaces.clear();
         },
         [](const BrowserWindowState& s, const WorkspaceBuilder&) {
             ASSERT_EQ(s.spaces.size(), 1u);
             EXPECT_EQ(s.spaces[0].name, "");
             EXPECT_EQ(s.spaces[0].createdAt, now);
             EXPECT_EQ(s.activeSpaceID, s.spaces[0].id);
             EXPECT_TRUE(s.folders.empty());
             EXPECT_TRUE(s.tabs.empty());
             EXPECT_FALSE(s.activeTabID);
         }},
        {"names: Space trimmed then cut, folder trimmed, a blank folder named",
         [](WorkspaceBuilder& w) {
             // Trimming gives 23 letters and " tail", and the cut at 24 characters leaves the
             // letters and one space. Cutting first would keep the two leading spaces and lose a
             // letter.
             const std::string spaceName = "  " + std::string(23, 'a') + " tail ";
             w.space(spaceName);
             w.folder(spaceName, "   ");
         },
         [](const BrowserWindowState& s, const WorkspaceBuilder&) {
             EXPECT_EQ(s.spaces[0].name, std::string(23, 'a') + " "); // no second trim after the cut
             EXPECT_EQ(s.folders[0].name, "New Folder");
         }},
        {"folder parents: self, missing, other Space and a loop broken once",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.space("T");
             w.folder("S", "Self");
             w.state.folders.back().parentFolderID = w.folderID("Self");
             w.folder("S", "Orphan");
             w.state.folders.back().parentFolderID = Uuid::random();
             w.folder("T", "Elsewhere");
             // The parent exists but belongs to T, so being found is not enough to keep it.
             w.folder("S", "Stranger", "Elsewhere");
             w.folder("S", "A");
             w.folder("S", "B", "A");
             // Index 4 is A, after Self, Orphan, Elsewhere and Stranger. B already has A as its
             // parent, so this closes the loop.
             w.state.folders[4].parentFolderID = w.folderID("B"); // A <-> B
         },
         [](const BrowserWindowState& s, const WorkspaceBuilder& w) {
             for (const char* top : {"Self", "Orphan", "Stranger", "A"})
                 EXPECT_FALSE(folderIn(s, w.folderID(top)).parentFolderID) << top;
             // Only one link of the loop is cut: A comes first in the list and loses its parent,
             // after which B's link to A is sound.
             EXPECT_EQ(folderIn(s, w.folderID("B")).parentFolderID, w.folderID("A"));
         }},
        {"a chain deeper than a Space's folder levels ends in the last level, nothing lost",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.folder("S", "F0");
             // Makes a single chain from F0 down, five folders longer than the limit.
             for (std::size_t i = 1; i < BrowserFolder::maximumNesting + 5; ++i)
                 w.folder("S", "F" + std::to_string(i), "F" + std::to_string(i - 1));
             w.tab("S", "deepest", {.folder = "F" + std::to_string(BrowserFolder::maximumNesting + 4)});
         },
         [](const BrowserWindowState& s, const WorkspaceBuilder& w) {
             // F0 is on level 1, so F(limit - 1) is the first folder on the last level. The names
             // worked out below reach down to limit - 3, so the limit has to be at least 3.
             const std::size_t limit = BrowserFolder::maximumNesting;
             ASSERT_EQ(s.folders.size(), limit + 5);
             auto parentName = [&](std::size_t i) {
                 const auto& parent = folderIn(s, w.folderID("F" + std::to_string(i))).parentFolderID;
                 return parent ? folderIn(s, *parent).name : std::string("-");
             };
             EXPECT_EQ(parentName(0), "-");
             EXPECT_EQ(parentName(limit - 2), "F" + std::to_string(limit - 3));
             // The last level holds the rest of the chain, side by side.
             for (std::size_t i = limit - 1; i < limit + 5; ++i)
                 EXPECT_EQ(parentName(i), "F" + std::to_string(limit - 2)) << i;
             // The folder that takes in the overflow comes back collapsed, while the one above it
             // stays expanded.
             EXPECT_FALSE(folderIn(s, w.folderID("F" + std::to_string(limit - 2))).isExpanded);
             EXPECT_TRUE(folderIn(s, w.folderID("F" + std::to_string(limit - 3))).isExpanded);
             // The tab keeps its folder: the folder moved up to the last level, but its id and
             // contents stayed.
             EXPECT_EQ(tabIn(s, w.tabID("deepest")).folderID, w.folderID("F" + std::to_string(limit + 4)));
         }},
        {"placement flags: favorite in no folder, folder tab pinned, foreign folder link dropped",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.space("T");
             w.folder("S", "F");
             w.folder("T", "G");
             // Three placements at once, and favorite wins: the pin and the folder link go,
             // although F is a valid folder of the same Space.
             w.tab("S", "fav", {.favorite = true, .pinned = true, .folder = "F"});
             w.tab("S", "inF", {.folder = "F"});
             // Cleared by hand so that a pin found afterwards can only come from the repair.
             w.state.tabs.back().isPinned = false;
             w.tab("S", "inG", {.folder = "G"});
             w.state.tabs.back().isPinned = false;
         },
         [](const BrowserWindowState& s, const WorkspaceBuilder& w) {
             const auto& fav = tabIn(s, w.tabID("fav"));
             EXPECT_FALSE(fav.isPinned);
             EXPECT_FALSE(fav.folderID);
             EXPECT_EQ(fav.favoriteURL, fav.url); // the snapshot it lacked
             EXPECT_TRUE(tabIn(s, w.tabID("inF")).isPinned);
             EXPECT_FALSE(tabIn(s, w.tabID("inG")).folderID);
             // The foreign link has to go before pins are derived from folders, or this tab would
             // end up pinned for a folder it is no longer in.
             EXPECT_FALSE(tabIn(s, w.tabID("inG")).isPinned);
         }},
        {"one favorite per address: the lower order keeps it",
         [](WorkspaceBuilder& w) {
             w.space("S");
             // Added first but with the higher order, so a repair that went by list position would
             // keep the wrong one.
             w.tab("S", "later", {.sortOrder = 5, .favorite = true, .url = "https://same.example/"});
             w.tab("S", "first", {.sortOrder = 1, .favorite = true, .url = "https://same.example/"});
         },
         [](const BrowserWindowState& s, const WorkspaceBuilder& w) {
             EXPECT_TRUE(tabIn(s, w.tabID("first")).isFavorite);
             const auto& later = tabIn(s, w.tabID("later"));
             EXPECT_FALSE(later.isFavorite);
             // The loser is not removed; it becomes a pinned tab and gives up its favorite
             // address.
             EXPECT_TRUE(later.isPinned);
             EXPECT_FALSE(later.favoriteURL);
         }},
        {"records of missing Spaces and repeated ids go; sort orders renumbered",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.tab("S", "b", {.sortOrder = 7});
             w.tab("S", "a", {.sortOrder = 3});
             // Same id as "b", so four tabs go in with the stray one below, and two must come out.
             w.state.tabs.push_back(w.state.tabs.front()); // a repeated id
             w.state.tabs.back().title = "copy";
             BrowserTab::Fields strayFields;
             strayFields.spaceID = Uuid::random();
             BrowserTab stray(strayFields);
             w.state.tabs.push_back(stray);
         },
         [](const BrowserWindowState& s, const WorkspaceBuilder& w) {
             ASSERT_EQ(s.tabs.size(), 2u);
             // Orders 3 and 7 become 0 and 1: the gaps close and the relative order stays.
             EXPECT_EQ(tabIn(s, w.tabID("a")).sortOrder, 0);
             EXPECT_EQ(tabIn(s, w.tabID("b")).sortOrder, 1);
         }},
        {"unknown active Space and a tab of another Space: the first Space, its first sidebar tab",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.space("T");
             w.tab("S", "regular", {.sortOrder = 0});
             // Both tabs have order 0 and the regular one was added first, so only its pinned
             // place puts this one ahead.
             w.tab("S", "pinned", {.sortOrder = 0, .pinned = true});
             w.tab("T", "elsewhere");
             w.state.activeSpaceID = Uuid::random();
             // This tab exists, but it must not pull the window over to T: the Space is settled
             // first and the tab is then chosen within it.
             w.state.activeTabID = w.tabID("elsewhere");
         },
         [](const BrowserWindowState& s, const WorkspaceBuilder& w) {
             EXPECT_EQ(s.activeSpaceID, w.spaceID("S"));
             EXPECT_EQ(s.activeTabID, w.tabID("pinned"));
         }},
        {"no active tab stays none, favorites or not: the window showed no page",
         [](WorkspaceBuilder& w) {
             w.space("S");
             // Tabs that could be shown are present, so a repair that fills in an absent active
             // tab, as it replaces a wrong one in the case above, would be caught.
             w.tab("S", "fav", {.favorite = true});
             w.tab("S", "regular");
             w.activate("S");
         },
         [](const BrowserWindowState& s, const WorkspaceBuilder&) { EXPECT_FALSE(s.activeTabID); }},
        {"split off: the stored group and layout are cleared",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.tab("S", "a");
             w.tab("S", "b");
             w.activate("S", "a");
             // The group is valid in itself, so it is cleared only because split view is not
             // switched on.
             w.state.splitTabIDs = {w.tabID("a"), w.tabID("b")};
             w.state.splitPaneRatios = {0.3, 0.7};
             w.state.splitLayout = "vertical";
         },
         [](const BrowserWindowState& s, const WorkspaceBuilder&) {
             EXPECT_TRUE(s.splitTabIDs.empty());
             EXPECT_TRUE(s.splitPaneRatios.empty());
             EXPECT_EQ(s.splitLayout, "horizontal");
         }},
        {"split of one stored partner pairs with the active tab, fractions even",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.tab("S", "a");
             w.tab("S", "b");
             w.activate("S", "a");
             w.state.isSplitViewEnabled = true;
             // The active tab is missing from the stored group and is put in front of its partner.
             // No fractions are stored, so two panes get 1/2 each.
             w.state.splitTabIDs = {w.tabID("b")};
             w.state.splitLayout = "vertical";
         },
         [](const BrowserWindowState& s, const WorkspaceBuilder& w) {
             EXPECT_TRUE(s.isSplitViewEnabled);
             EXPECT_EQ(s.splitTabIDs, (std::vector<Uuid>{w.tabID("a"), w.tabID("b")}));
             EXPECT_EQ(s.splitPaneRatios, (std::vector<double>{0.5, 0.5}));
             EXPECT_EQ(s.splitLayout, "vertical");
         }},
        {"split whose partners are gone or elsewhere turns off",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.space("T");
             w.tab("S", "a");
             w.tab("T", "b");
             w.activate("S", "a");
             w.state.isSplitViewEnabled = true;
             // "b" is in T and the last id is unknown, which leaves only the active tab, and one
             // tab makes no split.
             w.state.splitTabIDs = {w.tabID("a"), w.tabID("b"), Uuid::random()};
             w.state.splitPaneRatios = {0.2, 0.3, 0.5};
         },
         [](const BrowserWindowState& s, const WorkspaceBuilder&) {
             EXPECT_FALSE(s.isSplitViewEnabled);
             EXPECT_TRUE(s.splitTabIDs.empty());
             EXPECT_TRUE(s.splitPaneRatios.empty());
         }},
    };
    for (const auto& c : cases) {
        // Names the case in any failure, including those raised inside its check. A failed ASSERT
        // in a check leaves only that check, so the later cases still run.
        SCOPED_TRACE(c.name);
        // A fresh builder for each case keeps one case's damage out of the next.
        WorkspaceBuilder w;
        c.damage(w);
        c.check(SessionRepair::repaired(w.state, now), w);
    }
}

// Folder parents, settled in one pass, come out as settling the folders one at
// a time in list order would: each folder's parent is cleared when it is
// missing, in another Space, or when walking up from it, over the parents
// cleared so far, meets the folder itself or any folder twice.
TEST(SessionRepair, FolderParentsAreClearedAsSettlingOneFolderAtATimeWould) {
    // Works on its own copy and changes it while looping, so each folder is judged against the
    // parents already cleared before it. That is what makes the first folder of a loop the one
    // that loses its parent.
    auto oneAtATime = [](std::vector<BrowserFolder> folders) {
        for (auto& folder : folders) {
            if (!folder.parentFolderID)
                continue;
            auto parent = std::find_if(folders.begin(), folders.end(), [&](const BrowserFolder& f) {
                return f.id == *folder.parentFolderID;
            });
            // The missing parent is tested first, since the Space check reads through the
            // iterator.
            if (parent == folders.end() || parent->spaceID != folder.spaceID ||
                BrowserFolder::hasAncestor(folders, *folder.parentFolderID, folder.id))
                folder.parentFolderID = std::nullopt;
        }
        return folders;
    };
    // A fixed seed repeats the same rounds on each run, so a reported round number can be
    // reproduced.
    std::mt19937 random(43);
    for (int round = 0; round < 2000; ++round) {
        WorkspaceBuilder w;
        w.space("S");
        w.space("T");
        // One to ten folders. The reference knows nothing of the nesting limit, so a larger count
        // could build chains that the repair flattens and the reference does not.
        const int count = 1 + int(random() % 10);
        for (int i = 0; i < count; ++i)
            w.folder(random() % 4 ? "S" : "T", "F" + std::to_string(i));
        // Parents are set once the folders exist, so a link can point forward, backward or to the
        // folder itself, and loops come up by chance.
        for (auto& folder : w.state.folders) {
            // With 3 folders the pick is 0 to 4: 0 to 2 choose a folder, 3 an unknown id, and 4
            // leaves the folder without a parent.
            const auto pick = random() % (count + 2);
            if (pick < unsigned(count))
                folder.parentFolderID = w.state.folders[pick].id;
            else if (pick == unsigned(count))
                folder.parentFolderID = Uuid::random();
        }
        const auto expected = oneAtATime(w.state.folders);
        const auto repaired = SessionRepair::repaired(w.state, now);
        for (const auto& folder : expected)
            ASSERT_EQ(folderIn(repaired, folder.id).parentFolderID, folder.parentFolderID)
                << "round " << round << ", " << folder.name;
    }
}

TEST(SessionRepair, ASoundStateComesBackUnchanged) {
    WorkspaceBuilder w;
    w.space("S");
    w.space("T");
    w.folder("S", "F");
    w.folder("S", "Sub", "F");
    // Orders start again at 0 in each group: favorites, pinned tabs, the folder's tabs and the
    // regular ones. Numbering them across the Space would count as a change.
    w.tab("S", "fav", {.sortOrder = 0, .favorite = true});
    w.tab("S", "pinned", {.sortOrder = 0, .pinned = true});
    w.tab("S", "inF", {.sortOrder = 0, .folder = "F"});
    w.tab("S", "r0", {.sortOrder = 0});
    w.tab("S", "r1", {.sortOrder = 1});
    w.tab("T", "t0");
    w.activate("S", "r0");
    w.state.isSplitViewEnabled = true;
    w.state.splitTabIDs = {w.tabID("r0"), w.tabID("r1")};
    // Uneven on purpose: falling back to equal panes would show up as a difference.
    w.state.splitPaneRatios = {0.25, 0.75};
    w.state.splitLayout = "vertical";
    // The favorite is the first tab added. Without this snapshot the repair would fill it in and
    // the states would differ.
    w.state.tabs[0].favoriteURL = w.state.tabs[0].url;
    EXPECT_EQ(SessionRepair::repaired(w.state, now), w.state);
}

} // namespace

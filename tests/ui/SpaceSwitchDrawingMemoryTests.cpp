// While Spaces are being switched the window keeps one block of cairo's
// shared memory for X, so that its whole-window frames keep finding the same
// pool; the block goes after a quiet spell, and with the window.

#include "repositories/SqliteWorkspaceRepository.h"
#include "services/persistence/PersistenceService.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"
#include "uisupport/ContentWindow.h"
#include "views/CairoDrawingMemory.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// The System V shared-memory segments this process has attached that hold at
// least `bytes`, by id (the inode /proc shows for them).
std::set<long> sharedSegmentsOfAtLeast(std::size_t bytes) {
    std::set<long> ids;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/SYSV") == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string range, permissions, offset, device;
        long inode = 0;
        fields >> range >> permissions >> offset >> device >> inode;
        const auto dash = range.find('-');
        const std::size_t start = std::stoul(range.substr(0, dash), nullptr, 16);
        const std::size_t end = std::stoul(range.substr(dash + 1), nullptr, 16);
        if (end - start >= bytes)
            ids.insert(inode);
    }
    return ids;
}

class SpaceSwitchDrawingMemoryTest : public EnvironmentTest {
protected:
    void SetUp() override {
        // The hold is for GTK's cairo renderer; each test runs in a process of its own.
        g_setenv("GSK_RENDERER", "cairo", TRUE);
        // Past the onboarding and the tour, straight to the workspace saved here.
        orvane::testing::markFirstRunDone();
        WorkspaceBuilder w;
        w.space("Home");
        w.space("Errands");
        w.tab("Home", "Notes", {.url = "about:blank"});
        w.tab("Errands", "List", {.url = "about:blank"});
        w.activate("Home", "Notes");
        home = w.spaceID("Home");
        errands = w.spaceID("Errands");
        PersistenceService service = PersistenceService::makeSharedService();
        ASSERT_TRUE(SqliteWorkspaceRepository(service).saveWorkspace(w.state));
    }

    void TearDown() override { g_unsetenv("GSK_RENDERER"); }

    static bool drawsWithCairo(ContentWindow& shown) {
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(shown.window().gobj()));
        return renderer && GSK_IS_CAIRO_RENDERER(renderer);
    }

    Uuid home, errands;
};

TEST_F(SpaceSwitchDrawingMemoryTest, SwitchesKeepOnePoolUntilTheyStopAndItGoesWithTheWindow) {
    ContentWindow shown(1000, 640);
    ASSERT_TRUE(shown.waitUntilShown());
    if (!drawsWithCairo(shown))
        GTEST_SKIP() << "GTK chose another renderer before this test";
    auto& store = shown.content().store();
    auto& memory = shown.content().spaceSwitchDrawingMemory();
    runMainLoopFor(0.5);
    // Nothing is held before the first switch.
    EXPECT_FALSE(memory.holds());
    const std::size_t windowImage = std::size_t(shown.window().get_width()) * shown.window().get_height() * 4;

    // Switches within the spell keep the pool the first one held, and make
    // no other one for the whole-window frames between them.
    memory.setQuietSpell(1500ms);
    store.switchSpace(errands);
    runMainLoopFor(0.4);
    ASSERT_TRUE(memory.holds());
    const auto held = sharedSegmentsOfAtLeast(windowImage);
    ASSERT_FALSE(held.empty());
    for (const Uuid& space : {home, errands, home}) {
        store.switchSpace(space);
        runMainLoopFor(0.4);
        EXPECT_TRUE(memory.holds());
        EXPECT_EQ(sharedSegmentsOfAtLeast(windowImage), held);
    }

    // Once the switching has stopped, the block and its pool go.
    ASSERT_TRUE(runMainLoopUntil([&] { return !memory.holds(); }, 10));
    EXPECT_TRUE(sharedSegmentsOfAtLeast(windowImage).empty());

    // A window closed while it holds leaves no pool behind.
    memory.setQuietSpell(60s);
    store.switchSpace(errands);
    runMainLoopFor(0.4);
    ASSERT_TRUE(memory.holds());
    ASSERT_FALSE(sharedSegmentsOfAtLeast(windowImage).empty());
    shown.destroy();
    runMainLoopFor(0.2);
    EXPECT_TRUE(sharedSegmentsOfAtLeast(windowImage).empty());
}

} // namespace

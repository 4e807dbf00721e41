// Two normal windows of the application over one workspace, as a user keeps
// them: real windows, pages served on 127.0.0.1 and the workspace database
// on disk. Titles pass between them, each keeps its own active tab, and each
// comes back with it when the program is quit and started again.

#include "app/OrvaneApplication.h"
#include "platform/Preferences.h"
#include "repositories/SqliteWorkspaceRepository.h"
#include "services/persistence/PersistenceService.h"
#include "services/window/WindowSceneRegistry.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserStore.h"
#include "stores/PageStateModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

class TwoWindowSessionTest : public EnvironmentTest {
protected:
    void SetUp() override {
        for (const char* path : {"/one", "/two", "/three", "/favorite", "/opened"})
            server.serve(path, std::string("<title>Page ") + (path + 1) + "</title><p>here</p>");
        orvane::testing::markFirstRunDone();
        // A workspace of an earlier run: a favorite, then tabs one (active), two, three.
        BrowserWindowState state;
        BrowserSpace::Fields space;
        space.name = "Home";
        state.spaces.emplace_back(space);
        const Uuid home = state.spaces.front().id;
        double order = 0;
        for (const char* name : {"favorite", "one", "two", "three"}) {
            BrowserTab::Fields tab;
            tab.title = std::string("Page ") + name;
            tab.url = Url::parse(server.url(std::string("/") + name));
            tab.spaceID = home;
            tab.isFavorite = order == 0;
            tab.sortOrder = order++;
            state.tabs.emplace_back(tab);
        }
        state.activeSpaceID = home;
        state.activeTabID = state.tabs[1].id;
        favoriteID = state.tabs[0].id;
        ASSERT_TRUE(SqliteWorkspaceRepository(PersistenceService::makeSharedService()).saveWorkspace(state));
    }
    void TearDown() override {
        if (!app)
            return;
        for (auto* window : app->browserWindows())
            window->close();
        runMainLoopFor(0.05);
        app->shutdownWithoutRun();
    }

    // The application started as a user starts it, then a second window.
    void openTwoWindows(BrowserWindow*& first, BrowserWindow*& second) {
        app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
        ASSERT_TRUE(app->register_application());
        app->activate();
        ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == 1; }, 10));
        first = app->browserWindows().front();
        second = &app->openWindow(false);
        second->present();
    }

    static views::ContentView& contentOf(BrowserWindow& window) {
        return *dynamic_cast<views::ContentView*>(window.get_child());
    }
    static BrowserStore& storeOf(BrowserWindow& window) { return contentOf(window).store(); }
    static std::optional<BrowserTab> tabOf(const BrowserStore& store, const Uuid& id) {
        for (const auto& tab : store.tabs())
            if (tab.id == id)
                return tab;
        return std::nullopt;
    }
    static std::optional<Uuid> tabTitled(const BrowserStore& store, const std::string& title) {
        for (const auto& tab : store.tabs())
            if (tab.title == title)
                return tab.id;
        return std::nullopt;
    }
    std::string storedTitle(const Uuid& id) const {
        if (auto state = app->services().persistence().loadState())
            for (const auto& tab : state->tabs)
                if (tab.id == id)
                    return tab.title;
        return "(none)";
    }
    // Set once the window object is deleted, as a closed window is.
    struct Deletion : sigc::notifiable {
        bool done = false;
    };
    static void watch(BrowserWindow& window, Deletion& deletion) {
        window.add_destroy_notify_callback(
            &deletion, [](sigc::notifiable* n) { static_cast<Deletion*>(n)->done = true; });
    }
    static bool shows(BrowserWindow& window, const Uuid& id) {
        auto active = storeOf(window).activeTab();
        return active && active->id == id &&
               !contentOf(window).windowModel().pageState().isLoading(active->id) &&
               contentOf(window).coordinator().hostedActiveTabID() == id;
    }

    LocalHttpServer server;
    Uuid favoriteID;
    Glib::RefPtr<OrvaneApplication> app;
    // Members: a window may still go after a failed step ends the test body.
    Deletion firstGone, secondGone, closedGone;
};

} // namespace

TEST_F(TwoWindowSessionTest, TitlesPassEachWindowKeepsItsOwnTabAndComesBackWithIt) {
    // No window was recorded by an earlier run: the first opens under a new
    // id, with the workspace's shared selection, and never changes it here.
    BrowserWindow* firstWindow = nullptr;
    BrowserWindow* secondWindow = nullptr;
    ASSERT_NO_FATAL_FAILURE(openTwoWindows(firstWindow, secondWindow));
    BrowserWindow& first = *firstWindow;
    BrowserWindow& second = *secondWindow;
    BrowserStore& one = storeOf(first);
    BrowserStore& two = storeOf(second);
    const Uuid startedOn = *one.activeTabID();
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(first, startedOn) && shows(second, startedOn); }, 30));

    // A page opened in the second window: its title reaches the first, which
    // never showed it, and an edit there does not write the old title back.
    const Uuid opened = two.newTab(*Url::parse(server.url("/opened"))).id;
    ASSERT_TRUE(runMainLoopUntil([&] { return storedTitle(opened) == "Page opened"; }, 30));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return tabOf(one, opened) && tabOf(one, opened)->title == "Page opened"; }, 10));
    one.togglePin(opened);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabOf(two, opened) && tabOf(two, opened)->isPinned; }, 10));
    EXPECT_EQ(storedTitle(opened), "Page opened");
    EXPECT_EQ(tabOf(two, opened)->title, "Page opened");

    // The second window moves to tab two; the first stays where it is.
    const std::optional<Uuid> tabTwo = tabTitled(two, "Page two");
    ASSERT_TRUE(tabTwo);
    two.switchTab(*tabTwo);
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(second, *tabTwo); }, 30));
    runMainLoopFor(0.6); // past the autosave and the other window's apply
    EXPECT_EQ(one.activeTabID(), startedOn);

    // The first window closes the second's active tab: the second takes the
    // tab it would take had it closed it itself, and loads no favorite.
    const auto neighbour = two.replacementTabIDAfterClosing(*tabTwo);
    ASSERT_TRUE(neighbour);
    ASSERT_NE(*neighbour, favoriteID);
    one.closeTab(*tabTwo);
    ASSERT_TRUE(runMainLoopUntil([&] { return !tabOf(two, *tabTwo); }, 10));
    EXPECT_EQ(two.activeTabID(), neighbour);
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(second, *neighbour); }, 30));
    EXPECT_FALSE(contentOf(second).coordinator().existingWebView(favoriteID));
    EXPECT_EQ(server.requestCount("/favorite"), 0);

    // The second window saves a last selection; then the program quits and
    // starts again, and both windows come back from their scenes, each with
    // its own active tab (the first too, though it never chose one).
    const std::optional<Uuid> tabThree = tabTitled(two, "Page three");
    ASSERT_TRUE(tabThree);
    two.switchTab(*tabThree);
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(second, *tabThree); }, 30));
    runMainLoopFor(0.6);
    const std::string firstID = first.sceneStorage()[WindowSceneRegistry::windowAutosaveIDKey];
    const std::optional<Uuid> firstActive = one.activeTabID();
    const std::optional<Uuid> secondActive = two.activeTabID();
    ASSERT_EQ(firstActive, startedOn);
    ASSERT_EQ(secondActive, tabThree);
    watch(first, firstGone);
    watch(second, secondGone);
    app->terminate();
    for (auto* window : app->browserWindows())
        window->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return firstGone.done && secondGone.done; }, 10))
        << "a closed window lives on";
    app->shutdownWithoutRun();

    app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
    ASSERT_TRUE(app->register_application());
    app->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == 2; }, 10));
    BrowserWindow* firstAgain = nullptr;
    BrowserWindow* secondAgain = nullptr;
    for (auto* window : app->browserWindows())
        (window->sceneStorage()[WindowSceneRegistry::windowAutosaveIDKey] == firstID ? firstAgain
                                                                                     : secondAgain) = window;
    ASSERT_TRUE(firstAgain && secondAgain) << "the first window came back under another id";
    EXPECT_EQ(storeOf(*firstAgain).activeTabID(), firstActive);
    EXPECT_EQ(storeOf(*secondAgain).activeTabID(), secondActive);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return shows(*firstAgain, *firstActive) && shows(*secondAgain, *secondActive); }, 30));
    EXPECT_EQ(server.requestCount("/favorite"), 0) << "a page nobody opened was loaded";

    // Closing one of the two: the window goes, with its store and pages, and
    // so does its scene, so the next launch brings back the other alone.
    watch(*secondAgain, closedGone);
    secondAgain->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return closedGone.done; }, 10)) << "the closed window lives on";
    EXPECT_EQ(app->browserWindows().size(), 1u);
    const auto scenes = WindowSceneRegistry(WindowSceneRegistry::standardFile()).scenes();
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes.front()[WindowSceneRegistry::windowAutosaveIDKey], firstID);
}

// The Space a window shows, deleted in the other window: the window goes on to
// a Space that stays and shows its page, not an empty window.
TEST_F(TwoWindowSessionTest, AWindowWhoseSpaceTheOtherDeletesShowsAPageOfTheNextSpace) {
    BrowserWindow* firstWindow = nullptr;
    BrowserWindow* secondWindow = nullptr;
    ASSERT_NO_FATAL_FAILURE(openTwoWindows(firstWindow, secondWindow));
    BrowserWindow& first = *firstWindow;
    BrowserWindow& second = *secondWindow;
    BrowserStore& one = storeOf(first);
    BrowserStore& two = storeOf(second);
    const Uuid home = one.activeSpaceID();
    const Uuid startedOn = *one.activeTabID();
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(first, startedOn) && shows(second, startedOn); }, 30));

    const Uuid trip = two.createSpace({.name = "Trip", .symbolName = "airplane"}).id;
    two.switchSpace(trip);
    const Uuid opened = two.newTab(*Url::parse(server.url("/opened"))).id;
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(second, opened); }, 30));
    ASSERT_TRUE(runMainLoopUntil([&] { return tabOf(one, opened).has_value(); }, 10));

    one.deleteSpace(trip);
    ASSERT_TRUE(runMainLoopUntil([&] { return two.activeSpaceID() != trip; }, 10));
    EXPECT_EQ(two.activeSpaceID(), home);
    ASSERT_TRUE(two.activeTabID()) << "the window shows no page";
    const Uuid shown = *two.activeTabID();
    EXPECT_NE(shown, favoriteID);
    ASSERT_TRUE(tabOf(two, shown));
    EXPECT_EQ(tabOf(two, shown)->spaceID, home);
    EXPECT_TRUE(runMainLoopUntil([&] { return shows(second, shown); }, 30));
    EXPECT_EQ(one.activeTabID(), startedOn);
}

// The tab a window shows, moved to another Space in the other window: the
// window stays in its Space on the tab's neighbour and loads no favorite.
TEST_F(TwoWindowSessionTest, AWindowWhoseTabTheOtherMovesAwayStaysOnItsNeighbour) {
    BrowserWindow* firstWindow = nullptr;
    BrowserWindow* secondWindow = nullptr;
    ASSERT_NO_FATAL_FAILURE(openTwoWindows(firstWindow, secondWindow));
    BrowserStore& one = storeOf(*firstWindow);
    BrowserStore& two = storeOf(*secondWindow);
    const Uuid home = one.activeSpaceID();
    const std::optional<Uuid> tabTwo = tabTitled(two, "Page two");
    ASSERT_TRUE(tabTwo);
    two.switchTab(*tabTwo);
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(*secondWindow, *tabTwo); }, 30));
    const auto neighbour = two.replacementTabIDAfterClosing(*tabTwo);
    ASSERT_TRUE(neighbour);
    ASSERT_NE(*neighbour, favoriteID);

    const Uuid trip = one.createSpace({.name = "Trip", .symbolName = "airplane"}).id;
    one.moveTab(*tabTwo, trip);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return tabOf(two, *tabTwo) && tabOf(two, *tabTwo)->spaceID == trip; }, 10));
    EXPECT_EQ(two.activeSpaceID(), home);
    EXPECT_EQ(two.activeTabID(), neighbour);
    EXPECT_TRUE(runMainLoopUntil([&] { return shows(*secondWindow, *neighbour); }, 30));
    EXPECT_EQ(server.requestCount("/favorite"), 0) << "a page nobody opened was loaded";
}

// Quit from the window the user came back to: at the next launch that window
// is opened last, so it is the one in front, not whichever was opened last before.
TEST_F(TwoWindowSessionTest, TheWindowWorkedInLastComesBackInFront) {
    BrowserWindow* first = nullptr;
    BrowserWindow* second = nullptr;
    ASSERT_NO_FATAL_FAILURE(openTwoWindows(first, second));
    ASSERT_TRUE(runMainLoopUntil([&] { return second->is_active(); }, 10));
    first->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return first->is_active(); }, 10));
    const std::string firstID = first->sceneStorage()[WindowSceneRegistry::windowAutosaveIDKey];
    watch(*first, firstGone);
    watch(*second, secondGone);
    app->terminate();
    for (auto* window : app->browserWindows())
        window->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return firstGone.done && secondGone.done; }, 10));
    app->shutdownWithoutRun();

    app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
    ASSERT_TRUE(app->register_application());
    app->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == 2; }, 10));
    // GTK lists the window opened last first.
    EXPECT_EQ(app->browserWindows().front()->sceneStorage()[WindowSceneRegistry::windowAutosaveIDKey],
              firstID);
}

TEST_F(TwoWindowSessionTest, AClosedWindowsSizeIsNotKeptForever) {
    // Left by windows that closed before.
    Preferences::standard().setObject("Orvane.BrowserWindow.gone", {{"width", 800}, {"height", 600}});
    BrowserWindow* first = nullptr;
    BrowserWindow* second = nullptr;
    ASSERT_NO_FATAL_FAILURE(openTwoWindows(first, second));
    EXPECT_FALSE(Preferences::standard().contains("Orvane.BrowserWindow.gone"));
    first->set_default_size(1000, 700);
    second->set_default_size(900, 650);
    const std::string firstKey = first->autosaveName(), secondKey = second->autosaveName();
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return Preferences::standard().contains(firstKey) && Preferences::standard().contains(secondKey);
        },
        10));

    watch(*second, secondGone);
    second->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return secondGone.done; }, 10));
    EXPECT_FALSE(Preferences::standard().contains(secondKey));

    // The window that stays comes back at its size.
    watch(*first, firstGone);
    app->terminate();
    for (auto* window : app->browserWindows())
        window->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return firstGone.done; }, 10));
    app->shutdownWithoutRun();
    app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
    ASSERT_TRUE(app->register_application());
    app->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == 1; }, 10));
    int width = 0, height = 0;
    app->browserWindows().front()->get_default_size(width, height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 700);
    EXPECT_TRUE(Preferences::standard().contains(firstKey));
}

// Storage failures in the window: a damaged workspace database kept aside, a
// damaged preferences file, a start on a full disk. Each test is its own
// program: the shared service is made once.

#include "platform/Preferences.h"
#include "services/persistence/PersistenceService.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserStore.h"
#include "stores/OnboardingModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/WidgetSearch.h"
#include "views/window/ContentView.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sqlite3.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace orvane;
using namespace orvane::testing;

namespace {

std::string labelTexts(Gtk::Widget& root) {
    std::string text;
    if (auto* label = dynamic_cast<Gtk::Label*>(&root))
        text += label->get_text().raw() + "\n";
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        text += labelTexts(*child);
    return text;
}

class StorageNoticeWindowTest : public EnvironmentTest {
protected:
    // The shown notice card's text, once it is on screen.
    std::string shownNotices(views::ContentView& content) {
        Gtk::Widget* notice = nullptr;
        runMainLoopUntil(
            [&] {
                notice = findNamed(content, "storage-notice");
                return notice && notice->get_mapped() && notice->get_width() > 0;
            },
            10);
        return notice && notice->get_mapped() ? labelTexts(*notice) : "";
    }

    // A workspace an earlier run saved into the test store of this id.
    std::filesystem::path seedTestStore(const std::string& id) {
        env.setVariable("ORVANE_UI_TESTING", "1");
        env.setVariable("ORVANE_UI_TESTING_STORE_ID", id);
        env.setVariable("ORVANE_UI_TESTING_PRESERVES_STORE", "1");
        env.setVariable("ORVANE_UI_TESTING_FIXTURE", "persisted-workspace");
        const auto folder = env.tmp() / "OrvaneUITests" / id;
        std::filesystem::create_directories(folder);
        return folder;
    }
    void opensWithWhatADamagedWorkspaceStillHolds(bool headerSpoilt);

    static BrowserWindowState homeWorkspace() {
        BrowserWindowState state;
        BrowserSpace::Fields space;
        space.name = "Home";
        state.spaces.emplace_back(space);
        state.activeSpaceID = state.spaces[0].id;
        return state;
    }
};

TEST_F(StorageNoticeWindowTest, ADamagedWorkspaceIsKeptAsideAndTheWindowSaysWhere) {
    skipFirstRun(env);
    env.setVariable("ORVANE_UI_TESTING_STORE_ID", "damaged");
    env.setVariable("ORVANE_UI_TESTING_PRESERVES_STORE", "1");
    const auto folder = env.tmp() / "OrvaneUITests" / "damaged";
    writeFile(folder / "Orvane-Session.sqlite", std::string(8192, 'x'));

    ContentWindow browser;
    views::ContentView* content = &browser.content();

    Gtk::Widget* notice = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            notice = findNamed(*content, "storage-notice");
            return notice && notice->get_mapped() && notice->get_width() > 0;
        },
        10));
    const auto failures = testServices().persistence().storeFailures();
    ASSERT_EQ(failures.size(), 1u);
    ASSERT_TRUE(failures[0].movedAsideTo);
    EXPECT_TRUE(std::filesystem::exists(*failures[0].movedAsideTo));
    const std::string shown = labelTexts(*notice);
    EXPECT_NE(shown.find(failures[0].movedAsideTo->string()), std::string::npos) << shown;
    EXPECT_NE(shown.find("damaged"), std::string::npos) << shown;

    // The window works on the fresh store; dismissing hides the card.
    auto* dismiss = dynamic_cast<Gtk::Button*>(findNamed(*notice, "storage-notice-dismiss"));
    ASSERT_TRUE(dismiss);
    g_signal_emit_by_name(dismiss->gobj(), "clicked");
    EXPECT_TRUE(runMainLoopUntil([&] { return !notice->get_visible(); }, 5));
    EXPECT_TRUE(content->store().storageNotices().empty());

    browser.destroy();
    runMainLoopFor(0.2);
}

// A workspace file with one bad page (its change log's) or its first bytes
// written over: the file is kept aside, and the window opens on what it still
// holds, not on a first run.
void StorageNoticeWindowTest::opensWithWhatADamagedWorkspaceStillHolds(bool headerSpoilt) {
    skipFirstRun(env);
    const auto folder = seedTestStore("damaged-page");
    BrowserWindowState saved = homeWorkspace();
    for (const char* title : {"Kept one", "Kept two"}) {
        BrowserTab::Fields tab;
        tab.spaceID = saved.activeSpaceID;
        tab.title = title;
        tab.url = Url::parse("about:blank");
        tab.sortOrder = static_cast<double>(saved.tabs.size());
        saved.tabs.emplace_back(std::move(tab));
    }
    saved.activeTabID = saved.tabs[1].id;
    std::thread([&] {
        PersistenceService earlier(folder / "Orvane.sqlite", PersistenceSyncConfiguration::localOnly());
        EXPECT_TRUE(earlier.saveState(saved));
    }).join();
    const auto file = folder / "Orvane-Session.sqlite";
    std::string bytes = readFile(file);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'ChangeLog'", -1, &select,
                           nullptr);
        ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
        const auto page = sqlite3_column_int64(select, 0);
        sqlite3_finalize(select);
        sqlite3_close(db);
        ASSERT_GE(bytes.size(), static_cast<std::size_t>(page * 4096));
        if (headerSpoilt)
            std::fill(bytes.begin(), bytes.begin() + 100, '\xA5');
        else
            std::fill(bytes.begin() + (page - 1) * 4096, bytes.begin() + page * 4096, '\xA5');
    }
    writeFile(file, bytes);

    ContentWindow browser;
    views::ContentView& content = browser.content();
    const std::string shown = shownNotices(content);
    const auto failures = testServices().persistence().storeFailures();
    ASSERT_EQ(failures.size(), 1u);
    ASSERT_TRUE(failures[0].movedAsideTo);
    EXPECT_EQ(readFile(*failures[0].movedAsideTo), bytes);
    EXPECT_NE(shown.find(failures[0].movedAsideTo->string()), std::string::npos) << shown;
    EXPECT_NE(shown.find("carried"), std::string::npos) << shown;

    BrowserStore& store = content.store();
    EXPECT_FALSE(content.windowModel().onboarding().initialOnboardingStep());
    ASSERT_EQ(store.spaces().size(), 1u);
    EXPECT_EQ(store.spaces().front().name, "Home");
    std::vector<std::string> titles;
    for (const auto& tab : store.tabs())
        titles.push_back(tab.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Kept one", "Kept two"}));
    EXPECT_EQ(store.activeTabID(), saved.tabs[1].id);
    EXPECT_TRUE(findNamed(content, "sidebar")->get_mapped());
    browser.destroy();
    runMainLoopFor(0.2);
}

TEST_F(StorageNoticeWindowTest, AWorkspaceWithADamagedPageOpensWithWhatItStillHolds) {
    opensWithWhatADamagedWorkspaceStillHolds(false);
}

TEST_F(StorageNoticeWindowTest, AWorkspaceWithItsFirstBytesWrittenOverOpensWithWhatItStillHolds) {
    opensWithWhatADamagedWorkspaceStillHolds(true);
}

// A settings file that cannot be read: the window says so, and the workspace
// of the earlier run opens as it was, not at the first run's account card.
TEST_F(StorageNoticeWindowTest, ADamagedPreferencesFileIsToldAndTheWorkspaceOpensAsItWas) {
    const auto folder = seedTestStore("preferences");
    ASSERT_TRUE(PersistenceService(folder / "Orvane.sqlite", PersistenceSyncConfiguration::localOnly())
                    .saveState(homeWorkspace()));
    writeFile(Preferences::standard().file(), "{\"Orvane.HasCompletedAccountChoice\": tr");
    Preferences::resetStandard();

    ContentWindow browser;
    views::ContentView& content = browser.content();
    const std::string shown = shownNotices(content);
    const auto& problem = Preferences::standard().loadProblem();
    ASSERT_TRUE(problem && problem->keptAs);
    EXPECT_NE(shown.find("Preferences"), std::string::npos) << shown;
    EXPECT_NE(shown.find(problem->keptAs->string()), std::string::npos) << shown;
    EXPECT_FALSE(content.windowModel().onboarding().initialOnboardingStep());
    EXPECT_EQ(content.store().spaces().front().name, "Home");
    EXPECT_TRUE(findNamed(content, "sidebar")->get_mapped());
    browser.destroy();
    runMainLoopFor(0.2);
}

// A disk of its own, small enough to fill: a tmpfs, which only root may mount.
class FullDiskWindowTest : public StorageNoticeWindowTest {
protected:
    void TearDown() override {
        if (!mounted_.empty())
            ::umount2(mounted_.c_str(), MNT_DETACH);
    }
    bool mountSmallDisk(const std::filesystem::path& folder) {
        if (::geteuid() != 0 || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=2m") != 0)
            return false;
        mounted_ = folder;
        return true;
    }
    // Writes a file until the disk is full.
    void fill(const std::filesystem::path& file) {
        std::ofstream out(file, std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }

private:
    std::filesystem::path mounted_;
};

// Started on a full disk, the window shows the workspace read-only and says
// that visits are not saved; once there is room again, the next changes and
// visits are written, the kept ones too, and the notices go.
TEST_F(FullDiskWindowTest, AStartOnAFullDiskIsWrittenOnceThereIsRoomAgain) {
    LocalHttpServer server;
    server.serve("/full", "<title>While full</title><p>full</p>");
    server.serve("/room", "<title>With room</title><p>room</p>");
    skipFirstRun(env);
    const auto folder = seedTestStore("full");
    if (!mountSmallDisk(folder))
        GTEST_SKIP() << "a full disk here is a small tmpfs, which only root can mount";
    // Saved by an earlier run on a thread of its own, whose connections close
    // with it: the files it leaves are the databases alone, as after a quit.
    std::thread([&] {
        PersistenceService earlier(folder / "Orvane.sqlite", PersistenceSyncConfiguration::localOnly());
        EXPECT_TRUE(earlier.saveState(homeWorkspace()));
    }).join();
    const auto filler = folder / "filler";
    fill(filler);

    ContentWindow browser;
    views::ContentView& content = browser.content();
    BrowserStore& store = content.store();
    EXPECT_EQ(store.spaces().front().name, "Home");
    std::string shown = shownNotices(content);
    EXPECT_NE(shown.find("read-only"), std::string::npos) << shown;

    const Uuid whileFull = store.newTab(*Url::parse(server.url("/full"))).id;
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(content, whileFull); }, 30));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const auto& notices = store.storageNotices();
            return std::any_of(notices.begin(), notices.end(), [](const std::string& n) {
                return n.find("History visits could not be saved") != std::string::npos;
            });
        },
        10));
    EXPECT_TRUE(runMainLoopUntil([&] { return store.sessionSaveFailure().has_value(); }, 10));

    std::filesystem::remove(filler);
    runMainLoopFor(1.1); // a store is tried for writing again at most once a second
    const Uuid withRoom = store.newTab(*Url::parse(server.url("/room"))).id;
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(content, withRoom); }, 30));
    EXPECT_TRUE(runMainLoopUntil([&] { return store.storageNotices().empty(); }, 15))
        << store.storageNotices().front();
    EXPECT_FALSE(store.sessionSaveFailure());
    auto visited = [] {
        std::vector<std::string> titles;
        for (const auto& visit : testServices().persistence().history("", std::nullopt, 10, 0))
            titles.push_back(visit.title());
        return titles;
    };
    auto wasVisited = [&](const char* title) {
        const auto titles = visited();
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    };
    EXPECT_TRUE(runMainLoopUntil([&] { return wasVisited("While full") && wasVisited("With room"); }, 10));
    const auto saved = testServices().persistence().loadState();
    ASSERT_TRUE(saved);
    for (const Uuid& id : {whileFull, withRoom})
        EXPECT_TRUE(std::any_of(saved->tabs.begin(), saved->tabs.end(),
                                [&](const BrowserTab& tab) { return tab.id == id; }));
    browser.destroy();
    runMainLoopFor(0.2);
}

} // namespace

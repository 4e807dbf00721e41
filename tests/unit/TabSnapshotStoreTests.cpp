/*
 * Checks the pictures kept on disk for tabs: when a picture is accepted, what file it becomes, how
 * it is read back and which files a prune leaves. TabSnapshotStore answers persist at once and
 * does the file work later on the utility worker, so the tests call finishFileWork before they
 * look at the folder. Loading answers through a callback, which the load helper waits for on the
 * main loop. What a prune keeps depends on the ids passed in and on the windows registered at that
 * moment.
 */
#include "platform/DetachedTask.h"
#include "services/pages/TabSnapshotStore.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>

using namespace orvane;
using orvane::testing::EnvironmentTest;
using orvane::testing::runMainLoopUntil;
namespace fs = std::filesystem;

namespace {

// A new pixbuf's pixels are uninitialised, hence the fill; the last byte of the colour is the
// alpha. The shared pointer takes over the single reference and releases it with g_object_unref.
std::shared_ptr<GdkPixbuf> picture(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3366CCFF);
    return {pixbuf, g_object_unref};
}

// The error_code forms do not throw, so a folder that does not exist gives an empty set.
// Subfolders are listed by name but not entered.
std::set<std::string> entries(const fs::path& directory) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        names.insert(it->path().filename().string());
    return names;
}

// Writes and prunes run one after another on the utility worker; this waits
// until those started so far are done.
void finishFileWork() {
    bool done = false;
    // An empty job is queued behind the earlier ones, so its completion shows that they are done.
    DetachedTask::run(
        TaskPriority::utility, [] {}, [&] { done = true; });
    // A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
}

// An empty image is the answer when there is no picture to load.
TabSnapshotStore::Image load(const TabSnapshotStore& store, const Uuid& id) {
    bool done = false;
    TabSnapshotStore::Image result;
    store.loadSnapshot(id, [&](TabSnapshotStore::Image image) {
        result = std::move(image);
        done = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
    return result;
}

class TabSnapshotStoreTest : public EnvironmentTest {
protected:
    fs::path folder() const { return env.dataHome() / "Orvane" / "TabSnapshots"; }
};

} // namespace

TEST_F(TabSnapshotStoreTest, WritesOncePerPageAndReadsBack) {
    TabSnapshotStore store(TabSnapshotStore::defaultDirectory());
    auto tab = *Uuid::parse("00000000-0000-0000-0000-00000000000a");
    auto page = Url::parse("https://example.com/a");
    auto image = picture(32, 16);

    // True means the picture was accepted, not that it is on disk yet. The file name is the tab's
    // id in upper case, although the id was parsed from lower case.
    EXPECT_TRUE(store.persist(image.get(), tab, page));
    fs::path file = folder() / "00000000-0000-0000-0000-00000000000A.jpg";
    finishFileWork();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(orvane::testing::readFile(file).substr(0, 2), "\xFF\xD8"); // JPEG

    // The last page is remembered per tab: the same page again is refused and another one
    // accepted. Having no address counts as a page of its own, accepted once and then refused.
    EXPECT_FALSE(store.persist(image.get(), tab, page));
    EXPECT_TRUE(store.persist(image.get(), tab, Url::parse("https://example.com/b")));
    EXPECT_TRUE(store.persist(image.get(), tab, std::nullopt));
    EXPECT_FALSE(store.persist(image.get(), tab, std::nullopt));

    // A picture that cannot be encoded is not retried for the same page.
    auto other = Uuid::random();
    EXPECT_FALSE(store.persist(nullptr, other, page));
    EXPECT_FALSE(store.persist(image.get(), other, page));

    auto loaded = load(store, tab);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(gdk_pixbuf_get_width(loaded.get()), 32);
    EXPECT_EQ(gdk_pixbuf_get_height(loaded.get()), 16);
    EXPECT_FALSE(load(store, other));
    finishFileWork();
    // One file for three accepted pictures: later ones replace the earlier, and nothing is left
    // over from the tab that failed.
    EXPECT_EQ(entries(folder()), std::set<std::string>{file.filename().string()});
}

TEST_F(TabSnapshotStoreTest, PruneKeepsEveryOpenWindowsTabs) {
    TabSnapshotStore store(TabSnapshotStore::defaultDirectory());
    Uuid mine = Uuid::random(), theirs = Uuid::random(), closed = Uuid::random();
    auto image = picture(8, 8);
    for (const auto& id : {mine, theirs, closed})
        store.persist(image.get(), id, std::nullopt);
    finishFileWork();
    ASSERT_EQ(entries(folder()).size(), 3u);
    orvane::testing::writeFile(folder() / "notes.txt", "stray");
    fs::create_directories(folder() / "stray-folder" / "inner");

    {
        // The registration lasts as long as otherWindow, so the block's end stands for closing
        // that window. Until then a prune keeps the ids passed in together with those the callback
        // returns: mine and theirs stay, while closed, the text file and the nested folder go.
        auto otherWindow = store.registerWindow([&] { return std::vector<Uuid>{theirs}; });
        store.prune({mine});
        std::set<std::string> expected{TabSnapshotStore::fileName(mine), TabSnapshotStore::fileName(theirs)};
        finishFileWork();
        EXPECT_EQ(entries(folder()), expected);
    }
    // The other window closed: its pictures go with the next prune.
    store.prune({});
    finishFileWork();
    EXPECT_TRUE(entries(folder()).empty());
}

TEST_F(TabSnapshotStoreTest, TestModeTouchesNoFiles) {
    // The value "true" does not switch test mode on; "1" below does, and then there is no default
    // directory.
    env.setVariable("ORVANE_UI_TESTING", "true");
    EXPECT_EQ(TabSnapshotStore::defaultDirectory(), folder());

    env.setVariable("ORVANE_UI_TESTING", "1");
    EXPECT_FALSE(TabSnapshotStore::defaultDirectory());
    TabSnapshotStore store(TabSnapshotStore::defaultDirectory());
    auto tab = Uuid::random();
    // The file lies exactly where a store with a directory would look, so a load, write or prune
    // that ignored test mode would be noticed.
    orvane::testing::writeFile(folder() / TabSnapshotStore::fileName(tab), "not touched");
    EXPECT_FALSE(store.persist(picture(4, 4).get(), tab, std::nullopt));
    store.prune({});
    finishFileWork();
    EXPECT_FALSE(load(store, tab));
    EXPECT_EQ(orvane::testing::readFile(folder() / TabSnapshotStore::fileName(tab)), "not touched");
}

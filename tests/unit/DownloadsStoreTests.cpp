/*
 * Drives a DownloadsStore with fake downloads and checks the order, phases and signals of its
 * entries. A test changes a fake's fraction, which emits the fake's signal; the store picks that
 * up on a later main loop turn, so progress is checked after drainMainLoop(). Entries are
 * addressed by index with the newest at 0, so each begin or recorded save shifts the earlier ones
 * down by one.
 */
#include "platform/DetachedTask.h"
#include "stores/DownloadsStore.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orvane;
using Phase = DownloadsStore::Item::Phase;

namespace {

// Stands in for a real transfer: the test sets its progress by hand and reads back how many times
// the store asked it to cancel.
class FakeDownload : public DownloadsStore::Download {
public:
    std::optional<double> fractionCompleted() const override { return fraction; }
    sigc::signal<void()>& signalProgressChanged() override { return progressChanged; }
    void cancel() override { ++cancelCount; }

    // The value is stored before the signal goes out, because the signal carries no value and a
    // listener has to ask fractionCompleted() for it.
    void progress(std::optional<double> value) {
        fraction = value;
        progressChanged.emit();
    }

    // Empty means the total size is unknown, which is how a fake starts.
    std::optional<double> fraction;
    sigc::signal<void()> progressChanged;
    int cancelCount = 0;
};

Url fileURL(const char* name) {
    return Url::fileURL(std::string("/tmp/Downloads/") + name);
}

// Progress reports land on a later turn of the main loop; this runs every
// turn queued so far.
void drainMainLoop() {
    bool reached = false;
    // The flag is set by a task queued behind those already waiting, so once it is true they have
    // run too.
    DetachedTask::postToMainLoop([&] { reached = true; });
    ASSERT_TRUE(orvane::testing::runMainLoopUntil([&] { return reached; }, 5.0));
}

} // namespace

TEST(DownloadsStoreTest, FollowsProgressNewestFirst) {
    DownloadsStore store;
    int changes = 0;
    store.signalChanged().connect([&] { ++changes; });
    auto first = std::make_shared<FakeDownload>();
    auto second = std::make_shared<FakeDownload>();
    second->fraction = 0.1;
    store.begin(first, fileURL("first.zip"));
    store.begin(second, fileURL("second.pdf"));
    ASSERT_EQ(store.items().size(), 2u);
    EXPECT_EQ(store.items()[0].filename, "second.pdf");
    EXPECT_EQ(store.items()[1].filename, "first.zip");
    EXPECT_EQ(store.items()[1].destination, fileURL("first.zip"));
    EXPECT_GT(changes, 0);

    drainMainLoop();
    EXPECT_EQ(store.items()[0].phase, Phase::active(0.1)); // the first report comes at once
    EXPECT_EQ(store.items()[1].phase, Phase::active());    // size unknown
    // An unknown size counts as 0 in the average: (0 + 0.1) / 2 = 0.05.
    EXPECT_DOUBLE_EQ(*store.activeProgress(), 0.05);

    first->progress(0.2);
    second->progress(0.6);
    store.recordCompletedSave(fileURL("page.html"));
    drainMainLoop();
    // The average is (0.2 + 0.6) / 2 = 0.4. The completed save takes no part in it, or the result
    // would differ.
    EXPECT_DOUBLE_EQ(*store.activeProgress(), 0.4);
    EXPECT_TRUE(store.hasClearableItems());

    store.finish(second);
    second->progress(0.9); // late: the entry stays completed
    store.finish(second);
    drainMainLoop();
    // The saved page now sits at index 0, so second has moved to 1 and first to 2.
    EXPECT_EQ(store.items()[1].phase, Phase::completed());
    // Only first is still active, so its 0.2 is the whole average.
    EXPECT_DOUBLE_EQ(*store.activeProgress(), 0.2);

    store.fail(first, "Disk full");
    drainMainLoop();
    EXPECT_EQ(store.items()[2].phase, Phase::failed("Disk full"));
    EXPECT_FALSE(store.activeProgress()); // settled entries do not count as 0
    EXPECT_TRUE(store.hasClearableItems());
}

TEST(DownloadsStoreTest, CancelSettlesOnceAndClearingKeepsActiveEntries) {
    DownloadsStore store;
    auto cancelled = std::make_shared<FakeDownload>();
    auto running = std::make_shared<FakeDownload>();
    auto other = std::make_shared<FakeDownload>();
    store.begin(cancelled, fileURL("cancelled.iso"));
    store.recordFailedSave("report.pdf", "Permission denied");
    store.begin(running, fileURL("running.iso"));
    store.recordCompletedSave(fileURL("saved.html"));
    store.begin(other, fileURL("other.iso"));
    // Top to bottom: other, saved, running, report, cancelled.
    EXPECT_FALSE(store.items()[3].destination);
    // A failed save is recorded by name alone, so its entry has no destination.
    EXPECT_EQ(store.items()[3].phase, Phase::failed("Permission denied"));

    Uuid cancelledID = store.items()[4].id;
    store.cancelItem(cancelledID);
    // The repeated cancel and the unknown ID must both pass without effect, which the count of 1
    // confirms.
    store.cancelItem(cancelledID);
    store.cancelItem(Uuid::random());
    EXPECT_EQ(cancelled->cancelCount, 1);
    // Neither this failure nor the late progress may replace the cancelled phase, since an entry
    // settles once.
    store.fail(cancelled, "Cancelled"); // the engine's report of the cancelled download
    cancelled->progress(0.5);
    drainMainLoop();
    EXPECT_EQ(store.items()[4].phase, Phase::cancelled());

    store.clearSettledItems();
    ASSERT_EQ(store.items().size(), 2u);
    EXPECT_EQ(store.items()[0].filename, "other.iso");
    EXPECT_EQ(store.items()[1].filename, "running.iso");
    EXPECT_FALSE(store.hasClearableItems());
}

// A running download's progress names its entry alone: the views move that
// entry's bar and the button's ring; the list's own signal stays for entries
// that come, settle or go.
TEST(DownloadsStoreTest, ProgressNamesItsEntryAlone) {
    DownloadsStore store;
    auto download = std::make_shared<FakeDownload>();
    store.begin(download, fileURL("a.zip"));
    // Lets the first report from begin() pass before the listeners are connected, so that it is
    // not counted below.
    drainMainLoop();
    int changes = 0;
    std::vector<Uuid> progressed;
    auto changed = store.signalChanged().connect([&] { ++changes; });
    auto moved = store.signalItemProgressed().connect([&](const Uuid& id) { progressed.push_back(id); });
    download->progress(0.5);
    drainMainLoop();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(progressed, std::vector<Uuid>{store.items()[0].id});
    EXPECT_EQ(store.items()[0].phase, DownloadsStore::Item::Phase::active(0.5));
    store.finish(download);
    // Checked without draining the loop: finish() emits the list's signal before it returns.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(progressed.size(), 1u);
    // Both listeners write to locals that are destroyed before the store, which was declared
    // first, so they are cut off here.
    changed.disconnect();
    moved.disconnect();
}

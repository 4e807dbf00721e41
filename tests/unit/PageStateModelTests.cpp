// The live state of a window's pages: load failures, the offline recovery
// watch, media marks, and one record per open tab.

#include "stores/NetworkPathMonitor.h"
#include "stores/PageStateModel.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"
#include "support/TestUrl.h"

#include <gio/gio.h>
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace orvane;
using namespace orvane::testing;
using Strings = std::vector<std::string>;

namespace {

// "a" (active), "pinned" and "fav" in one Space.
WorkspaceBuilder workspace() {
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "a", {.url = "https://a.example/start"});
    w.tab("S", "pinned", {.pinned = true, .url = "https://pinned.example/"});
    w.tab("S", "fav", {.favorite = true, .url = "https://fav.example/home"});
    w.activate("S", "a");
    return w;
}

class PageStateModelTest : public EnvironmentTest {};

LoadError offlineError() {
    return {LoadError::ioDomain, G_IO_ERROR_NETWORK_UNREACHABLE, "offline"};
}
LoadError resolverError() {
    return {LoadError::resolverDomain, G_RESOLVER_ERROR_NOT_FOUND, "no host"};
}
LoadError cancelledError() {
    return {LoadError::webKitNetworkDomain, LoadError::webKitNetworkCancelled, "stop"};
}

TEST_F(PageStateModelTest, TheRecordsKeepOneFailurePerKnownTab) {
    auto w = workspace();
    StoreHarness h(w.state);
    PageStateModel& pages = h.window->pageState();
    const Uuid a = w.tabID("a");

    pages.reportLoadFailure(Uuid::random(), offlineError(), std::nullopt);
    EXPECT_TRUE(pages.pages().empty());
    EXPECT_EQ(h.network->started, 0);

    pages.reportLoadFailure(a, resolverError(), url("https://nowhere.example/"));
    ASSERT_EQ(pages.loadFailure(a)->kind, TabLoadFailure::Kind::dnsFailure);
    pages.reportLoadFailure(a, cancelledError(), std::nullopt); // nothing to show: the failure stays
    EXPECT_EQ(pages.loadFailure(a)->kind, TabLoadFailure::Kind::dnsFailure);

    pages.reportWebContentTermination(a);
    EXPECT_EQ(pages.loadFailure(a)->kind, TabLoadFailure::Kind::processTerminated);
    EXPECT_EQ(pages.loadFailure(a)->failedURL, h.tabNamed("a").url);

    // Retrying: a crashed page reloads, others load their failed or stored address; the page stays.
    h.engine->clearCalls();
    pages.retryLoadFailure(a);
    pages.reportLoadFailure(a, offlineError(), std::nullopt);
    pages.retryLoadFailure(a);
    pages.reportLoadFailure(a, resolverError(), url("https://failed.example/"));
    pages.retryLoadFailure(a);
    Strings calls;
    for (const auto& call : h.engine->calls)
        calls.push_back(call.name + " " + call.url);
    EXPECT_EQ(calls, (Strings{"reload ", "load https://a.example/start", "load https://failed.example/"}));
    EXPECT_TRUE(pages.loadFailure(a).has_value());

    int published = 0;
    auto counting = pages.pages.signalItemsChanged().connect([&](const ItemChanges&) { ++published; });
    pages.clearLoadFailure(w.tabID("pinned"));
    EXPECT_EQ(published, 0);
    pages.clearLoadFailure(a);
    EXPECT_EQ(published, 1);
    counting.disconnect();
}

TEST_F(PageStateModelTest, OfflinePagesLoadAgainWhenTheNetworkReturns) {
    auto w = workspace();
    StoreHarness h(w.state);
    PageStateModel& pages = h.window->pageState();
    const Uuid a = w.tabID("a");
    const Uuid pinned = w.tabID("pinned");
    auto retried = [&] {
        Strings ids;
        for (const auto& call : h.engine->callsNamed("load"))
            ids.push_back(h.titleOf(call.id));
        h.engine->clearCalls();
        return ids;
    };

    pages.reportLoadFailure(a, offlineError(), std::nullopt);
    pages.reportLoadFailure(pinned, offlineError(), std::nullopt);
    pages.reportLoadFailure(w.tabID("fav"), resolverError(), url("https://fav.example/home"));
    EXPECT_EQ(h.network->started, 1); // one monitor for every offline page
    EXPECT_TRUE(pages.isOfflineRecoveryMonitorRunning());

    // Up from the start: nothing; down then up: every offline page once; up again: nothing.
    h.network->report(true);
    EXPECT_TRUE(retried().empty());
    h.network->report(false);
    h.network->report(true);
    Strings first = retried();
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (Strings{"a", "pinned"}));
    h.network->report(true);
    EXPECT_TRUE(retried().empty());

    pages.clearLoadFailure(a);
    EXPECT_TRUE(pages.isOfflineRecoveryMonitorRunning());
    pages.clearLoadFailure(pinned);
    EXPECT_FALSE(pages.isOfflineRecoveryMonitorRunning());
    EXPECT_EQ(h.network->cancelled, 1);
    h.network->report(false); // a report on its way after the stop is ignored
    h.network->report(true);
    EXPECT_TRUE(retried().empty());
}

// Without a network the engine reports a failed name lookup; the monitor's
// answer makes it the offline page that loads again by itself.
TEST_F(PageStateModelTest, ALookupThatFailsWithoutANetworkIsOffline) {
    auto w = workspace();
    StoreHarness h(w.state);
    PageStateModel& pages = h.window->pageState();
    const Uuid a = w.tabID("a");
    h.network->available = false;
    pages.reportLoadFailure(a, resolverError(), url("https://a.example/start"));
    ASSERT_EQ(pages.loadFailure(a)->kind, TabLoadFailure::Kind::offline);
    EXPECT_TRUE(pages.isOfflineRecoveryMonitorRunning());

    h.engine->clearCalls();
    h.network->report(false);
    h.network->available = true;
    h.network->report(true);
    ASSERT_EQ(h.engine->callsNamed("load").size(), 1u);
    EXPECT_EQ(h.engine->callsNamed("load")[0].url, "https://a.example/start");

    // With the network up the same error is a server that was not found.
    pages.reportLoadFailure(a, resolverError(), url("https://a.example/start"));
    EXPECT_EQ(pages.loadFailure(a)->kind, TabLoadFailure::Kind::dnsFailure);
    EXPECT_FALSE(pages.isOfflineRecoveryMonitorRunning());
}

// The system's monitor reports the current state soon after it starts, and
// nothing once cancelled.
TEST_F(PageStateModelTest, TheSystemMonitorReportsOnTheMainLoop) {
    Gio::init();
    auto monitor = NetworkPathMonitor::makeSystemMonitor();
    int reports = 0;
    monitor->start([&](bool) { ++reports; });
    EXPECT_TRUE(runMainLoopUntil([&] { return reports > 0; }, 5.0));
    monitor->cancel();
    const int seen = reports;
    runMainLoopFor(0.05);
    EXPECT_EQ(reports, seen);

    // The system's monitor outlives each of ours: asking and watching again works.
    monitor.reset();
    auto again = NetworkPathMonitor::makeSystemMonitor();
    const bool satisfied = again->isSatisfied();
    EXPECT_EQ(again->isSatisfied(), satisfied);
    std::optional<bool> reported;
    again->start([&](bool isSatisfied) { reported = isSatisfied; });
    ASSERT_TRUE(runMainLoopUntil([&] { return reported.has_value(); }, 5.0));
    EXPECT_EQ(*reported, satisfied);
}

// A record is made by its tab's first report and goes with the tab: the list
// tells each, item by item.
TEST_F(PageStateModelTest, ARecordComesWithItsPagesReportAndGoesWithItsTab) {
    auto w = workspace();
    StoreHarness h(w.state);
    PageStateModel& pages = h.window->pageState();
    const Uuid a = w.tabID("a"), pinned = w.tabID("pinned");
    std::vector<ItemChanges> told;
    auto watching = pages.pages.signalItemsChanged().connect([&](const ItemChanges& c) {
        told.push_back(c);
        // A listener finds the records as they are now.
        for (const auto& change : c)
            EXPECT_EQ(pages.page(change.id) != nullptr, change.kind != ItemChange::Kind::removed);
    });

    pages.clearLoadFailure(a); // nothing to clear: no record is made
    EXPECT_EQ(pages.page(a), nullptr);
    pages.reportLoadFailure(a, resolverError(), url("https://nowhere.example/"));
    pages.reportLoadFailure(pinned, offlineError(), std::nullopt);
    ASSERT_NE(pages.page(a), nullptr);
    pages.clearLoadFailure(a); // the record stays, emptied
    EXPECT_FALSE(pages.loadFailure(a).has_value());
    EXPECT_EQ(told,
              (std::vector<ItemChanges>{{{ItemChange::Kind::inserted, a, 0}},
                                        {{ItemChange::Kind::inserted, pinned, 0}},
                                        {{ItemChange::Kind::changed, a, fieldBit(PageField::loadFailure)}}}));

    told.clear();
    h.store->closeTab(pinned);
    EXPECT_EQ(pages.page(pinned), nullptr);
    EXPECT_FALSE(pages.isOfflineRecoveryMonitorRunning()) << "the only offline page went with its tab";
    EXPECT_EQ(told, (std::vector<ItemChanges>{{{ItemChange::Kind::removed, pinned, 0}}}));
    told.clear();
    h.store->closeTab(w.tabID("fav")); // a tab without a record changes nothing here
    EXPECT_TRUE(told.empty());
    ASSERT_NE(pages.page(a), nullptr);
}

// A page's media reports reach its record only as marks: a playing page's
// report each second tells nothing until it stops or is muted.
TEST_F(PageStateModelTest, MediaReportsTellOnlyAChangeOfTheirMarks) {
    auto w = workspace();
    StoreHarness h(w.state);
    PageStateModel& pages = h.window->pageState();
    const Uuid a = w.tabID("a"), pinned = w.tabID("pinned");
    auto playingAt = [](double time, bool muted = false) {
        return TabMediaState{.hasMedia = true,
                             .isPlaying = true,
                             .isMuted = muted,
                             .currentTime = time,
                             .duration = 60,
                             .pageVideoFrame = Rect{0, 0, 640, 360}};
    };
    std::vector<ItemChanges> told;
    auto watching =
        pages.pages.signalItemsChanged().connect([&](const ItemChanges& c) { told.push_back(c); });
    const ItemChanges changedA{{ItemChange::Kind::changed, a, fieldBit(PageField::media)}};

    pages.reportMedia(a, TabMediaState{}); // a silent page makes no record
    EXPECT_EQ(pages.page(a), nullptr);
    pages.reportMedia(a, playingAt(1));
    for (double time : {2.0, 3.0, 4.0})
        pages.reportMedia(a, playingAt(time));
    EXPECT_EQ(pages.media(a), (TabMediaMarks{true, true, false}));
    pages.reportMedia(a, playingAt(5, true));
    EXPECT_EQ(pages.media(a), (TabMediaMarks{true, true, true}));
    pages.reportMedia(a, TabMediaState{.isPlaying = true, .isMuted = true}); // no media: no marks
    EXPECT_EQ(pages.media(a), TabMediaMarks{});
    EXPECT_EQ(told, (std::vector<ItemChanges>{{{ItemChange::Kind::inserted, a, 0}}, changedA, changedA}));

    // An unloaded page's marks go; a closed tab's late report is dropped.
    pages.reportMedia(pinned, playingAt(1));
    h.store->unloadWebView(pinned);
    EXPECT_EQ(pages.media(pinned), TabMediaMarks{});
    h.store->closeTab(pinned);
    pages.reportMedia(pinned, playingAt(2));
    EXPECT_EQ(pages.page(pinned), nullptr);
}

// The engine decides whether a page can show as an article; the page state
// only asks it, and tells a tab's reader mode only when it changes.
TEST_F(PageStateModelTest, ReaderToggleAsksTheEngine) {
    auto w = workspace();
    StoreHarness h(w.state);
    PageStateModel& pages = h.window->pageState();
    const Uuid a = w.tabID("a");
    h.engine->clearCalls();
    int writes = 0;
    auto counting = pages.pages.signalItemsChanged().connect([&](const ItemChanges& changes) {
        if (touchesAny(changes, fieldBit(PageField::readerAvailable)))
            ++writes;
    });

    EXPECT_FALSE(pages.canToggleReaderForActiveTab());
    pages.toggleReaderForActiveTab();
    pages.setReaderAvailable(true, a);
    pages.setReaderAvailable(true, a);
    pages.setReaderAvailable(false, Uuid::random());
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(pages.canToggleReaderForActiveTab());
    pages.setReaderActive(true, a);
    pages.setReaderAvailable(false, a);
    EXPECT_TRUE(pages.canToggleReaderForActiveTab() && pages.isReaderActiveForActiveTab());
    pages.toggleReaderForActiveTab();
    EXPECT_EQ(h.engine->callsNamed("showReader").size(), 1u); // the first toggle's
    const auto hides = h.engine->callsNamed("hideReader");
    ASSERT_EQ(hides.size(), 1u);
    EXPECT_EQ(hides[0].id, a);
    counting.disconnect();
}

} // namespace

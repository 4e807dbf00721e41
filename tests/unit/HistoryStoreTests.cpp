// The History view's store, day sections, clearing periods and the clearing
// of browsing data, over a real SQLite history file.

#include "models/HistoryClearRange.h"
#include "models/HistorySection.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "repositories/InMemoryHistoryRepository.h"
#include "repositories/SqliteHistoryRepository.h"
#include "services/persistence/PersistenceService.h"
#include "stores/BrowsingDataService.h"
#include "stores/ClearBrowsingDataPrompt.h"
#include "stores/HistoryStore.h"
#include "support/RawSql.h"
#include "support/TestEnvironment.h"

#include <glib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <unordered_set>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// Days are cut in this named zone, passed explicitly to startDate, CalendarDays and clear, so the
// expected midnights hold whatever zone the machine runs in. It has summer time, which the March
// case needs.
const char* const berlin = "Europe/Berlin";

// A local time in Berlin as a date.
Date berlinTime(int year, int month, int day, int hour, int minute) {
    // Zone and time are reference counted by GLib and owned here, so both are released before
    // returning. Only the Unix seconds leave the function, which makes two dates comparable and
    // subtractable as absolute time across a clock change.
    GTimeZone* zone = g_time_zone_new_identifier(berlin);
    GDateTime* time = g_date_time_new(zone, year, month, day, hour, minute, 0);
    Date date{std::chrono::seconds(g_date_time_to_unix(time))};
    g_date_time_unref(time);
    g_time_zone_unref(zone);
    return date;
}

// Counts the page reads and the texts they were for.
class CountingHistory : public InMemoryHistoryRepository {
public:
    tl::expected<std::vector<HistoryVisit>, PersistenceError>
    visits(std::string_view matching, std::optional<Uuid> spaceID, int limit, int offset) override {
        // The counter is atomic and the list is locked, so a read may run on another thread than
        // the one checking the results.
        ++reads;
        {
            std::lock_guard lock(textsMutex);
            // A string is built from the view, because the caller's text need not outlive this
            // call.
            texts.emplace_back(matching);
        }
        return InMemoryHistoryRepository::visits(matching, spaceID, limit, offset);
    }
    std::atomic<int> reads{0};
    std::mutex textsMutex;
    std::vector<std::string> texts;
};

// Records which stores lost data since when; finishes each removal at once.
class RecordingWebsiteData : public WebsiteDataCleaning {
public:
    std::vector<Uuid> allPersistentDataStoreIdentifiers() override { return listed; }
    // Calling done before returning lets the clear go on to its next store inside this call, so no
    // test has to complete a removal by hand. Removals pile up in removed in call order, while
    // visitedHosts keeps the hosts of the latest call only.
    void removeData(const Uuid& id, std::optional<Date> since, const std::vector<std::string>& hosts,
                    std::function<void()> done) override {
        removed.emplace_back(id, since);
        visitedHosts = hosts;
        done();
    }
    void removeStoredIcons() override { ++iconClears; }
    std::vector<Uuid> listed;
    int iconClears = 0;
    std::vector<std::pair<Uuid, std::optional<Date>>> removed;
    std::vector<std::string> visitedHosts;
};

class HistoryTest : public EnvironmentTest {
protected:
    // Members are initialised in the order they are declared, so service must stay above
    // repository, whose constructor takes it.
    HistoryTest()
        : service(env.tmp() / "stores" / "Test.sqlite", PersistenceSyncConfiguration::localOnly()),
          repository(std::make_shared<SqliteHistoryRepository>(service)) {}

    // Visit number index lies count - index seconds before newest, so the highest number is the
    // latest. With count 3, "Page 0" is 3 s before newest and "Page 2" 1 s before it; none falls
    // on newest itself. The host carries the same number, as in site2.example, which lets a test
    // tell visits apart by host too.
    void record(const Uuid& space, int count, Date newest, const std::string& prefix = "Page") {
        for (int index = 0; index < count; ++index)
            service.recordVisit(prefix + " " + std::to_string(index),
                                *Url::parse("https://site" + std::to_string(index) + ".example/"), tab, space,
                                newest - std::chrono::seconds(count - index));
        // Writes are still pending when recordVisit returns. Without this wait a test could read
        // the file before its rows are there.
        service.waitForPendingWrites();
    }

    // The load has to be started before this is called: a store that is not loading passes at
    // once. The function returns void because ASSERT_TRUE needs that, and a failed wait leaves
    // only this helper, not the test that called it.
    static void settle(HistoryStore& store) {
        ASSERT_TRUE(runMainLoopUntil([&] { return !store.isLoading(); }));
    }

    // An empty text matches every visit and no Space means all Spaces. The limit lies far above
    // what the tests record, so the page size is the full count.
    int visitsOf(const std::optional<Uuid>& space) const {
        return static_cast<int>(service.history("", space, 100000, 0).size());
    }

    PersistenceService service;
    std::shared_ptr<HistoryRepository> repository;
    Uuid tab = Uuid::random(), work = Uuid::random(), play = Uuid::random();
    // A fixed time of day keeps the periods predictable: the last hour starts at 9:30 and today at
    // midnight, both on the same date.
    Date now = berlinTime(2026, 12, 13, 10, 30);
};

TEST(HistoryClearRangeTest, EachPeriodStartsWhereItsDayOrHourBegins) {
    struct Case {
        HistoryClearRange range;
        Date now;
        // No value stands for a period without a lower bound, which is what all history is.
        std::optional<Date> start;
    } cases[] = {
        {HistoryClearRange::lastHour, berlinTime(2026, 12, 13, 10, 30), berlinTime(2026, 12, 13, 9, 30)},
        {HistoryClearRange::today, berlinTime(2026, 12, 13, 10, 30), berlinTime(2026, 12, 13, 0, 0)},
        {HistoryClearRange::todayAndYesterday, berlinTime(2026, 12, 13, 0, 5),
         berlinTime(2026, 12, 12, 0, 0)},
        // Summer time began on the 29th: yesterday had 23 hours.
        {HistoryClearRange::todayAndYesterday, berlinTime(2026, 3, 30, 10, 0), berlinTime(2026, 3, 29, 0, 0)},
        {HistoryClearRange::all, berlinTime(2026, 12, 13, 10, 30), std::nullopt},
    };
    for (const auto& c : cases) {
        // The result has two layers. The outer one tells whether a start could be worked out, the
        // inner one holds the start or nothing for all history. The assertion tests the outer
        // layer, and *start then compares the inner one.
        auto start = startDate(c.range, c.now, berlin);
        ASSERT_TRUE(start) << rawValue(c.range);
        EXPECT_EQ(*start, c.start) << rawValue(c.range);
    }
    // Confirms that the zone data really has the short day the March row relies on. Going back 24
    // hours from midnight of the 30th would land at 23:00 on the 28th, so a start found by plain
    // subtraction fails that row.
    EXPECT_EQ(berlinTime(2026, 3, 30, 0, 0) - berlinTime(2026, 3, 29, 0, 0), 23h);

    std::vector<std::string> titles;
    // Raw values must survive the round trip for each period. The titles are collected in list
    // order, so moving a period within the list fails the comparison below even when its text is
    // unchanged.
    for (auto range : allHistoryClearRanges) {
        titles.push_back(title(range));
        EXPECT_EQ(historyClearRangeFromRawValue(rawValue(range)), range);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Last Hour", "Today", "Today and Yesterday", "All History"}));
}

TEST(HistoryClearRangeTest, AStartThatCannotBeWorkedOutIsAnErrorNotAllHistory) {
    // These two periods begin at a local midnight and so depend on the zone. An unknown zone has
    // to fail in the outer layer: an empty inner value would read as "no lower bound" and a clear
    // would take everything.
    for (auto range : {HistoryClearRange::today, HistoryClearRange::todayAndYesterday}) {
        auto start = startDate(range, berlinTime(2026, 12, 13, 10, 30), "No/Such_Zone");
        ASSERT_FALSE(start) << rawValue(range);
        EXPECT_FALSE(start.error().empty());
    }
}

TEST(HistorySectionTest, VisitsAroundMidnightFallIntoTwoDaysLatestFirst) {
    CalendarDays calendar(berlin);
    const Uuid tab = Uuid::random(), space = Uuid::random();
    // The visits differ only in title and time, so nothing but the time can decide the section
    // they land in.
    auto visit = [&](const std::string& title, Date at) {
        return HistoryVisit(Uuid::random(), title, *Url::parse("https://a.example/"), tab, space, at);
    };
    // Store order: newest first.
    std::vector<HistoryVisit> visits{
        visit("today late", berlinTime(2026, 12, 13, 0, 1)),
        visit("yesterday 23:59", berlinTime(2026, 12, 12, 23, 59)),
        visit("yesterday 08:00", berlinTime(2026, 12, 12, 8, 0)),
        visit("last week", berlinTime(2026, 12, 6, 12, 0)),
    };
    // Calendar days decide, not elapsed time: 00:01 and 23:59 are two minutes apart and still
    // part, while 23:59 and 08:00 share a section. The days between the 12th and the 6th have no
    // visits and get no empty sections, hence three in all.
    auto sections = HistorySection::sections(visits, berlinTime(2026, 12, 13, 10, 0), calendar);
    ASSERT_EQ(sections.size(), 3u);
    // A section carries the local midnight of its day, not the time of its latest visit at 00:01.
    EXPECT_EQ(sections[0].date, berlinTime(2026, 12, 13, 0, 0));
    EXPECT_EQ(sections[0].title, "Last Visited Today");
    EXPECT_EQ(sections[1].title, "Saturday, December 12, 2026"); // no word for yesterday
    ASSERT_EQ(sections[1].visits.size(), 2u);
    // The order of the input is kept within a day.
    EXPECT_EQ(sections[1].visits[0].title(), "yesterday 23:59");
    EXPECT_EQ(sections[1].visits[1].title(), "yesterday 08:00");
    EXPECT_EQ(sections[2].title, "Sunday, December 6, 2026");
    EXPECT_TRUE(HistorySection::sections({}, berlinTime(2026, 12, 13, 10, 0), calendar).empty());
}

TEST(HistoryTextsTest, CountsUsePluralForms) {
    struct Case {
        long long count;
        const char* items;
        const char* deleteLabel;
    } cases[] = {
        {0, "0 items", "Delete 0 Items"}, {1, "1 item", "Delete 1 Item"}, {3, "3 items", "Delete 3 Items"}};
    for (const auto& c : cases) {
        // The count both picks the form and fills the placeholder. Zero takes the plural, so only
        // 1 gives the singular.
        EXPECT_EQ(trn("{count} item", "{count} items", c.count), c.items);
        EXPECT_EQ(trn("Delete {count} Item", "Delete {count} Items", c.count), c.deleteLabel);
    }
}

TEST(ClearBrowsingDataPromptTest, TextsAndScopesFollowTheChoices) {
    const ClearBrowsingDataPrompt::CurrentSpace own{Uuid::random(), Uuid::random()};
    auto shared = own;
    // This copy differs from own just in having another Space on the same data store, so the extra
    // sentence in its text can come from nothing else.
    shared.sharingSpaceIDs = {Uuid::random()};
    const std::string period = "History from the chosen period is removed from ";
    const std::string data =
        "Removing website data also clears cookies, caches, and other data those websites "
        "stored for the same period, which may sign you out of them.";
    const std::string sharing =
        "This Space shares its website data with other Spaces, so clearing it for This "
        "Space clears it for those Spaces too.";
    const std::string icloud = "History is also removed from your other devices that sync history.";
    const std::string undo = "This can’t be undone.";
    struct Case {
        // No value means there is no current Space to offer, and the text then speaks of all
        // Spaces.
        std::optional<ClearBrowsingDataPrompt::CurrentSpace> space;
        bool icloud;
        std::string text;
    } cases[] = {
        {std::nullopt, false, period + "all Spaces. " + data + " " + undo},
        {own, false, period + "the selected Spaces. " + data + " " + undo},
        {own, true, period + "the selected Spaces. " + data + " " + icloud + " " + undo},
        {shared, false, period + "the selected Spaces. " + data + " " + sharing + " " + undo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClearBrowsingDataPrompt::informativeText(c.space, c.icloud), c.text);

    using Scope = BrowsingDataService::Scope;
    // The second argument is the index of the chosen scope: 0 is the current Space with its data
    // store, 1 is all Spaces. Without a current Space, index 0 means all Spaces as well.
    EXPECT_EQ(ClearBrowsingDataPrompt::scope(own, 0), Scope::space(own.id, own.dataStoreID));
    EXPECT_EQ(ClearBrowsingDataPrompt::scope(own, 1), Scope::allSpaces());
    EXPECT_EQ(ClearBrowsingDataPrompt::scope(std::nullopt, 0), Scope::allSpaces());
    EXPECT_EQ(ClearBrowsingDataPrompt::range(2), HistoryClearRange::todayAndYesterday);
    // An index outside the list falls back to the last hour, so a bad choice cannot turn into
    // clearing all history.
    EXPECT_EQ(ClearBrowsingDataPrompt::range(9), HistoryClearRange::lastHour);
}

class BrowsingDataClearTest : public HistoryTest {
protected:
    // Runs a clear to its end; the error text when it failed.
    std::optional<std::string> clear(HistoryClearRange range, BrowsingDataService::Scope scope,
                                     bool websiteData, const std::string& zone = berlin,
                                     std::shared_ptr<HistoryRepository> history = nullptr) {
        // The callback writes to these locals by reference, so the function stays in this frame
        // and runs the main loop until the callback has come.
        bool finished = false;
        std::optional<std::string> error;
        BrowsingDataService::clear(
            range, scope, websiteData, history ? history : repository, cleaner,
            [&](tl::expected<void, std::string> result) {
                finished = true;
                if (!result)
                    error = result.error();
            },
            now, zone);
        // EXPECT is needed here, since ASSERT would return without a value and this function
        // returns one.
        EXPECT_TRUE(runMainLoopUntil([&] { return finished; }));
        return error;
    }

    std::shared_ptr<RecordingWebsiteData> cleaner = std::make_shared<RecordingWebsiteData>();
    // The observer captures this, and a sigc connection does not end when its handle is destroyed.
    // Without the disconnect the shared centre would call into a destroyed fixture during a later
    // test.
    ~BrowsingDataClearTest() override { observer.disconnect(); }

    int notifications = 0;
    sigc::connection observer = NotificationCenter::defaultCenter().observe(
        BrowsingDataService::browsingDataDidClear, [this](const Notification&) { ++notifications; });
};

TEST_F(BrowsingDataClearTest, LastHourOfThisSpaceLeavesOlderVisitsAndOtherSpaces) {
    // The start of the period is now - 1h. These three lie just over two hours back and stay; the
    // two "New" ones lie one and two seconds back and go.
    record(work, 3, now - 2h, "Old");
    record(work, 2, now, "New");
    // As recent as the "New" visits, so only the scope can spare them.
    record(play, 2, now, "Play");
    const Uuid store = Uuid::random();

    EXPECT_EQ(clear(HistoryClearRange::lastHour, BrowsingDataService::Scope::space(work, store), true),
              std::nullopt);
    EXPECT_EQ(visitsOf(work), 3);
    EXPECT_EQ(visitsOf(play), 2);
    ASSERT_EQ(cleaner->removed.size(), 1u);
    EXPECT_EQ(cleaner->removed[0].first, store);
    // Website data is cleared from the same start as the history, and only in the store named by
    // the scope.
    EXPECT_EQ(cleaner->removed[0].second, now - 1h);
    // The engine keeps no cookie times: the hosts of the cleared visits stand in.
    EXPECT_EQ(cleaner->visitedHosts, (std::vector<std::string>{"site1.example", "site0.example"}));
    // One clear posts once, after both history and website data were asked for.
    EXPECT_EQ(notifications, 1);
    // The icons every Space shares, kept without dates, stay; also for all of one Space's history.
    EXPECT_EQ(cleaner->iconClears, 0);
    EXPECT_EQ(clear(HistoryClearRange::all, BrowsingDataService::Scope::space(work, store), true),
              std::nullopt);
    EXPECT_EQ(cleaner->iconClears, 0);
}

TEST_F(BrowsingDataClearTest, AllHistoryOfAllSpaces) {
    // One Space's visits are two days old and the other's are fresh, so neither age nor Space may
    // hold a visit back.
    record(work, 2, now - 48h);
    record(play, 2, now);
    cleaner->listed = {Uuid::random(), Uuid::random()};

    // Without website data the engine is left alone.
    EXPECT_EQ(clear(HistoryClearRange::all, BrowsingDataService::Scope::allSpaces(), false), std::nullopt);
    EXPECT_EQ(visitsOf(std::nullopt), 0);
    EXPECT_TRUE(cleaner->removed.empty());
    EXPECT_EQ(cleaner->iconClears, 0);
    EXPECT_EQ(notifications, 1);

    // With it, every listed store loses everything, one after another, and the icons go.
    EXPECT_EQ(clear(HistoryClearRange::all, BrowsingDataService::Scope::allSpaces(), true), std::nullopt);
    // The history is already empty by now, which does not keep the clear from removing website
    // data.
    EXPECT_EQ(cleaner->iconClears, 1);
    ASSERT_EQ(cleaner->removed.size(), 2u);
    // An empty date means no lower bound. Comparing by position also checks that the stores were
    // cleared in the order they were listed.
    EXPECT_EQ(cleaner->removed[0], std::make_pair(cleaner->listed[0], std::optional<Date>()));
    EXPECT_EQ(cleaner->removed[1], std::make_pair(cleaner->listed[1], std::optional<Date>()));
}

TEST_F(BrowsingDataClearTest, FailuresClearNothingAndPostNothing) {
    record(work, 3, now);
    // A period whose start cannot be worked out never becomes all history.
    auto error =
        clear(HistoryClearRange::today, BrowsingDataService::Scope::allSpaces(), true, "No/Such_Zone");
    EXPECT_TRUE(error && !error->empty());
    EXPECT_EQ(visitsOf(std::nullopt), 3);

    auto failing = std::make_shared<InMemoryHistoryRepository>();
    // Only deletion is made to fail. The clear must then stop before website data, or the sites
    // would lose their data while the history stays.
    failing->setDeletionError(PersistenceError{PersistenceError::Code::databaseBusy, 5, "locked"});
    error = clear(HistoryClearRange::all, BrowsingDataService::Scope::allSpaces(), true, berlin, failing);
    // Asking the repository once more yields the same error, so the text handed to the callback is
    // compared with the error's own description.
    EXPECT_EQ(error, failing->deleteVisits(std::nullopt, std::nullopt).error().description());
    // Both counts run from the start of the test, so these two checks cover the unknown zone and
    // the failed deletion together.
    EXPECT_TRUE(cleaner->removed.empty());
    EXPECT_EQ(notifications, 0);
}

TEST_F(HistoryTest, PagesOfTwoHundred) {
    struct Case {
        int visits;
        std::size_t firstPage;
        bool canLoadMore;
        std::size_t afterMore;
    } cases[] = {{0, 0, false, 0}, {1, 1, false, 1}, {200, 200, true, 200}, {201, 200, true, 201}};
    for (const auto& c : cases) {
        // A new Space for each row of the table, as all of them share one file and the counts
        // would otherwise add up.
        const Uuid space = Uuid::random();
        record(space, c.visits, now);
        record(play, 1, now); // another Space's visit never shows
        HistoryStore store(repository, space);
        store.load();
        settle(store);
        EXPECT_EQ(store.visits().size(), c.firstPage) << c.visits;
        EXPECT_EQ(store.hasHistory(), c.visits > 0) << c.visits;
        EXPECT_EQ(store.canLoadMore(), c.canLoadMore) << c.visits;
        // Called even when no further page is offered: for 0 and 1 visits it must leave the rows
        // as they are.
        store.loadMore();
        settle(store);
        EXPECT_EQ(store.visits().size(), c.afterMore) << c.visits;
        EXPECT_FALSE(store.canLoadMore()) << c.visits;
        if (c.visits > 0) {
            EXPECT_EQ(store.visits().front().title(), "Page " + std::to_string(c.visits - 1)); // newest first
        }
    }
}

// A visit recorded while History is open moves every older one down a row:
// the next page starts with the last row already shown, which is shown once.
TEST_F(HistoryTest, AVisitRecordedBetweenPagesShowsNoRowTwice) {
    // The first page shows "Page 200" down to "Page 1". With "Meanwhile" on top, the rows from
    // position 200 on are "Page 1" and "Page 0". The first is dropped as already shown, which
    // leaves 200 + 1 rows, and "Meanwhile" itself does not appear until a new load.
    record(work, 201, now);
    HistoryStore store(repository, work);
    store.load();
    settle(store);
    ASSERT_EQ(store.visits().size(), 200u);
    // One second after now, and so newer than "Page 200", which record put one second before it.
    service.recordVisit("Meanwhile", *Url::parse("https://meanwhile.example/"), tab, work,
                        now + std::chrono::seconds(1));
    service.waitForPendingWrites();

    store.loadMore();
    settle(store);
    std::unordered_set<Uuid> ids;
    for (const auto& visit : store.visits())
        EXPECT_TRUE(ids.insert(visit.id()).second) << visit.title() << " is shown twice";
    EXPECT_EQ(store.visits().size(), 201u);
    EXPECT_EQ(store.visits().back().title(), "Page 0");
}

TEST_F(HistoryTest, SearchWaitsForAPauseAndKeepsHasHistory) {
    auto counting = std::make_shared<CountingHistory>();
    counting->insert(
        HistoryVisit(Uuid::random(), "Alpha", *Url::parse("https://alpha.example/"), tab, work, now));
    // Time moves only through advance, so the pause is measured exactly. The first load below
    // finishes without it and is therefore not delayed.
    auto scheduler = std::make_shared<VirtualScheduler>();
    HistoryStore store(counting, work, scheduler);
    store.load();
    settle(store);
    store.setSelection({counting->all().front().id()});

    store.setSearchText("z");
    // The selection goes as soon as the text changes, before any search has run, so it cannot
    // point at rows about to be filtered out.
    EXPECT_TRUE(store.selection().empty());
    scheduler->advance(100ms);
    store.setSearchText("zq");
    scheduler->advance(100ms);
    store.setSearchText("zqx");
    // Each change starts the 150 ms pause afresh. The texts come at 0, 100 and 200 ms, so "z"
    // would have been due at 150 and "zq" at 250, but both were replaced. The clock now stands at
    // 349 ms, and the next millisecond releases the search for "zqx" alone.
    scheduler->advance(149ms);
    EXPECT_EQ(counting->reads, 1); // only the first load so far
    scheduler->advance(1ms);
    settle(store);
    EXPECT_EQ(counting->reads, 2);
    EXPECT_EQ(counting->texts.back(), "zqx");
    EXPECT_TRUE(store.visits().empty());
    EXPECT_TRUE(store.hasHistory()); // a filtered load leaves it

    // The same text again does nothing.
    store.setSearchText("zqx");
    // Far beyond the pause, so a search that had been scheduled would have shown up as a read.
    scheduler->advance(1s);
    EXPECT_FALSE(store.isLoading());
    EXPECT_EQ(counting->reads, 2);
}

TEST_F(HistoryTest, DeletingReloadsAndAFailureKeepsTheRows) {
    record(work, 3, now);
    HistoryStore store(repository, work);
    store.load();
    settle(store);
    store.deleteSelection(); // nothing selected: nothing happens
    EXPECT_FALSE(store.isLoading());

    store.setSelection({store.visits()[0].id()});
    store.deleteSelection();
    // One wait covers the deletion and the reload after it, so the store has to count as loading
    // from the call until the new rows are in.
    settle(store);
    EXPECT_EQ(store.visits().size(), 2u);
    EXPECT_TRUE(store.selection().empty());
    EXPECT_TRUE(store.hasHistory());

    std::unordered_set<Uuid> rest;
    for (const auto& visit : store.visits())
        rest.insert(visit.id());
    store.setSelection(rest);
    store.deleteSelection();
    settle(store);
    EXPECT_TRUE(store.visits().empty());
    // This reload is unfiltered and finds nothing, so unlike an empty search result it does clear
    // hasHistory.
    EXPECT_FALSE(store.hasHistory());

    auto failing = std::make_shared<InMemoryHistoryRepository>();
    failing->insert(
        HistoryVisit(Uuid::random(), "Kept", *Url::parse("https://kept.example/"), tab, work, now));
    // Reads still work, so the row can be loaded and selected before its deletion fails.
    failing->setDeletionError(PersistenceError{PersistenceError::Code::databaseBusy, 5, "locked"});
    HistoryStore failingStore(failing, work);
    failingStore.load();
    settle(failingStore);
    failingStore.setSelection({failing->all().front().id()});
    failingStore.deleteSelection();
    settle(failingStore);
    // Row and selection both survive the failure, so the same deletion can be tried again.
    EXPECT_EQ(failingStore.visits().size(), 1u);
    EXPECT_EQ(failingStore.selection().size(), 1u);
    const PersistenceError busy{PersistenceError::Code::databaseBusy, 5, "locked"};
    EXPECT_EQ(failingStore.errorMessage(), busy.description());
    failingStore.clearErrorMessage();
    EXPECT_EQ(failingStore.errorMessage(), std::nullopt);
}

TEST_F(HistoryTest, AFailedReadIsReportedNotShownAsNoHistory) {
    record(work, 2, now);
    // The history lives in a file of its own beside the Test.sqlite given to the service. Its
    // table is dropped behind the open service, so the next read fails, although two visits had
    // been written.
    runSQL(env.tmp() / "stores" / "Test-History.sqlite", "DROP TABLE PersistedHistoryVisit");
    HistoryStore store(repository, work);
    store.load();
    settle(store);
    EXPECT_TRUE(store.visits().empty());
    // A failed read has its own message, apart from errorMessage, which the failed deletion above
    // uses. That is what tells an unreadable history from an empty one.
    ASSERT_TRUE(store.readErrorMessage());
    EXPECT_FALSE(store.readErrorMessage()->empty());
    // With no rows read, there is no position to continue from.
    EXPECT_FALSE(store.canLoadMore());
}

} // namespace

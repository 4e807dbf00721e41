// History visits in a real SQLite file: recording, matching, paging, deleting,
// and the repositories of normal and private windows.

#include "models/TextFolding.h"
#include "repositories/InMemoryHistoryRepository.h"
#include "repositories/PrivateBrowsingHistoryRepository.h"
#include "repositories/SqliteHistoryRepository.h"
#include "services/persistence/PersistenceService.h"
#include "support/TestEnvironment.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// Runs the persistence service on a real SQLite file in the test environment's temporary directory
// and checks what it gives back after visits are recorded, searched, paged, deleted and retitled.
// The tests on that file share a fixture with one service, one base date, a tab and two Spaces,
// and place visits by their seconds after the base. Recording only queues a visit, so a test waits
// for the pending writes before it relies on the stored rows. Some tests also look past the
// service, at the raw bytes or through their own SQLite connection. The folding and in-memory
// checks need no file.
Url url(const std::string& text) {
    // The parse result is dereferenced without a test, so the text must be an address that parses.
    return *Url::parse(text);
}

// Keeps the order of the visits, so one comparison of the result checks both which visits came
// back and how they were sorted.
std::vector<std::string> titles(const std::vector<HistoryVisit>& visits) {
    std::vector<std::string> out;
    for (const auto& visit : visits)
        out.push_back(visit.title());
    return out;
}

// GoogleTest builds a new fixture for each test, so the service, the tab and the Space ids are not
// carried from one test to the next.
class HistoryStorageTest : public orvane::testing::EnvironmentTest {
protected:
    // The base class is constructed before the members, so env can already give its directory when
    // the service's path is built.
    HistoryStorageTest()
        : service(env.tmp() / "stores" / "Test.sqlite", PersistenceSyncConfiguration::localOnly()) {}

    Date at(int seconds) const { return base + std::chrono::seconds(seconds); }
    // The time comes from the argument and not from the clock, so a test can record visits out of
    // time order or give two the same time.
    void record(const std::string& title, const std::string& address, int seconds, const Uuid& space) {
        service.recordVisit(title, url(address), tab, space, at(seconds));
    }

    PersistenceService service;
    // A fixed base makes the dates the same in every run. It is declared after the service, whose
    // construction does not use it.
    Date base = dateFromReferenceSeconds(790000000);
    Uuid tab = Uuid::random(), work = Uuid::random(), play = Uuid::random();
};

// Composed and decomposed accents have to fold to the same bytes, or a search would depend on how
// a page spelled its title. Folding can also change the length: the one letter ß becomes two.
TEST(TextFoldingTest, FoldsCaseAndDiacritics) {
    struct Case {
        const char* text;
        const char* folded;
    } cases[] = {
        {"Café", "cafe"},
        {"CAFÉ", "cafe"},
        {"cafe\xCC\x81", "cafe"}, // decomposed é
        {"Straße", "strasse"},
        {"İstanbul", "istanbul"},
        {"ÅNGSTRÖM", "angstrom"},
        {"HTTPS://Example.COM/Path", "https://example.com/path"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(foldedForSearch(c.text), c.folded) << c.text;
}

// The three visits to a.example at 1, 3 and 4 seconds become one entry that carries the title and
// time of the last, which puts it ahead of b.example at 2.
TEST_F(HistoryStorageTest, RecentHistoryShowsEachAddressOnceWithItsNewestVisit) {
    record("Old title", "https://a.example/", 1, work);
    record("Other", "https://b.example/", 2, work);
    record("Middle title", "https://a.example/", 3, work);
    record("New title", "https://a.example/", 4, work);
    service.waitForPendingWrites();

    EXPECT_EQ(service.history("", std::nullopt, 10, 0).size(), 4u); // every visit is a row
    auto recent = service.recentHistory("", std::nullopt, 10);
    EXPECT_EQ(titles(recent), (std::vector<std::string>{"New title", "Other"}));
    EXPECT_EQ(recent[0].visitedAt(), at(4));
    // SQLite itself reads a negative LIMIT as no limit, yet here a limit of zero or below has to
    // give an empty list.
    EXPECT_TRUE(service.recentHistory("", std::nullopt, 0).empty());
    EXPECT_TRUE(service.recentHistory("", std::nullopt, -1).empty());

    // The window is four times the limit: 20 repeats hide the older address.
    for (int i = 0; i < 20; ++i)
        record("Repeat", "https://c.example/", 100 + i, work);
    service.waitForPendingWrites();
    // With a limit of 5 the window is the 20 newest rows. All of them are c.example and fold into
    // one entry, so a.example and b.example are not reached although the limit has room for them.
    EXPECT_EQ(service.recentHistory("", std::nullopt, 5).size(), 1u);
}

TEST_F(HistoryStorageTest, MatchingIgnoresCaseDiacriticsAndSurroundingSpace) {
    record("Le Café du Coin", "https://coin.example/", 1, work);
    // The é in this address is percent-encoded, so its folded form holds "caf%c3%a9" and not
    // "cafe". That is why the searches for café find only the first visit, and nothing in the play
    // Space.
    record("Nothing here", "https://EXAMPLE.org/Caf%C3%A9", 2, play);
    record("Plain", "https://plain.example/", 3, play);
    service.waitForPendingWrites();

    // Text of only white space is trimmed to nothing and then matches every visit of the Space.
    // The case with a percent sign and a quote must be searched for as plain characters, neither
    // as a wildcard nor as SQL.
    struct Case {
        const char* text;
        std::optional<Uuid> space;
        std::vector<std::string> expected;
    } cases[] = {
        {"cafe", std::nullopt, {"Le Café du Coin"}},
        {"CAFÉ", std::nullopt, {"Le Café du Coin"}},
        {"  \n café \t", work, {"Le Café du Coin"}},
        {"example.ORG", std::nullopt, {"Nothing here"}},
        {"café", play, {}},
        {" \n ", play, {"Plain", "Nothing here"}},
        {"", std::nullopt, {"Plain", "Nothing here", "Le Café du Coin"}},
        {"%' OR 1=1 --", std::nullopt, {}},
    };
    // Each address here is visited once, so merging repeats changes nothing and both calls must
    // give the same list.
    for (const auto& c : cases) {
        EXPECT_EQ(titles(service.history(c.text, c.space, 10, 0)), c.expected) << c.text;
        EXPECT_EQ(titles(service.recentHistory(c.text, c.space, 10)), c.expected) << c.text;
    }
}

TEST_F(HistoryStorageTest, PagesComeNewestFirstAndSkipUnreadableRows) {
    for (int i = 0; i < 7; ++i)
        record("v" + std::to_string(i), "https://p.example/" + std::to_string(i), i, work);
    service.waitForPendingWrites();
    EXPECT_EQ(titles(service.history("", work, 3, 0)), (std::vector<std::string>{"v6", "v5", "v4"}));
    // Seven rows with an offset of 6 leave a single row, so the last page is shorter than its
    // limit; an offset of 7 is past the end and gives an empty page.
    EXPECT_EQ(titles(service.history("", work, 3, 6)), (std::vector<std::string>{"v0"}));
    EXPECT_TRUE(service.history("", work, 3, 7).empty());
    // SQLite treats a negative OFFSET as zero, which would return the first page; the service has
    // to answer with nothing instead.
    EXPECT_TRUE(service.history("", work, 3, -1).empty());
    EXPECT_TRUE(service.history("", work, 0, 0).empty());

    // A row whose address does not parse still takes its place in the page.
    sqlite3* db = nullptr;
    // A second connection changes the row behind the service's back, because recording takes a
    // parsed address and could not store this one.
    ASSERT_EQ(sqlite3_open((env.tmp() / "stores" / "Test-History.sqlite").c_str(), &db), SQLITE_OK);
    std::string sql = "UPDATE PersistedHistoryVisit SET urlString = 'not a url' WHERE title = 'v5'";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The page covers the rows v6, v5 and v4, and v5 is dropped without v3 moving up. The next
    // page at offset 3 therefore still starts at v3, with no visit shown twice.
    EXPECT_EQ(titles(service.history("", work, 3, 0)), (std::vector<std::string>{"v6", "v4"}));
}

TEST_F(HistoryStorageTest, DeletionsByIDsTimeAndSpace) {
    // Each round records one visit per Space at the same second, the play visit second. The check
    // on the order of equal times further down depends on this.
    for (int i = 0; i < 4; ++i) {
        record("w" + std::to_string(i), "https://w.example/" + std::to_string(i), i, work);
        record("p" + std::to_string(i), "https://p.example/" + std::to_string(i), i, play);
    }
    service.waitForPendingWrites();
    // Queries anew at each call, so it shows the state after the deletion just made.
    auto all = [&] { return service.history("", std::nullopt, 100, 0); };

    // An id that matches no row and an empty set both count as success and leave all eight visits
    // in place.
    ASSERT_TRUE(service.deleteHistory(std::unordered_set<Uuid>{Uuid::random()}));
    ASSERT_TRUE(service.deleteHistory(std::unordered_set<Uuid>{}));
    EXPECT_EQ(all().size(), 8u);

    std::unordered_set<Uuid> ids;
    for (const auto& visit : all())
        if (visit.title() == "w0" || visit.title() == "p3")
            ids.insert(visit.id());
    ASSERT_TRUE(service.deleteHistory(ids));
    EXPECT_EQ(all().size(), 6u);

    // A visit exactly at the date goes; the other Space keeps its visits.
    ASSERT_TRUE(service.deleteHistory(at(2), work));
    EXPECT_EQ(titles(service.history("", work, 10, 0)), (std::vector<std::string>{"w1"}));
    // The play Space lost only p3, by its id, so p0, p1 and p2 remain although p2 lies at the
    // deletion date.
    EXPECT_EQ(service.history("", play, 10, 0).size(), 3u);

    ASSERT_TRUE(service.deleteHistory(at(2), std::nullopt));
    EXPECT_EQ(titles(all()), (std::vector<std::string>{"p1", "w1", "p0"})); // same time: later row first
    // Without a date the deletion covers all times, and without a Space all Spaces; with neither,
    // the whole history goes.
    ASSERT_TRUE(service.deleteHistory(std::nullopt, play));
    EXPECT_EQ(titles(all()), (std::vector<std::string>{"w1"}));
    ASSERT_TRUE(service.deleteHistory(std::nullopt, std::nullopt));
    EXPECT_TRUE(all().empty());
}

TEST_F(HistoryStorageTest, DeletedVisitsLeaveNoTraceInTheFiles) {
    // What the files hold, the write-ahead log among them, as a reader of the disk sees it.
    auto filesMention = [&](const std::string& text) {
        // Walks the whole stores directory, so side files that SQLite keeps next to the database
        // are read as well.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(env.tmp() / "stores")) {
            std::ifstream in(entry.path(), std::ios::binary);
            // Raw bytes also show what free pages and old log frames still hold. A query would
            // not, since a plain SQLite delete can leave the content on the disk.
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.find(text) != std::string::npos)
                return true;
        }
        return false;
    };
    record("Kept page", "https://kept.example/", 0, play);
    record("Secret page", "https://secret.example/clinic", 10, work);
    record("Old secret", "https://secret.example/old", 5, work);
    service.waitForPendingWrites();
    // Shows that the byte search does find a stored address. Without this, the later checks for
    // absence would also pass if the search looked in the wrong place.
    ASSERT_TRUE(filesMention("secret.example/clinic"));

    // A period, then single visits, as the History view deletes them.
    ASSERT_TRUE(service.deleteHistory(at(8), std::nullopt));
    EXPECT_FALSE(filesMention("secret.example/clinic"));
    EXPECT_FALSE(filesMention("Secret page"));
    std::unordered_set<Uuid> ids;
    // Only the visit at 5 seconds is left to match "old"; the one at 10 seconds went with the
    // period and the kept page does not contain the word.
    for (const auto& visit : service.history("old", std::nullopt, 10, 0))
        ids.insert(visit.id());
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(service.deleteHistory(ids));
    EXPECT_FALSE(filesMention("secret.example/old"));
    EXPECT_EQ(titles(service.history("", std::nullopt, 10, 0)), (std::vector<std::string>{"Kept page"}));
}

// Clearing a Space's or all history empties the search index of it too,
// whose blocks would still hold the cleared titles and addresses, and all
// history cleared gives the file's space back.
TEST_F(HistoryStorageTest, ClearedHistoryLeavesNoIndexBlocksAndGivesTheFileBack) {
    // Written in many sittings, as visits come, so the index has many parts.
    for (int i = 0; i < 3000; ++i) {
        // Odd numbers go to work and even ones to play, 1500 visits each, so page/2999 belongs to
        // work and page/2998 to play.
        record("Visit " + std::to_string(i) + " of a page with a longer title",
               "https://site" + std::to_string(i % 50) + ".example/page/" + std::to_string(i), i,
               i % 2 ? work : play);
        if (i % 20 == 0)
            service.waitForPendingWrites();
    }
    service.waitForPendingWrites();
    const auto file = env.tmp() / "stores" / "Test-History.sqlite";
    // Pages not yet copied back from the log exist only there, so the size of the main file alone
    // could mislead.
    auto stored = [&] { // with the write-ahead log
        auto wal = std::filesystem::path(file.string() + "-wal");
        return std::filesystem::file_size(file) +
               (std::filesystem::exists(wal) ? std::filesystem::file_size(wal) : 0);
    };
    const auto filled = stored();

    // One Space's history: the other Space's is still found through the index.
    ASSERT_TRUE(service.deleteHistory(std::nullopt, play));
    // The limit of 2000 lies above the 1500 visits expected, so a leftover from the cleared Space
    // would raise the count instead of being cut off.
    auto found = service.history("of a page with a longer", std::nullopt, 2000, 0);
    EXPECT_EQ(found.size(), 1500u);
    EXPECT_TRUE(
        std::all_of(found.begin(), found.end(), [&](const auto& visit) { return visit.spaceID() == work; }));
    EXPECT_EQ(service.history("page/2999", std::nullopt, 10, 0).size(), 1u);
    EXPECT_TRUE(service.history("page/2998", std::nullopt, 10, 0).empty());

    ASSERT_TRUE(service.deleteHistory(std::nullopt, std::nullopt));
    EXPECT_TRUE(service.history("", std::nullopt, 10, 0).empty());
    EXPECT_TRUE(service.history("longer title", std::nullopt, 10, 0).empty());
    // SQLite normally keeps freed pages in the file for reuse, so deleting rows alone would not
    // bring the size below a tenth.
    EXPECT_LT(stored(), filled / 10);
    sqlite3* db = nullptr;
    // Opened read-only, so that looking at the index's blocks cannot change them.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* blocks = nullptr;
    // Beyond its averages (1) and structure (10) records, the index's blocks are its segments.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM PersistedHistoryVisitSearch_data WHERE id > 10",
                                 -1, &blocks, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(blocks), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(blocks, 0), 0);
    sqlite3_finalize(blocks);
    sqlite3_close(db);

    // The index goes on serving what is recorded afterwards.
    record("After the clear", "https://after.example/", 5000, work);
    service.waitForPendingWrites();
    EXPECT_EQ(titles(service.history("after the", std::nullopt, 10, 0)),
              (std::vector<std::string>{"After the clear"}));
    EXPECT_EQ(titles(service.history("", std::nullopt, 10, 0)),
              (std::vector<std::string>{"After the clear"}));
}

TEST_F(HistoryStorageTest, RepositoriesOfNormalAndPrivateWindows) {
    SqliteHistoryRepository normal(service);
    PrivateBrowsingHistoryRepository privateWindow{SqliteHistoryRepository(service)};

    // Recorded through the normal window, while the next visit goes through the private one. Both
    // repositories use the same service, so a private visit that was stored would show up as a
    // second row.
    HistoryVisit handedIn(Uuid::random(), "Kept", url("https://kept.example/"), tab, work, at(5));
    normal.record(handedIn);
    privateWindow.record(
        HistoryVisit(Uuid::random(), "Private", url("https://private.example/"), tab, work, at(6)));
    service.waitForPendingWrites();

    auto stored = normal.visits("", std::nullopt, 10, 0).value();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored[0].id(), handedIn.id()); // a new id, the same visit otherwise
    EXPECT_EQ(stored[0].title(), handedIn.title());
    EXPECT_EQ(stored[0].url(), handedIn.url());
    EXPECT_EQ(stored[0].tabID(), handedIn.tabID());
    EXPECT_EQ(stored[0].spaceID(), handedIn.spaceID());
    EXPECT_EQ(stored[0].visitedAt(), handedIn.visitedAt());
    // The private window records nothing of its own but reads the stored history just as a normal
    // window does.
    EXPECT_EQ(privateWindow.visits("", std::nullopt, 10, 0).value(), stored);
    EXPECT_EQ(privateWindow.recentVisits("kept", std::nullopt, 10), stored);

    // Without a Space the private window deletes nothing; with one it does.
    ASSERT_TRUE(privateWindow.deleteVisits(std::nullopt, std::nullopt));
    EXPECT_EQ(normal.visits("", std::nullopt, 10, 0).value().size(), 1u);
    ASSERT_TRUE(privateWindow.deleteVisits(std::nullopt, work));
    EXPECT_TRUE(normal.visits("", std::nullopt, 10, 0).value().empty());
}

// A title that comes after the visit replaces the host it was recorded with,
// whether or not the visit has reached the file yet; searches find the new title.
TEST_F(HistoryStorageTest, ARecordedVisitTakesItsPagesLateTitle) {
    SqliteHistoryRepository history(service);
    auto pending = history.record(
        HistoryVisit(Uuid::random(), "a.example", url("https://a.example/"), tab, work, at(1)));
    ASSERT_TRUE(pending);
    // Nothing has waited for the writes yet, so the new title has to reach a visit that may still
    // be in the queue. The second visit is retitled after the wait and takes the other path, a
    // change to a stored row.
    history.retitle(*pending, "Café Menu"); // still waiting to be written
    auto written = history.record(
        HistoryVisit(Uuid::random(), "b.example", url("https://b.example/"), tab, work, at(2)));
    ASSERT_TRUE(written);
    service.waitForPendingWrites();
    history.retitle(*written, "Second Page");
    history.retitle(Uuid::random(), "Nobody's"); // a visit deleted meanwhile: nothing happens
    service.waitForPendingWrites();

    EXPECT_EQ(titles(history.visits("", std::nullopt, 10, 0).value()),
              (std::vector<std::string>{"Second Page", "Café Menu"}));
    EXPECT_EQ(titles(history.visits("cafe", std::nullopt, 10, 0).value()),
              (std::vector<std::string>{"Café Menu"}));
    // The text goes one character past the recorded address, so neither title nor address contains
    // it.
    EXPECT_TRUE(history.visits("b.example/x", std::nullopt, 10, 0).value().empty());
    const auto stored = history.visits("", std::nullopt, 10, 0).value();
    // The id that recording returned is the id of the stored row, which is what lets a caller
    // retitle the visit later.
    EXPECT_EQ(stored[0].id(), *written);
    EXPECT_EQ(stored[1].id(), *pending);

    // A second service on the same path has to read the titles from the file, so this shows that
    // they were stored and not only held by the first service.
    PersistenceService reopened(env.tmp() / "stores" / "Test.sqlite",
                                PersistenceSyncConfiguration::localOnly());
    EXPECT_EQ(titles(reopened.history("", std::nullopt, 10, 0)),
              (std::vector<std::string>{"Second Page", "Café Menu"}));

    PrivateBrowsingHistoryRepository privateWindow{SqliteHistoryRepository(service)};
    // No id comes back because nothing was recorded, so a caller has nothing to retitle.
    EXPECT_FALSE(
        privateWindow.record(HistoryVisit(Uuid::random(), "P", url("https://p.example/"), tab, work, at(3))));
}

// Holds the in-memory repository to the same rules as the SQLite one: newest first, one recent
// entry per address, folded matching and a deletion date that is inclusive.
TEST(InMemoryHistoryTest, FollowsTheStoredHistoryRules) {
    InMemoryHistoryRepository history;
    Uuid tab = Uuid::random(), space = Uuid::random();
    Date base = dateFromReferenceSeconds(1000);
    history.record(HistoryVisit(Uuid::random(), "Café", url("https://a.example/"), tab, space, base));
    history.record(HistoryVisit(Uuid::random(), "Again", url("https://a.example/"), tab, space, base + 1s));
    history.record(
        HistoryVisit(Uuid::random(), "B", url("https://b.example/"), tab, Uuid::random(), base + 2s));
    EXPECT_EQ(titles(history.recentVisits("", std::nullopt, 10)), (std::vector<std::string>{"B", "Again"}));
    EXPECT_EQ(titles(history.visits("CAFE", space, 10, 0).value()), (std::vector<std::string>{"Café"}));
    // Newest first the visits are B, Again and Café, so skipping one and taking one gives Again.
    EXPECT_EQ(titles(history.visits("", std::nullopt, 1, 1).value()), (std::vector<std::string>{"Again"}));
    // Again lies exactly at the date and goes together with the later B; only Café, one second
    // earlier, stays.
    ASSERT_TRUE(history.deleteVisits(base + 1s, std::nullopt));
    EXPECT_EQ(titles(history.all()), (std::vector<std::string>{"Café"}));
    // From here deletions report the given error, and a failed deletion must leave the remaining
    // visit untouched.
    history.setDeletionError(PersistenceError{PersistenceError::Code::databaseBusy, 5, ""});
    EXPECT_FALSE(history.deleteVisits(std::nullopt, std::nullopt));
    EXPECT_EQ(history.all().size(), 1u);
}

} // namespace

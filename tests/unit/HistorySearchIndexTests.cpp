// The history search index on a real SQLite file: it finds what the plain
// scan finds, is kept in step by every write, comes to old files by a
// migration, and a missing or damaged index never costs a visit.

#include "models/TextFolding.h"
#include "platform/Log.h"
#include "services/persistence/HistorySearchIndex.h"
#include "services/persistence/PersistenceService.h"
#include "services/persistence/PersistenceServiceImpl.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

std::vector<std::string> titles(const std::vector<HistoryVisit>& visits) {
    std::vector<std::string> out;
    for (const auto& visit : visits)
        out.push_back(visit.title());
    return out;
}

// Old rows that only the index (or a full scan) reaches: the newest
// thousand visits are filler and a weekly digest.
const std::pair<int, const char*> rareTitles[] = {
    {5, "Le Café Crème"}, {7, "Say \"hello\" now"}, {9, "A AND B"},        {11, "NEAR(x, y)"},
    {13, "star* power"},  {17, "ÜBERBLICK"},        {19, "İstanbul trip"}, {21, "unicode – dash"},
};

class HistorySearchIndexTest : public orvane::testing::EnvironmentTest {
protected:
    static constexpr int visitCount = 1500;

    std::filesystem::path storeURL() const { return env.tmp() / "stores" / "Test.sqlite"; }
    std::filesystem::path file() const { return env.tmp() / "stores" / "Test-History.sqlite"; }
    PersistenceService open() const {
        return PersistenceService(storeURL(), PersistenceSyncConfiguration::localOnly());
    }

    static std::string titleOf(int i) {
        for (auto [at, title] : rareTitles)
            if (at == i)
                return title;
        return (i % 40 == 0 ? "Weekly digest " : "Filler page ") + std::to_string(i);
    }
    void seed(const PersistenceService& service) const {
        for (int i = 0; i < visitCount; ++i) {
            auto address = (titleOf(i).starts_with("Filler") ? "https://filler.example/p/"
                                                             : "https://special.example/") +
                           std::to_string(i);
            service.recordVisit(titleOf(i), *Url::parse(address), tab, i % 3 == 0 ? work : play,
                                base + std::chrono::seconds(i));
        }
        service.waitForPendingWrites();
    }

    // What the plain scan of every visit gives.
    std::vector<std::string> scanned(const std::string& text, const std::optional<Uuid>& space, int limit,
                                     int offset) const {
        SqliteConnection db(file(), SqliteConnection::OpenMode::readOnly);
        auto& select = db.statement(
            "SELECT title FROM PersistedHistoryVisit WHERE (instr(titleFolded, ?1) > 0 OR instr(urlFolded, "
            "?1) > 0)"
            " AND (?2 IS NULL OR spaceID = ?2) ORDER BY visitedAt DESC, rowid DESC LIMIT ?3 OFFSET ?4");
        select.bind(1, foldedForSearch(text)).bind(3, limit).bind(4, offset);
        if (space)
            select.bind(2, *space);
        std::vector<std::string> found;
        while (select.step())
            found.push_back(*select.string(0));
        select.reset();
        return found;
    }

    std::optional<std::string> indexProblem() const {
        SqliteConnection db(file());
        return HistorySearchIndex::problem(db);
    }

    void damage(const std::string& sql) const {
        SqliteConnection db(file());
        db.execute(sql);
    }

    // Every query of the table gives the plain scan's pages.
    void expectSameAsScan(const PersistenceService& service, const std::vector<std::string>& queries) const {
        struct Page {
            std::optional<Uuid> space;
            int limit, offset;
        };
        const Page pages[] = {
            {std::nullopt, 10, 0}, {std::nullopt, 30, 0}, {work, 5, 2}, {std::nullopt, 10, 995}};
        for (const auto& query : queries) {
            for (const auto& page : pages)
                EXPECT_EQ(titles(service.history(query, page.space, page.limit, page.offset)),
                          scanned(query, page.space, page.limit, page.offset))
                    << query << " limit " << page.limit << " offset " << page.offset;
            // Every address is visited once, so the recent list is the first page.
            EXPECT_EQ(titles(service.recentHistory(query, play, 10)), scanned(query, play, 10, 0)) << query;
        }
    }

    Date base = dateFromReferenceSeconds(790000000);
    Uuid tab = Uuid::random(), work = Uuid::random(), play = Uuid::random();
};

const std::vector<std::string> queries = {
    // accents and case
    "cafe", "CAFÉ", "crème", "Café Crème", "überblick", "UBER", "istanbul", "–",
    // one and two characters
    "é", "e", "ub", "zz", "7",
    // three and more: common, frequent, rare, nothing
    "filler", "weekly", "weekly digest 4", "special.example/7", "zzzz",
    // the index's query syntax, searched for as text
    "\"", "\"hello\"", "say \"", "\"\"\"", "*", "star*", "AND", "a and b", "NEAR(", "near(x", "x, y)", "NOT",
    "^", ":", "' OR 1=1 --", "col:filler"};

TEST_F(HistorySearchIndexTest, IndexFindsWhatTheScanFinds) {
    PersistenceService service = open();
    seed(service);
    EXPECT_EQ(indexProblem(), std::nullopt);
    expectSameAsScan(service, queries);
    // Trimmed like every search.
    EXPECT_EQ(titles(service.history("  \tcafé crème\n", std::nullopt, 10, 0)),
              (std::vector<std::string>{"Le Café Crème"}));
}

// One or two characters are too few for the index: in a long history they
// still find the visits far behind the newest, in every page.
TEST_F(HistorySearchIndexTest, ShortTextsReachPastTheNewestVisits) {
    PersistenceService service = open();
    service.recordVisit("淘宝网 shopping", *Url::parse("https://shop.example/"), tab, play, base);
    service.recordVisit("QZ old page", *Url::parse("https://old.example/"), tab, play,
                        base + std::chrono::seconds(1));
    constexpr int fillers = 6000;
    for (int i = 0; i < fillers; ++i)
        service.recordVisit("Filler page " + std::to_string(i),
                            *Url::parse("https://filler.example/p/" + std::to_string(i)), tab, play,
                            base + std::chrono::seconds(10 + i));
    service.waitForPendingWrites();

    EXPECT_EQ(titles(service.history("淘宝", play, 200, 0)), (std::vector<std::string>{"淘宝网 shopping"}));
    EXPECT_EQ(titles(service.history("qz", std::nullopt, 200, 0)), (std::vector<std::string>{"QZ old page"}));
    EXPECT_EQ(titles(service.recentHistory("qz", play, 10)), (std::vector<std::string>{"QZ old page"}));
    // A common short text pages on past the newest visits to the oldest.
    EXPECT_EQ(titles(service.history("fi", play, 200, fillers - 100)),
              scanned("fi", play, 200, fillers - 100));
    const auto oldest = titles(service.history("pa", play, 200, fillers - 100));
    ASSERT_FALSE(oldest.empty());
    EXPECT_EQ(oldest.back(), "QZ old page");
}

// An index that misses a visit shows in a search (so searches do go through
// it); the next start finds it out of step and builds it anew.
TEST_F(HistorySearchIndexTest, AnIndexOutOfStepIsRebuiltAtStart) {
    {
        PersistenceService service = open();
        seed(service);
        damage("INSERT INTO PersistedHistoryVisitSearch (PersistedHistoryVisitSearch, rowid, titleFolded, "
               "urlFolded)"
               " SELECT 'delete', rowid, titleFolded, urlFolded FROM PersistedHistoryVisit"
               " WHERE title = 'Le Café Crème'");
        EXPECT_TRUE(service.history("crème", std::nullopt, 10, 0).empty());
    }
    EXPECT_TRUE(indexProblem());
    std::vector<std::string> logged;
    Log::setSink(
        [&](Log::Level, const std::string&, const std::string& message) { logged.push_back(message); });
    PersistenceService reopened = open();
    reopened.waitForPendingWrites();
    Log::setSink({});
    EXPECT_EQ(indexProblem(), std::nullopt);
    EXPECT_EQ(titles(reopened.history("crème", std::nullopt, 10, 0)),
              (std::vector<std::string>{"Le Café Crème"}));
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged[0].find("out of step"), std::string::npos) << logged[0];
}

TEST_F(HistorySearchIndexTest, WritesKeepTheIndexInStep) {
    PersistenceService service = open();
    seed(service);
    auto check = [&](const char* step) {
        EXPECT_EQ(indexProblem(), std::nullopt) << step;
        expectSameAsScan(service, {"cafe", "weekly", "renamed", "fresh", "special"});
    };

    std::unordered_set<Uuid> ids;
    for (const auto& visit : service.history("weekly digest 1", std::nullopt, 100, 0))
        ids.insert(visit.id());
    ASSERT_TRUE(service.deleteHistory(ids));
    check("deleted by ids");

    ASSERT_TRUE(service.deleteHistory(base + std::chrono::seconds(1400), work));
    check("deleted after a time in one Space");

    auto cafe = service.history("cafe", std::nullopt, 1, 0);
    ASSERT_EQ(cafe.size(), 1u);
    service.retitleVisit(cafe[0].id(), "Renamed page");
    service.waitForPendingWrites();
    EXPECT_TRUE(service.history("cafe", std::nullopt, 10, 0).empty());
    check("retitled");

    // After a clear new rows may take old row ids.
    ASSERT_TRUE(service.deleteHistory(std::nullopt, std::nullopt));
    for (int i = 0; i < 3; ++i)
        service.recordVisit("Fresh " + std::to_string(i), *Url::parse("https://fresh.example/"), tab, work,
                            base + std::chrono::seconds(i));
    service.waitForPendingWrites();
    check("cleared and recorded anew");
    EXPECT_EQ(service.history("fresh", std::nullopt, 10, 0).size(), 3u);
}

TEST_F(HistorySearchIndexTest, OldFilesGetTheIndexByMigration) {
    std::filesystem::create_directories(file().parent_path());
    {
        // A file as the program wrote it before history had an index.
        DatabaseSchema old = PersistenceSchema::history();
        old.migrations.resize(1);
        DatabaseStore store(file(), old);
        SqliteConnection& db = store.connection();
        for (int i = 0; i < visitCount; ++i) {
            db.statement("INSERT INTO PersistedHistoryVisit"
                         " (id, title, urlString, tabID, spaceID, visitedAt, titleFolded, urlFolded)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
                .bind(1, Uuid::random())
                .bind(2, titleOf(i))
                .bind(3, "https://old.example/" + std::to_string(i))
                .bind(4, tab)
                .bind(5, i % 3 == 0 ? work : play)
                .bind(6, base + std::chrono::seconds(i))
                .bind(7, foldedForSearch(titleOf(i)))
                .bind(8, "https://old.example/" + std::to_string(i))
                .run();
        }
    }
    EXPECT_TRUE(indexProblem());

    PersistenceService service = open();
    EXPECT_TRUE(service.storeFailures().empty());
    service.waitForPendingWrites();
    EXPECT_EQ(indexProblem(), std::nullopt);
    EXPECT_EQ(service.history("", std::nullopt, 2 * visitCount, 0).size(),
              static_cast<std::size_t>(visitCount));
    expectSameAsScan(service, {"cafe", "überblick", "weekly", "old.example/12", "\"hello\""});
}

// Each damage while the program runs and again at its next start: nothing is
// moved aside, every visit stays and new visits are kept; searches find what
// the scan finds, and after the start's check the index is whole again.
TEST_F(HistorySearchIndexTest, AMissingOrDamagedIndexLosesNoHistory) {
    struct Case {
        const char* name;
        const char* sql;
    } cases[] = {
        {"index dropped", "DROP TABLE IF EXISTS PersistedHistoryVisitSearch"},
        {"trigger dropped", "DROP TRIGGER IF EXISTS PersistedHistoryVisitSearchInsert"},
        {"shadow table dropped", "DROP TABLE IF EXISTS PersistedHistoryVisitSearch_idx"},
        {"index blocks overwritten",
         "UPDATE PersistedHistoryVisitSearch_data SET block = X'0102030405' WHERE id > 1"},
    };
    std::vector<std::string> logged;
    Log::setSink(
        [&](Log::Level, const std::string&, const std::string& message) { logged.push_back(message); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file().parent_path());
        std::size_t expected = visitCount;
        {
            PersistenceService service = open();
            seed(service);
            damage(c.sql);
            expectSameAsScan(service, {"cafe", "weekly", "ub"});
            service.recordVisit("Recorded while damaged", *Url::parse("https://after.example/"), tab, work,
                                base + std::chrono::seconds(visitCount));
            service.waitForPendingWrites();
            ++expected;
            EXPECT_EQ(service.history("", std::nullopt, 2 * visitCount, 0).size(), expected);
        }
        damage(c.sql);
        PersistenceService reopened = open();
        EXPECT_TRUE(reopened.storeFailures().empty());
        EXPECT_EQ(reopened.history("", std::nullopt, 2 * visitCount, 0).size(), expected);
        expectSameAsScan(reopened, {"cafe", "weekly", "while damaged"});
        reopened.waitForPendingWrites();
        EXPECT_EQ(indexProblem(), std::nullopt);
        expectSameAsScan(reopened, {"cafe", "überblick"});
    }
    Log::setSink({});
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("history search index") != std::string::npos;
    }));
}

} // namespace

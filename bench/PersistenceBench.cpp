// The workspace and history stores at the sizes users reach: 30 Spaces, 200
// folders and 2,000 tabs; 100,000 history visits. Each benchmark also times
// the bare SQLite work on the same rows and reports the ratio ("vs_bare").

#include "services/persistence/PersistenceService.h"
#include "services/persistence/SqliteConnection.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

// Removed when the program ends.
struct BenchFolder {
    // The random part of the name keeps two runs, even at the same time, out of each other's
    // files.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvane-bench-" + Uuid::random().string());
    BenchFolder() { std::filesystem::create_directories(path); }
    ~BenchFolder() {
        // With an error code a failed removal is dropped instead of thrown; an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Built on first use. Workspace and History call this while they are being constructed, so the
// folder is finished before them and, as static objects go in reverse order, destroyed after them:
// their stores close before their files are deleted.
std::filesystem::path benchFolder() {
    static BenchFolder folder;
    return folder.path;
}

BrowserWindowState generatedWorkspace(const std::string& variant) {
    BrowserWindowState state;
    Date base = dateFromReferenceSeconds(780000000);
    for (int s = 0; s < 30; ++s) {
        BrowserSpace::Fields fields;
        fields.name = "Space " + std::to_string(s) + variant;
        fields.themeColorHex = "#336699";
        fields.themeAuxiliaryColorHexes = {"#112233", "#445566"};
        fields.createdAt = base + std::chrono::seconds(s);
        state.spaces.emplace_back(std::move(fields));
    }
    // Folder f sits in Space f % 30 under folder f - 30, which has the same remainder and so lies
    // in the same Space: folder 65 is inside 35, which is inside 5, all in Space 5. Parents come
    // earlier in the list, so their ids exist when needed. The longest chains, such as 0 to 180,
    // are seven folders deep.
    for (int f = 0; f < 200; ++f) {
        const auto& space = state.spaces[static_cast<std::size_t>(f % 30)];
        std::optional<Uuid> parent;
        if (f >= 30)
            parent = state.folders[static_cast<std::size_t>(f - 30)].id;
        state.folders.push_back({Uuid::random(), "Folder " + std::to_string(f) + variant, space.id, parent,
                                 static_cast<double>(f), f % 2 == 0});
    }
    for (int t = 0; t < 2000; ++t) {
        BrowserTab::Fields fields;
        fields.spaceID = state.spaces[static_cast<std::size_t>(t % 30)].id;
        fields.title = "Tab " + std::to_string(t) + variant;
        // bareWrite dereferences the address without a check, so each generated tab needs one that
        // parses.
        fields.url =
            Url::parse("https://site" + std::to_string(t % 97) + ".example/page/" + std::to_string(t));
        // 600 bytes per tab make 1.2 MB over the 2,000 tabs, so blobs weigh in both saving and
        // loading. The fill byte wraps at 256: tab 300 is filled with 44.
        fields.faviconData = Bytes(600, static_cast<std::uint8_t>(t));
        fields.isPinned = t % 5 == 0;
        if (t % 7 == 0)
            fields.folderID = state.folders[static_cast<std::size_t>(t % 200)].id;
        fields.sortOrder = t;
        fields.lastAccessedAt = base + std::chrono::seconds(t);
        state.tabs.emplace_back(std::move(fields));
    }
    state.activeSpaceID = state.spaces[0].id;
    state.activeTabID = state.tabs[0].id;
    return state;
}

// Keeps the second variant's ids equal to the first's, so a save of it
// rewrites every row instead of replacing them.
BrowserWindowState sameRowsChanged(const BrowserWindowState& state, const std::string& variant) {
    BrowserWindowState changed = state;
    for (auto& space : changed.spaces)
        space.name += variant;
    for (auto& folder : changed.folders)
        folder.name += variant;
    for (auto& tab : changed.tabs)
        tab.title += variant;
    return changed;
}

// Member order matters: b is derived from a, so a has to be declared first. The service is given
// Workspace.sqlite, while the bare connections open the session file by the name in file, which
// has to stay the one the service uses.
struct Workspace {
    PersistenceService service{benchFolder() / "Workspace.sqlite", PersistenceSyncConfiguration::localOnly()};
    BrowserWindowState a = generatedWorkspace("");
    BrowserWindowState b = sameRowsChanged(a, " (changed)");
    std::filesystem::path file = benchFolder() / "Workspace-Session.sqlite";
    // The rows must be there before the benchmarks start: one copies the file for its bare side,
    // the other only reads.
    Workspace() { service.saveState(a); }
};

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

// The bare transaction: every Space, folder and tab row updated by rowid with
// all its columns, through prepared statements, no mapping.
void bareWrite(SqliteConnection& db, const BrowserWindowState& state) {
    // One transaction spans all 2,230 updates; otherwise SQLite would commit each row by itself
    // and the baseline would be mostly commits.
    SqliteTransaction transaction(db, SqliteTransaction::Kind::write);
    // Rowids are taken to run from 1 without gaps in each table. An UPDATE whose rowid has no row
    // changes nothing and reports no error, so missing rows would only make the baseline look
    // faster.
    std::int64_t row = 1;
    for (const auto& space : state.spaces) {
        // The colours and the appearance are bound as finished text, which keeps the joining of
        // lists out of the baseline; the colours are the two that generatedWorkspace gives each
        // Space.
        db.statement(
              "UPDATE PersistedBrowserSpace SET id = ?2, name = ?3, symbolName = ?4, themeColorHex = ?5,"
              " themeAuxiliaryColorHexes = ?6, themeAppearance = ?7, themeOpacity = ?8, themeTexture = ?9,"
              " dataStoreID = ?10, createdAt = ?11 WHERE rowid = ?1")
            .bind(1, row++)
            .bind(2, space.id)
            .bind(3, space.name)
            .bind(4, space.symbolName)
            .bind(5, space.themeColorHex)
            .bind(6, "#112233,#445566")
            .bind(7, "automatic")
            .bind(8, space.themeOpacity)
            .bind(9, space.themeTexture)
            .bind(10, space.dataStoreID)
            .bind(11, space.createdAt)
            .run();
    }
    // Rowids are counted per table, so the numbering starts again.
    row = 1;
    for (const auto& folder : state.folders) {
        db.statement(
              "UPDATE PersistedBrowserFolder SET id = ?2, name = ?3, spaceID = ?4, parentFolderID = ?5,"
              " sortOrder = ?6, isExpanded = ?7 WHERE rowid = ?1")
            .bind(1, row++)
            .bind(2, folder.id)
            .bind(3, folder.name)
            .bind(4, folder.spaceID)
            .bind(5, folder.parentFolderID)
            .bind(6, folder.sortOrder)
            .bind(7, folder.isExpanded)
            .run();
    }
    row = 1;
    for (const auto& tab : state.tabs) {
        db.statement("UPDATE PersistedBrowserTab SET id = ?2, title = ?3, urlString = ?4, faviconSymbol = ?5,"
                     " faviconData = ?6, isFavorite = ?7, isPinned = ?8, folderID = ?9, spaceID = ?10,"
                     " sortOrder = ?11, lastAccessedAt = ?12, hasBeenActivated = ?13 WHERE rowid = ?1")
            .bind(1, row++)
            .bind(2, tab.id)
            .bind(3, tab.title)
            .bind(4, tab.url->absoluteString())
            .bind(5, tab.faviconSymbol)
            .bind(6, tab.faviconData)
            .bind(7, tab.isFavorite)
            .bind(8, tab.isPinned)
            .bind(9, tab.folderID)
            .bind(10, tab.spaceID)
            .bind(11, tab.sortOrder)
            .bind(12, tab.lastAccessedAt)
            .bind(13, tab.hasBeenActivated)
            .run();
    }
    // Lies inside the timed call, so the bare time includes the commit.
    transaction.commit();
}

// The bare read: every column of every row, read as plain values.
std::size_t bareRead(SqliteConnection& db) {
    // Lengths and plain numbers are added together, so the total is no real size. It makes the
    // result depend on the values read, which keeps the compiler from dropping the work.
    std::size_t bytes = 0;
    SqliteTransaction transaction(db, SqliteTransaction::Kind::read);
    for (const char* sql :
         {"SELECT * FROM PersistedSessionState", "SELECT * FROM PersistedBrowserSpace ORDER BY createdAt",
          "SELECT * FROM PersistedBrowserFolder ORDER BY sortOrder",
          "SELECT * FROM PersistedBrowserTab ORDER BY sortOrder"}) {
        auto& statement = db.statement(sql);
        while (statement.step())
            for (int column = 0; column < 18; ++column) {
                // Tried as text first, then as bytes; what is neither is read as a number.
                if (auto text = statement.string(column))
                    bytes += text->size();
                else if (auto data = statement.data(column))
                    bytes += data->size();
                else
                    bytes += static_cast<std::size_t>(statement.real(column));
            }
        statement.reset();
    }
    transaction.commit();
    return bytes;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Times ours and the bare work in turn; ours is the reported time.
void compare(benchmark::State& state, const std::function<void(bool)>& ours,
             const std::function<void(bool)>& bare) {
    double oursTotal = 0, bareTotal = 0;
    bool flip = false;
    for (auto _ : state) {
        // True in the first iteration, false in the second, and so on. The save benchmark picks b
        // or a by it, so within a run each save brings names and titles that differ from the save
        // before; the other benchmarks ignore it.
        flip = !flip;
        auto start = Clock::now();
        ours(flip);
        auto middle = Clock::now();
        bare(flip);
        auto end = Clock::now();
        oursTotal += seconds(middle - start);
        bareTotal += seconds(end - middle);
        // Takes seconds, and only our share. The benchmarks must be registered with UseManualTime,
        // or the library would report its own time for the loop, bare work included.
        state.SetIterationTime(seconds(middle - start));
    }
    // A ratio of the totals, not a mean of ratios: 10 ms of ours against 4 ms bare gives 2.5, and
    // slow iterations weigh more. Above 1, ours is the slower side.
    state.counters["vs_bare"] = oursTotal / bareTotal;
}

void BM_SaveWholeWorkspace(benchmark::State& state) {
    Workspace& w = workspace();
    // The bare side writes a copy of the file, so both write the same rows.
    auto copy = benchFolder() / "Bare-Session.sqlite";
    // The library may call this function several times while it looks for an iteration count, and
    // VACUUM INTO refuses a target that already has content, so the earlier copy goes first.
    std::filesystem::remove(copy);
    {
        // VACUUM INTO writes a consistent copy through SQLite, including changes still in a
        // write-ahead log, which copying the file alone could miss. The block closes this
        // connection before the timing starts.
        SqliteConnection source(w.file);
        source.statement("VACUUM INTO ?1").bind(1, copy.string()).run();
    }
    SqliteConnection bare(copy);
    compare(
        state, [&](bool flip) { w.service.saveState(flip ? w.b : w.a); },
        [&](bool flip) { bareWrite(bare, flip ? w.b : w.a); });
}
BENCHMARK(BM_SaveWholeWorkspace)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadWholeWorkspace(benchmark::State& state) {
    Workspace& w = workspace();
    // Reading changes nothing, so here the bare side can open the service's own file and needs no
    // copy.
    SqliteConnection bare(w.file);
    compare(
        state, [&](bool) { benchmark::DoNotOptimize(w.service.loadState()); },
        [&](bool) { benchmark::DoNotOptimize(bareRead(bare)); });
}
BENCHMARK(BM_LoadWholeWorkspace)->UseManualTime()->Unit(benchmark::kMillisecond);

struct History {
    PersistenceService service{benchFolder() / "History.sqlite", PersistenceSyncConfiguration::localOnly()};
    std::filesystem::path file = benchFolder() / "History-History.sqlite";
    Uuid tab = Uuid::random();
    std::vector<Uuid> spaces;
    History() {
        for (int s = 0; s < 30; ++s)
            spaces.push_back(Uuid::random());
        // The fixed seed gives the same titles, hosts and choice of Space on each run, so results
        // can be compared; only the ids differ.
        std::mt19937 random(7);
        const char* words[] = {"News", "Recipes", "Weather", "Café reviews", "Maps", "Docs", "Mail", "Video"};
        Date base = dateFromReferenceSeconds(790000000);
        // Visits lie one second apart, so newest first is an unambiguous order. About one title in
        // eight, some 12,500, says "Café reviews", far more than the 150 matches the tested page
        // needs.
        for (int i = 0; i < 100000; ++i) {
            std::string title = std::string(words[random() % 8]) + " page " + std::to_string(i);
            auto url = *Url::parse("https://site" + std::to_string(random() % 500) + ".example/" +
                                   std::to_string(i));
            service.recordVisit(title, url, tab, spaces[random() % 30], base + std::chrono::seconds(i));
        }
        // recordVisit returns before its row is written. Without this wait the bare connections
        // could open a file that still lacks part of the history.
        service.waitForPendingWrites();
    }
};

History& history() {
    static History instance;
    return instance;
}

std::size_t bareSearchPage(SqliteConnection& db, const std::string& text) {
    auto& statement =
        db.statement("SELECT id, title, urlString, tabID, spaceID, visitedAt FROM PersistedHistoryVisit"
                     " WHERE (instr(title, ?1) > 0 OR instr(urlString, ?1) > 0)"
                     " ORDER BY visitedAt DESC LIMIT 50 OFFSET ?2");
    // Skips the 100 newest matches and returns up to 50, the same page that the callers ask of the
    // service.
    statement.bind(1, text).bind(2, 100);
    std::size_t rows = 0;
    while (statement.step())
        ++rows;
    statement.reset();
    return rows;
}

// A page of the History view's search: case- and diacritic-insensitive on
// our side, a plain instr scan on the bare side (the same rows match: the
// bare side searches the exact stored spelling).
void BM_HistorySearchPage(benchmark::State& state) {
    History& h = history();
    SqliteConnection bare(h.file);
    compare(
        state,
        [&](bool) { benchmark::DoNotOptimize(h.service.history("CAFE REVIEWS", std::nullopt, 50, 100)); },
        [&](bool) { benchmark::DoNotOptimize(bareSearchPage(bare, "Café reviews")); });
}
BENCHMARK(BM_HistorySearchPage)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same for a text that matches nothing: ours through the search index,
// the bare side scanning every row.
void BM_HistorySearchNoMatch(benchmark::State& state) {
    History& h = history();
    SqliteConnection bare(h.file);
    // With no match the LIMIT is never reached, so the bare side has to test the whole table.
    compare(
        state, [&](bool) { benchmark::DoNotOptimize(h.service.history("zzzz", std::nullopt, 50, 100)); },
        [&](bool) { benchmark::DoNotOptimize(bareSearchPage(bare, "zzzz")); });
}
BENCHMARK(BM_HistorySearchNoMatch)->UseManualTime()->Unit(benchmark::kMillisecond);

// Start-up: what opening both stores costs the caller over the
// 100,000-visit history (the history's full integrity check runs on the
// worker afterwards); "vs_bare" compares with opening a bare connection and
// reading the schema.
void BM_OpenStores(benchmark::State& state) {
    // Called for its effect too: the first call fills the file, which must be complete before the
    // loop opens it again.
    History& h = history();
    double oursTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto service = std::make_unique<PersistenceService>(benchFolder() / "History.sqlite",
                                                            PersistenceSyncConfiguration::localOnly());
        auto opened = Clock::now();
        {
            // The block ends before the clock is read, so closing the bare connection counts
            // towards its time.
            SqliteConnection bare(h.file);
            // SQLite opens a file lazily; reading the schema makes it really look at the file, so
            // the baseline is more than creating a handle.
            auto& statement = bare.statement("SELECT COUNT(*) FROM sqlite_schema");
            benchmark::DoNotOptimize(statement.step());
            statement.reset();
        }
        // Read before the service is destroyed, so its shutdown falls in neither total.
        auto end = Clock::now();
        service.reset(); // waits for the check, outside the timing
        oursTotal += seconds(opened - start);
        bareTotal += seconds(end - opened);
        state.SetIterationTime(seconds(opened - start));
    }
    state.counters["vs_bare"] = oursTotal / bareTotal;
}
BENCHMARK(BM_OpenStores)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the main loop pays to record a visit: the call returns before the
// row is written ("vs_bare" compares it with writing the row synchronously).
void BM_RecordVisitCall(benchmark::State& state) {
    History& h = history();
    SqliteConnection bare(h.file);
    // Parsed once outside the loop, so neither side pays for it.
    auto url = *Url::parse("https://recorded.example/");
    compare(
        state,
        [&](bool) {
            h.service.recordVisit("Recorded", url, h.tab, h.spaces[0], std::chrono::system_clock::now());
        },
        [&](bool) {
            // The bare insert goes to the same file as the service's, so each iteration adds two
            // rows to the shared history, one from each side.
            SqliteTransaction transaction(bare, SqliteTransaction::Kind::write);
            bare.statement(
                    "INSERT INTO PersistedHistoryVisit (id, title, urlString, tabID, spaceID, visitedAt)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                .bind(1, Uuid::random())
                .bind(2, "Recorded")
                .bind(3, url.absoluteString())
                .bind(4, h.tab)
                .bind(5, h.spaces[0])
                .bind(6, std::chrono::system_clock::now())
                .run();
            transaction.commit();
        });
    // Lets the queued rows reach the file before the function returns, so this benchmark's writes
    // don't run on into whatever comes next.
    h.service.waitForPendingWrites();
}
// The count is fixed because the library would otherwise choose it from our short call alone,
// while each iteration also pays for a synchronous insert. A run leaves 40,000 more rows in the
// shared history; benchmarks run in the order they are registered, so this one belongs after those
// that search or open it.
BENCHMARK(BM_RecordVisitCall)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace

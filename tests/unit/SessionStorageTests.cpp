// Saving and loading whole window states through real SQLite files.

#include "repositories/EphemeralWorkspaceRepository.h"
#include "repositories/SqliteWorkspaceRepository.h"
#include "services/persistence/PersistenceService.h"
#include "support/RawSql.h"
#include "support/TestEnvironment.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// Dereferences the parse result unchecked, so callers must pass text that parses; the tests pass
// literals.
Url url(const char* text) {
    return *Url::parse(text);
}

// Sets no id here, so tests read the id back from the finished Space when a tab, folder or active
// selection has to point at it.
BrowserSpace makeSpace(std::string name, Date createdAt, std::optional<std::string> colour = std::nullopt,
                       std::vector<std::string> further = {}) {
    BrowserSpace::Fields fields;
    fields.name = std::move(name);
    fields.themeColorHex = std::move(colour);
    fields.themeAuxiliaryColorHexes = std::move(further);
    fields.createdAt = createdAt;
    return BrowserSpace(std::move(fields));
}

// The shared URL carries a query and a fragment, so an exact comparison after loading also covers
// those parts. Callers overwrite whatever else a case needs on the returned tab.
BrowserTab makeTab(const Uuid& spaceID, std::string title, double sortOrder) {
    BrowserTab::Fields fields;
    fields.spaceID = spaceID;
    fields.title = std::move(title);
    fields.url = url("https://example.com/a?b=c#d");
    fields.sortOrder = sortOrder;
    return BrowserTab(std::move(fields));
}

using orvane::testing::runSQL;

class SessionStorageTest : public orvane::testing::EnvironmentTest {
protected:
    // The service is handed Test.sqlite, while the window state lands in Test-Session.sqlite
    // beside it. Raw SQL in these tests must go to workspaceFile(); if the service derived another
    // name, the SQL would touch a file that it does not read.
    std::filesystem::path storeURL() const { return env.tmp() / "stores" / "Test.sqlite"; }
    std::filesystem::path workspaceFile() const { return env.tmp() / "stores" / "Test-Session.sqlite"; }
    // Builds a new service over the same path on each call, so a second open() has to get its
    // answer from disk. Tests that save and load through one object keep it in a variable instead.
    PersistenceService open() const {
        return PersistenceService(storeURL(), PersistenceSyncConfiguration::localOnly());
    }

    // Two Spaces with every kind of field filled, a nested folder, a favorite
    // and tabs with and without optional values.
    BrowserWindowState richState() const {
        // The fractional second makes the exact comparisons fail if the store kept times only to
        // the second.
        Date base = dateFromReferenceSeconds(780000000.123456789);
        BrowserWindowState state;
        // List columns hold comma-separated text, so an entry with its own comma must be escaped,
        // and so must a percent sign. Without that, "odd,text%2C" would come back as two entries,
        // or with its literal %2C turned into a comma. Play is created one second after Work
        // because Spaces load by creation time, which keeps Work at index 0.
        state.spaces = {makeSpace("Work", base, "#112233", {"#445566", "odd,text%2C"}),
                        makeSpace("Play", base + 1s)};
        state.spaces[0].themeAppearance = SpaceThemeAppearance::dark;
        state.spaces[0].themeOpacity = 0.7;
        state.spaces[0].themeTexture = 0.25;
        state.spaces[1].symbolName = "emoji:🎈";
        state.spaces[1].dataStoreID = Uuid::random();

        BrowserFolder top{Uuid::random(), "Top", state.spaces[0].id, std::nullopt, 0, true};
        // Inner lies in Top and the pinned tab lies in Inner, so one state covers a folder's link
        // to its parent as well as a tab's link to a nested folder.
        BrowserFolder inner{Uuid::random(), "Inner", state.spaces[0].id, top.id, 1, false};
        state.folders = {top, inner};

        BrowserTab plain = makeTab(state.spaces[0].id, "Plain", 0);
        plain.url = std::nullopt;
        plain.lastAccessedAt = base + 3s + 17ns;
        BrowserTab pinned = makeTab(state.spaces[0].id, "Pinned", 1);
        pinned.isPinned = true;
        pinned.folderID = inner.id;
        // The zero in the middle catches bytes handled as C text, which would end after 1, 2.
        pinned.faviconData = Bytes{1, 2, 0, 3};
        pinned.favoriteTitle = "Saved";
        pinned.favoriteURL = url("https://example.org/");
        // Empty text and empty bytes are values in their own right: they must come back empty, not
        // absent.
        pinned.favoriteFaviconSymbol = "";
        pinned.favoriteFaviconData = Bytes{};
        // A tab that is no favorite loads as activated when this value is not stored. False here
        // therefore differs from the fallback and proves that the column is really written and
        // read.
        pinned.hasBeenActivated = false;
        pinned.userOpenedFile = true;
        BrowserTab favorite = makeTab(state.spaces[1].id, "Favorite", 2);
        favorite.isFavorite = true;
        favorite.hasBeenActivated = false;
        state.tabs = {plain, pinned, favorite};

        state.activeSpaceID = state.spaces[0].id;
        state.activeTabID = pinned.id;
        state.splitTabIDs = {plain.id, pinned.id};
        // Ratios are kept as text. 0.1 and 1/3 have no exact binary or short decimal form, so they
        // compare equal after loading only if enough digits are written; 1e300 needs an exponent
        // or very many digits. There are four ratios for two split tabs, and all four must
        // survive: the list is not cut to the number of tabs.
        state.splitPaneRatios = {0.1, 1.0 / 3.0, -0.0, 1e300};
        // An unknown layout name is kept as it stands; a NULL layout is what loads as
        // "horizontal".
        state.splitLayout = "no such layout";
        state.isSplitViewEnabled = true;
        return state;
    }
};

TEST_F(SessionStorageTest, WholeStateRoundTripsExactly) {
    BrowserWindowState state = richState();
    open().saveState(state);
    // A fresh service: nothing comes from memory.
    auto loaded = open().loadState();
    ASSERT_TRUE(loaded);
    // The lists are compared one by one before the whole, so a failure shows which of them
    // differs.
    EXPECT_EQ(loaded->spaces, state.spaces);
    EXPECT_EQ(loaded->folders, state.folders);
    EXPECT_EQ(loaded->tabs, state.tabs);
    EXPECT_EQ(*loaded, state);
    EXPECT_EQ(loaded->spaces[0].themeAuxiliaryColorHexes,
              (std::vector<std::string>{"#445566", "odd,text%2C"}));
}

// A file written before tabs kept whether the user opened a local file in
// them loads with no such tab, and keeps the mark from then on.
TEST_F(SessionStorageTest, AFileOfThePreviousVersionGainsTheOpenedFileMark) {
    BrowserWindowState state = richState();
    open().saveState(state);
    // Makes an old file out of a current one: the column goes and the version number steps back to
    // 2. The service that saved was a temporary, already destroyed when this runs.
    runSQL(workspaceFile(),
           "ALTER TABLE PersistedBrowserTab DROP COLUMN userOpenedFile; PRAGMA user_version = 2;");
    auto loaded = open().loadState();
    ASSERT_TRUE(loaded);
    // The pinned tab was saved with the mark set, and that went with the column, so the expected
    // tabs must lose it too.
    for (auto& tab : state.tabs)
        tab.userOpenedFile = false;
    EXPECT_EQ(loaded->tabs, state.tabs);
    // Setting the mark on another tab and saving again shows that the upgraded table has a working
    // column, not just a default on loading.
    state.tabs[0].userOpenedFile = true;
    open().saveState(state);
    EXPECT_EQ(open().loadState()->tabs, state.tabs);
}

TEST_F(SessionStorageTest, EmptyStoreLoadsNothingAndEmptyListsRoundTrip) {
    auto service = open();
    // Opening the service alone creates no session, so a first start can be told apart from a
    // saved state whose lists are empty.
    EXPECT_FALSE(service.loadState());

    BrowserWindowState state;
    // With no folders, tabs or split entries, the list columns have nothing to hold. Splitting an
    // empty text must give no entries, not one blank entry.
    state.spaces = {makeSpace("Only", dateFromReferenceSeconds(1))};
    state.activeSpaceID = state.spaces[0].id;
    service.saveState(state);
    auto loaded = service.loadState();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, state);
    EXPECT_TRUE(loaded->splitTabIDs.empty());
    EXPECT_TRUE(loaded->splitPaneRatios.empty());
}

// Each window with an id keeps its own active Space, tab and split group
// beside the shared ones, which a window without a row of its own opens
// with; only the newest few dozen windows' rows are kept.
TEST_F(SessionStorageTest, AWindowsOwnSelectionIsKeptBesideTheSharedOne) {
    auto service = open();
    BrowserWindowState state = richState();
    // Saves without a window id, which stores the Spaces, folders and tabs that the later saves do
    // not mark as changed.
    ASSERT_TRUE(service.saveState(state));
    // Moves the active Space along with the tab, since favorite lives in the second Space and
    // plain in the first. The split is switched off so that it does not compete with the single
    // active tab.
    auto selecting = [&](const BrowserTab& tab) {
        BrowserWindowState chosen = state;
        chosen.activeSpaceID = tab.spaceID;
        chosen.activeTabID = tab.id;
        chosen.isSplitViewEnabled = false;
        chosen.splitTabIDs = {};
        return chosen;
    };
    // Marks just the window state as changed and names the window. Such a save writes the window's
    // own row and the shared one, as the lookups below show.
    auto save = [&](const BrowserWindowState& chosen, const char* window) {
        WorkspaceChanges changes;
        changes.windowStateChanged = true;
        return service.saveChanges(chosen, changes, nullptr, window);
    };
    const BrowserTab& plain = state.tabs[0];
    const BrowserTab& favorite = state.tabs[2];
    // The order matters: "second" is saved last, so the shared row ends up with favorite, while
    // "first" must still answer with plain from its own row.
    ASSERT_TRUE(save(selecting(plain), "first"));
    ASSERT_TRUE(save(selecting(favorite), "second"));
    auto activeOf = [&](const char* window) { return open().loadState(nullptr, window)->activeTabID; };
    EXPECT_EQ(activeOf("first"), plain.id);
    EXPECT_EQ(activeOf("second"), favorite.id);
    EXPECT_EQ(activeOf("never saved"), favorite.id);
    auto ownFound = [&](const char* window) {
        // Starts as true, so the false expected for an unsaved window proves that the load set it.
        bool found = true;
        open().loadState(nullptr, window, &found);
        return found;
    };
    EXPECT_TRUE(ownFound("first"));
    EXPECT_FALSE(ownFound("never saved"));
    EXPECT_EQ(open().loadState()->activeTabID, favorite.id);
    EXPECT_FALSE(open().loadState(nullptr, "first")->isSplitViewEnabled);

    // With "first" and "second" this makes 42 windows, of which the newest 32 keep their rows:
    // "window 8" to "window 39". "first" had plain selected, so getting favorite shows that its
    // row is gone and the shared one answered.
    for (int window = 0; window < 40; ++window)
        ASSERT_TRUE(save(selecting(favorite), ("window " + std::to_string(window)).c_str()));
    EXPECT_EQ(activeOf("first"), favorite.id) << "a row of a window long closed is let go";
    // Counts rows through a separate connection, because loading falls back to the shared row and
    // so cannot show how many rows remain.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(workspaceFile().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM PersistedSessionState", -1, &count, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 33) << "the shared row and 32 windows' own";
    sqlite3_finalize(count);
    sqlite3_close(db);
}

TEST_F(SessionStorageTest, SaveKeepsOnlyWhatTheStateHolds) {
    auto service = open();
    BrowserWindowState state = richState();
    service.saveState(state);

    // Drop the second Space; its tab goes even though the state still lists
    // it. A tab of an unknown Space is never stored; a folder reference to a
    // folder the state lacks is cleared.
    BrowserWindowState smaller = state;
    // Removes Play but leaves its tab, Favorite, in the list, so the save itself has to leave that
    // tab out.
    smaller.spaces.pop_back();
    smaller.folders.erase(smaller.folders.begin()); // "Top": Inner's parent
    BrowserTab stray = makeTab(Uuid::random(), "Stray", 5);
    smaller.tabs.push_back(stray);
    // Index 1 is Pinned, which now names a folder that is not in the state.
    smaller.tabs[1].folderID = Uuid::random();
    service.saveState(smaller);

    auto loaded = service.loadState();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->spaces.size(), 1u);
    ASSERT_EQ(loaded->folders.size(), 1u);
    EXPECT_EQ(loaded->folders[0].name, "Inner");
    EXPECT_EQ(loaded->folders[0].parentFolderID, std::nullopt);
    // The state listed four tabs. Favorite lost its Space and Stray never had one, so Plain and
    // Pinned remain.
    ASSERT_EQ(loaded->tabs.size(), 2u);
    EXPECT_EQ(loaded->tabs[0].title, "Plain");
    EXPECT_EQ(loaded->tabs[1].title, "Pinned");
    EXPECT_EQ(loaded->tabs[1].folderID, std::nullopt);
}

TEST_F(SessionStorageTest, UnreadableValuesFallBackInsteadOfFailingTheLoad) {
    // Opened before the raw SQL because constructing the service creates the tables that the
    // inserts need.
    auto service = open();
    Uuid a = Uuid::random(), b = Uuid::random(), spaceID = Uuid::random();
    std::string aText = a.string(), bText = b.string(), space = spaceID.string();
    // Each row mixes readable and unreadable values. The id b serves both as the Space "Earlier"
    // and as a split entry, though no tab has it. Later is inserted before Earlier, so insertion
    // order would give the wrong first Space, and "junk" has the lowest creation time, so it would
    // come first if it were not dropped.
    runSQL(workspaceFile(),
           "INSERT INTO PersistedSessionState (id, activeSpaceID, splitTabIDs, splitPaneRatios, splitLayout)"
           " VALUES ('main', 'not an id', '" +
               aText + ",stray,," + bText +
               "', '0.5, 0.25,x,0.25', NULL);"
               "INSERT INTO PersistedBrowserSpace (id, name, symbolName, themeAuxiliaryColorHexes, "
               "themeAppearance,"
               " themeOpacity, createdAt) VALUES ('" +
               space +
               "', 'Later', 's', '#1,#2', 'Dark', 'x', 20),"
               " ('" +
               bText +
               "', 'Earlier', 's', NULL, 'light', 5.0, 10), ('junk', 'No id', 's', NULL, NULL, NULL, 0);"
               "INSERT INTO PersistedBrowserTab (id, title, urlString, faviconSymbol, isFavorite, spaceID,"
               " lastAccessedAt, hasBeenActivated) VALUES"
               " ('" +
               aText + "', 't1', 'not a url', 'globe', 1, '" + space +
               "', 0, NULL),"
               " ('" +
               Uuid::random().string() +
               "', 't2', NULL, 'globe', 0, '00000000-0000-0000-0000-000000000000', 0, 'yes'),"
               " ('" +
               Uuid::random().string() + "', 'no space', NULL, 'globe', 0, 'nope', 0, 1);");

    auto loaded = service.loadState();
    ASSERT_TRUE(loaded);
    // No readable active Space: the first Space by creation time.
    ASSERT_EQ(loaded->spaces.size(), 2u);
    EXPECT_EQ(loaded->spaces[0].name, "Earlier");
    EXPECT_EQ(loaded->activeSpaceID, b);
    // From "a,stray,,b" the unreadable and the blank entry are skipped and the order is kept. b
    // stays although it is no tab's id: loading does not check split entries against the tabs.
    EXPECT_EQ(loaded->splitTabIDs, (std::vector<Uuid>{a, b}));
    // The stored text is "0.5, 0.25,x,0.25". The blank before the second number does no harm, and
    // neither x nor the 0.25 after it appears in the result.
    EXPECT_EQ(loaded->splitPaneRatios, (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(loaded->splitLayout, "horizontal");
    // Exact appearance texts only; a wrong-typed opacity falls back to 0.5.
    EXPECT_EQ(loaded->spaces[1].themeAppearance, SpaceThemeAppearance::automatic);
    EXPECT_EQ(loaded->spaces[1].themeOpacity, 0.5);
    EXPECT_TRUE(loaded->spaces[1].themeAuxiliaryColorHexes.empty()); // no primary colour
    EXPECT_EQ(loaded->spaces[0].themeAppearance, SpaceThemeAppearance::light);
    // The row gives no data store id, so the Space's own id takes its place.
    EXPECT_EQ(loaded->spaces[0].dataStoreID, b);

    // Three tabs were inserted; the one whose Space id is "nope" is dropped.
    ASSERT_EQ(loaded->tabs.size(), 2u);
    // Neither row was given a sort order, so the tabs are told apart by title, not by position.
    const BrowserTab& favorite = loaded->tabs[0].title == "t1" ? loaded->tabs[0] : loaded->tabs[1];
    const BrowserTab& other = loaded->tabs[0].title == "t1" ? loaded->tabs[1] : loaded->tabs[0];
    EXPECT_EQ(favorite.url, std::nullopt);
    EXPECT_FALSE(favorite.hasBeenActivated); // not stored: activated unless a favorite
    EXPECT_TRUE(other.hasBeenActivated);
    // Model defaults load as themselves, not as fallbacks.
    EXPECT_EQ(other.spaceID, Uuid());
    EXPECT_EQ(other.lastAccessedAt, Date{});
}

TEST_F(SessionStorageTest, SessionWithoutAnySpaceOrActiveIDLoadsNothing) {
    auto service = open();
    // The row exists, yet it names no active Space and there is no Space to fall back to, unlike
    // in the test above, so there is nothing to open with.
    runSQL(workspaceFile(), "INSERT INTO PersistedSessionState (id, activeSpaceID) VALUES ('main', '')");
    EXPECT_FALSE(service.loadState());
}

TEST_F(SessionStorageTest, EphemeralRepositoryLeavesNoTrace) {
    EphemeralWorkspaceRepository ephemeral;
    // Saving must neither make the state loadable from the same object nor put it in the file that
    // the SQLite service reads.
    ephemeral.saveWorkspace(richState());
    EXPECT_FALSE(ephemeral.loadWorkspace());
    EXPECT_FALSE(open().loadState());
}

} // namespace

/*
 * Tests of the bookmark import: they lay out browser profiles on disk, run the import over them
 * and compare the outcome as short text lines, so order, titles, addresses and folder paths are
 * checked together. Small builders write property lists, JSON and SQLite data, first well-formed
 * and further down hostile. Many tests read a folder directly and get the result back at once;
 * those about remembered folders, worker errors and bounded waits start an import with a callback
 * and run the main loop until it has stored an answer. The later tests carry bookmarks on into a
 * store and check the folders and tabs made there. Files and environment variables must be in
 * place before the service or store that reads them is used.
 */
#include "services/fixtures/BrowserImportFixtures.h"
#include "services/fixtures/LaunchFixtures.h"
#include "services/import/BrowserImportService.h"
#include "services/import/FirefoxBookmarksReader.h"
#include "stores/BookmarkImportModel.h"
#include "support/FirstRun.h"
#include "support/RawSql.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <functional>
#include <sstream>

using namespace orvane;
using orvane::testing::EnvironmentTest;
using orvane::testing::runMainLoopUntil;
using orvane::testing::runSQL;
using orvane::testing::writeFile;
namespace fs = std::filesystem;
using Paths_ = std::vector<std::string>;

namespace {

// The folder is passed straight to the read, so the service needs no folder lookup, and with
// remembering turned off one test read leaves nothing behind for the next.
BrowserImportService::Result readNow(const fs::path& folder, BrowserImportSource source) {
    return BrowserImportService({}, false).read(folder, source);
}

// "title|url|A/B" per bookmark, or the error's description.
std::vector<std::string> summary(const BrowserImportService::Result& result) {
    // A failure becomes a one-line list, so tests compare it with the same kind of expectation as
    // a successful read.
    if (!result)
        return {"error: " + result.error().localizedDescription()};
    std::vector<std::string> lines;
    for (const auto& bookmark : *result) {
        std::string path;
        // Components are joined with a slash only between them: A and B give "A/B", while a
        // bookmark outside any named folder gives an empty path and its line ends in "|".
        for (const auto& component : bookmark.folderPath)
            path += (path.empty() ? "" : "/") + component;
        lines.push_back(bookmark.title + "|" + bookmark.url.absoluteString() + "|" + path);
    }
    // The count of bookmarks dropped for their depth is added as a last line only when it isn't
    // zero, so expectations for ordinary files need not mention it.
    if (result->leftOutTooDeep)
        lines.push_back("left out: " + std::to_string(result->leftOutTooDeep));
    return lines;
}

// Both texts go into the XML unescaped, so callers must not pass an ampersand or an angle bracket.
std::string plistLeaf(const std::string& url, const std::string& title) {
    return "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string><key>URLString</"
           "key><string>" +
           url + "</string><key>URIDictionary</key><dict><key>title</key><string>" + title +
           "</string></dict></dict>";
}
// The children are finished dict elements placed one after another, which lets calls nest from the
// inside out: a folder's text can be the children of the next folder.
std::string plistFolder(const std::string& title, const std::string& children) {
    return "<dict><key>Title</key><string>" + title + "</string><key>Children</key><array>" + children +
           "</array></dict>";
}
// The outermost dict is a folder itself, titled Root. That title is missing from the expected
// paths, which begin at the folders below it.
std::string plistDocument(const std::string& children) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Title</key>"
           "<string>Root</string><key>Children</key><array>" +
           children + "</array></dict></plist>";
}

// Bar children are JSON objects separated by commas, without a trailing one. Whatever is passed,
// the file also holds "O" under Other, which the expectations must count, and "W" under a root
// named workspace, which does not show up in them.
std::string chromeFile(const std::string& barChildren) {
    return R"({"roots":{"bookmark_bar":{"type":"folder","name":"Bar","children":[)" + barChildren +
           R"(]},"other":{"name":"Other","children":[{"type":"url","name":"O","url":"https://o.test/"}]},)"
           R"("workspace":{"children":[{"type":"url","name":"W","url":"https://w.test/"}]}}})";
}
// Name and address are pasted in as they are, so a quote or backslash in either would break the
// JSON.
std::string chromeURL(const std::string& name, const std::string& url) {
    return R"({"type":"url","name":")" + name + R"(","url":")" + url + R"("})";
}

// Rows are inserted without column names, so this column order is what gives the values their
// meaning. In the rows used here type 2 is a folder with no fk, and type 1 is a bookmark whose fk
// is the id of a moz_places row. Tests that want a roots table add it themselves.
const char* firefoxSchema = "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
                            "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, "
                            "parent INTEGER, position INTEGER, title TEXT, guid TEXT);";

// A places database of the schema above, filled by the given statements.
void writeFirefoxDatabase(const fs::path& file, const std::string& statements) {
    // SQLite creates a missing database file but not a missing folder, so the folder has to come
    // first.
    fs::create_directories(file.parent_path());
    // Schema and rows run as one script, with the tables ahead of the statements that fill them.
    runSQL(file, std::string(firefoxSchema) + statements);
}

// Runs the check as the unprivileged user "nobody" (the tests run as root in
// CI, and root reads any file); its exit code is the number of failures.
int asUnprivilegedUser(const std::function<int()>& check) {
    // The child works on its own copy of memory: anything the check changes is lost to the parent,
    // and a failed expectation inside it would not be recorded here. Hence the check returns a
    // count. It must stay below 100 to be told apart from the two codes used for trouble in this
    // helper.
    const pid_t child = fork();
    if (child == 0) {
        // Groups are given up before the user, because a process that is no longer root may not
        // change its groups. When the tests already run without root rights, the whole step is
        // skipped and the check runs as the current user.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        // Leaving with _exit skips destructors and exit handlers, so the child neither reports as
        // a second test run nor removes folders that the parent's objects still own.
        _exit(check());
    }
    // A child ended by a signal has no exit code and is reported as 101, so a crash in the check
    // also differs from zero.
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// A folder everyone may enter, so that the unprivileged user meets only the refusals the test makes.
fs::path openFolder(const fs::path& root) {
    // mkdtemp replaces the six X characters in place and therefore needs a writable buffer; the
    // name it returns points into this string and is copied into the path.
    std::string pattern = (root / "open-XXXXXX").string();
    fs::path folder = mkdtemp(pattern.data());
    // mkdtemp makes the folder for its owner alone, so it has to be opened explicitly before
    // another user can get in.
    fs::permissions(folder, fs::perms::all);
    // Reaching a path needs execute permission on each folder above it, so others get that bit all
    // the way up, without the right to list. Errors are ignored, since folders near the top may
    // belong to someone else and usually let others pass already.
    for (fs::path up = folder.parent_path(); up != up.root_path(); up = up.parent_path()) {
        std::error_code ec;
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add, ec);
    }
    return folder;
}

} // namespace

// The tree mixes nesting, blank texts and schemes that are not web addresses, so one read shows
// how each of them is treated.
TEST_F(EnvironmentTest, SafariReaderWalksNestedFoldersAndDropsNonWebAddresses) {
    const fs::path profile = env.root() / "safari";
    writeFile(
        profile / "Bookmarks.plist",
        plistDocument(plistFolder("A", plistLeaf("https://a.test/one", "One") +
                                           plistFolder("B", plistLeaf(" http://b.test/ ", " ") +
                                                                plistLeaf("javascript:alert(1)", "JS")) +
                                           plistLeaf("ftp://files.test/", "FTP")) +
                      plistFolder("  ", plistLeaf("HTTPS://caps.test/", "Caps"))));
    // Spaces around the second address are cut and its blank title is replaced by the host,
    // "b.test". The folder whose title is two spaces adds nothing to the path, so "Caps" ends up
    // at the top. The scheme is matched without regard to case, yet the address keeps its
    // capitals.
    EXPECT_EQ(summary(readNow(profile, BrowserImportSource::safari)),
              (Paths_{"One|https://a.test/one|A", "b.test|http://b.test/|A/B", "Caps|HTTPS://caps.test/|"}));
    // The file itself is read; a file of another name is not Safari data.
    EXPECT_EQ(summary(readNow(profile / "Bookmarks.plist", BrowserImportSource::safari)).size(), 3u);
    // The file does exist, so the error that follows comes from its name and not from a missing
    // file.
    writeFile(profile / "Other.plist", "x");
    EXPECT_EQ(summary(readNow(profile / "Other.plist", BrowserImportSource::safari)),
              (Paths_{"error: Orvane couldn’t find Safari bookmark data in that folder."}));
    // Here the name is right and the content is not, which must give the other error: the data was
    // found but could not be read.
    writeFile(env.root() / "broken" / "Bookmarks.plist", "not a property list");
    EXPECT_EQ(summary(readNow(env.root() / "broken", BrowserImportSource::safari)),
              (Paths_{"error: Orvane couldn’t read that bookmarks file."}));
}

TEST_F(EnvironmentTest, ChromiumReaderReadsEachProfileUnderItsName) {
    const fs::path root = env.root() / "chrome";
    // "Nested" has no type and still counts as a folder, the empty name gives way to the host, and
    // the mail address is dropped. The children of "Mixed" begin with a bare number, and its
    // bookmark "Lost" is absent from the expected lines: one entry that is no object costs that
    // folder its list, while the rest of the file still comes through.
    writeFile(root / "Default" / "Bookmarks",
              chromeFile(chromeURL("Home", "https://home.test/") + "," + R"({"name":"Nested","children":[)" +
                         chromeURL("", "https://deep.test/x") + "," +
                         chromeURL("Mail", "mailto:someone@example.com") + "]}," +
                         R"({"name":"Mixed","children":[1,)" + chromeURL("Lost", "https://lost.test/") +
                         "]}"));
    // With a single profile the paths begin at the bookmark root, without "Default" in front.
    EXPECT_EQ(summary(readNow(root, BrowserImportSource::chrome)),
              (Paths_{"Home|https://home.test/|Bar", "deep.test|https://deep.test/x|Bar/Nested",
                      "O|https://o.test/|Other"}));

    // A second profile changes the paths of the first one too, since each now starts with its
    // profile folder. Both files hold the same "O" address, and the copy read first is the one
    // kept.
    writeFile(root / "Profile 1" / "Bookmarks", chromeFile(chromeURL("Second", "https://second.test/")));
    // The unreadable third profile adds no lines and does not turn the result into an error,
    // because the other two gave bookmarks.
    writeFile(root / "Profile 2" / "Bookmarks", "{ broken");
    EXPECT_EQ(
        summary(readNow(root, BrowserImportSource::chrome)),
        (Paths_{"Home|https://home.test/|Default/Bar", "deep.test|https://deep.test/x|Default/Bar/Nested",
                "O|https://o.test/|Default/Other", "Second|https://second.test/|Profile 1/Bar"}))
        << "the second profile's copy of an address already met is dropped";
}

TEST_F(EnvironmentTest, ImportStopsAtTwoThousandAndKeepsTheFirstOfEachAddress) {
    std::string children;
    // Addresses repeat after 1900 entries: number 1900 has the address of number 0, number 1999
    // that of number 99, and so on up to number 2099.
    for (int i = 0; i < 2100; ++i)
        children += (i ? "," : "") +
                    chromeURL("B" + std::to_string(i), "https://many.test/" + std::to_string(i % 1900));
    writeFile(env.root() / "many" / "Bookmarks", chromeFile(children));
    const auto result = readNow(env.root() / "many", BrowserImportSource::chrome);
    ASSERT_TRUE(result);
    // The reader stops at 2000 entries, so the 100 repeats among them leave 1900.
    ASSERT_EQ(result->size(), 1900u);
    // Of the entries 0 to 1999, the last hundred repeat earlier addresses, so the final one kept
    // is number 1899. Had reading gone on to the end of the file, the "O" bookmark that chromeFile
    // adds under Other would be here as the 1901st.
    EXPECT_EQ(result->back().title, "B1899");

    // This file parses well but its one address is not a web address. An import with nothing to
    // take is reported as an error of its own, not as an empty success.
    writeFile(env.root() / "none" / "Bookmarks",
              R"({"roots":{"other":{"children":[)" + chromeURL("F", "file:///etc/passwd") + "]}}}");
    EXPECT_EQ(summary(readNow(env.root() / "none", BrowserImportSource::chrome)),
              (Paths_{"error: No web bookmarks were found there."}));
}

TEST_F(EnvironmentTest, ZirReaderFilesTabsUnderSpaceAndListsAndFallsBackToUserData) {
    const fs::path zir = env.root() / "zir";
    // The list alternates an id with the object of that id, and children stand ahead of their
    // parents, so a path can't be settled before the later entries are known. Containers tie the
    // topmost parents to a space.
    writeFile(zir / "StorableSidebar.json", R"({"sidebarSyncState":{
        "items":["t1",{"value":{"id":"t1","parentID":"inner","data":{"tab":{"savedURL":"https://zir.test/1","savedTitle":" Deep "}}}},
                 "inner",{"value":{"id":"inner","parentID":"outer","title":"Inner","data":{"list":{}}}},
                 "outer",{"value":{"id":"outer","parentID":"container","title":" ","data":{"list":{}}}},
                 "t2",{"value":{"id":"t2","parentID":"nowhere","title":"Own","data":{"tab":{"savedURL":"https://zir.test/2"}}}},
                 "t3",{"value":{"id":"t3","parentID":"container","data":{"tab":{"savedURL":"about:blank"}}}},
                 "loop",{"value":{"id":"loop","parentID":"loop","data":{"tab":{"savedURL":"https://zir.test/3"}}}}],
        "spaceModels":[{"value":{"title":"Work","containerIDs":["container"]}}]}})");
    // For "Deep" the walk goes from inner to outer to the container of "Work"; outer has a blank
    // title and is left out, giving "Work/Inner". "Own" has an unknown parent and so no path, and
    // takes its item title because no saved title exists. The item that is its own parent must not
    // trap the walk: it arrives without a path, titled by its host.
    EXPECT_EQ(summary(readNow(zir, BrowserImportSource::zir)),
              (Paths_{"Deep|https://zir.test/1|Work/Inner", "Own|https://zir.test/2|",
                      "zir.test|https://zir.test/3|"}));

    const fs::path fallback = env.root() / "zir-fallback";
    // This sidebar file is valid but empty, so the fallback has to depend on finding no bookmarks
    // and not merely on a missing file.
    writeFile(fallback / "StorableSidebar.json", R"({"sidebarSyncState":{"items":[]}})");
    writeFile(fallback / "User Data" / "Default" / "Bookmarks",
              chromeFile(chromeURL("C", "https://c.test/")));
    EXPECT_EQ(summary(readNow(fallback, BrowserImportSource::zir)),
              (Paths_{"C|https://c.test/|Bar", "O|https://o.test/|Other"}));
    // The folder exists and holds nothing, neither a sidebar file nor profiles, which is reported
    // as data not found.
    fs::create_directories(env.root() / "empty");
    EXPECT_EQ(summary(readNow(env.root() / "empty", BrowserImportSource::zir)),
              (Paths_{"error: Orvane couldn’t find Zir bookmark data in that folder."}));
}

TEST_F(EnvironmentTest, FirefoxReaderNamesRootsAndLeavesOutTags) {
    const fs::path withRoots = env.root() / "ff" / "a.default" / "places.sqlite";
    fs::create_directories(withRoots.parent_path());
    // Row 7 sits in a folder below the tags root and must vanish with it, though its address is a
    // normal one. Row 12 points to a data address. Row 10 has an empty title and lies two folders
    // deep, under A and B in the menu.
    runSQL(withRoots,
           std::string(firefoxSchema) +
               "CREATE TABLE moz_bookmarks_roots (folder_id INTEGER, root_name TEXT);"
               "INSERT INTO moz_bookmarks_roots VALUES (1,'placesRoot'),(2,'menu'),(4,'tags'),(5,'mobile');"
               "INSERT INTO moz_places VALUES (1,'https://menu.test/'),(2,'https://tagged.test/'),"
               "(3,'https://deep.test/'),(4,'data:text/plain,x'),(5,'https://mobile.test/');"
               "INSERT INTO moz_bookmarks VALUES (1,2,NULL,0,0,'root',NULL),(2,2,NULL,1,0,'menu',NULL),"
               "(4,2,NULL,1,1,'tags',NULL),(5,2,NULL,1,2,'mobile',NULL),(6,2,NULL,4,0,'a-tag',NULL),"
               "(7,1,2,6,0,'Tagged',NULL),(8,2,NULL,2,1,'A',NULL),(9,2,NULL,8,0,'B',NULL),"
               "(10,1,3,9,0,'',NULL),(11,1,1,2,0,'Menu',NULL),(12,1,4,2,2,'Data',NULL),"
               "(13,1,5,5,0,'Phone',NULL),(14,1,1,1,5,'In root',NULL);");
    // The folder above the profile is passed, and as it holds one profile the paths carry no
    // profile name. Roots get a readable name in place of their stored title: "menu" becomes
    // "Bookmarks Menu". "Phone" comes before the deeper bookmark although that one belongs to the
    // earlier root.
    EXPECT_EQ(summary(readNow(withRoots.parent_path().parent_path(), BrowserImportSource::firefox)),
              (Paths_{"Menu|https://menu.test/|Bookmarks Menu", "Phone|https://mobile.test/|Mobile Bookmarks",
                      "deep.test|https://deep.test/|Bookmarks Menu/A/B"}));

    // Current profiles have no roots table: the roots are found by their guids.
    const fs::path byGuid = env.root() / "ff" / "b.default" / "places.sqlite";
    fs::create_directories(byGuid.parent_path());
    // Without a roots table the guid column alone tells the toolbar from the tags. Row 6 hangs two
    // levels below the tags root, so leaving out tags has to follow the parents up and not just
    // look at the nearest folder.
    runSQL(byGuid, std::string(firefoxSchema) +
                       "INSERT INTO moz_places VALUES (1,'https://toolbar.test/'),(2,'https://tag.test/');"
                       "INSERT INTO moz_bookmarks VALUES (1,2,NULL,0,0,'','root________'),"
                       "(2,2,NULL,1,0,'toolbar','toolbar_____'),(3,2,NULL,1,1,'tags','tags________'),"
                       "(4,1,1,2,0,'Bar',NULL),(5,2,NULL,3,0,'t',NULL),(6,1,2,5,0,'Tag',NULL);");
    // The database file itself is passed here in place of a folder, and that is accepted as well.
    EXPECT_EQ(summary(readNow(byGuid, BrowserImportSource::firefox)),
              (Paths_{"Bar|https://toolbar.test/|Favorites"}));
    // Two profiles: each path starts with its profile folder's name.
    EXPECT_EQ(summary(readNow(env.root() / "ff", BrowserImportSource::firefox)).back(),
              "Bar|https://toolbar.test/|b.default/Favorites");

    // The file has the expected name, so it is found and then fails when opened as a database.
    writeFile(env.root() / "ff-broken" / "places.sqlite", "not a database at all, just text");
    EXPECT_EQ(summary(readNow(env.root() / "ff-broken", BrowserImportSource::firefox)),
              (Paths_{"error: Orvane couldn’t read that bookmarks file."}));

    // A damaged profile beside good ones is skipped: theirs still come.
    writeFile(env.root() / "ff" / "0.old" / "places.sqlite", "not a database at all, just text");
    const auto beside = summary(readNow(env.root() / "ff", BrowserImportSource::firefox));
    // Three bookmarks come from the first good profile and one from the second; the damaged one
    // adds nothing, though its name sorts ahead of both.
    EXPECT_EQ(beside.size(), 4u) << beside.front();
    EXPECT_EQ(beside.back(), "Bar|https://toolbar.test/|b.default/Favorites");
}

// SQLite keeps whatever bytes were written: titles, folder names and addresses
// that are not UTF-8 arrive as text every label and encoder takes.
TEST_F(EnvironmentTest, FirefoxTextThatIsNotUTF8ArrivesAsValidText) {
    const fs::path file = env.root() / "bytes" / "places.sqlite";
    // Casting a blob to TEXT stores its bytes unchecked, which puts invalid sequences into a
    // title, a folder name and an address without having to write them in this source.
    writeFirefoxDatabase(file, "INSERT INTO moz_places VALUES (1,'https://a.test/'),(2,'https://b.test/'),"
                               "(3,CAST(X'68747470733A2F2F632E746573742F70FF' AS TEXT));"
                               "INSERT INTO moz_bookmarks VALUES (1,2,NULL,0,0,'','root________'),"
                               "(2,2,NULL,1,0,'','toolbar_____'),"
                               "(3,2,NULL,2,0,CAST(X'466F6C646572E282' AS TEXT),NULL),"
                               "(4,1,1,3,0,CAST(X'4162FF63' AS TEXT),NULL),"
                               "(5,1,2,2,1,CAST(X'C3A9C300' AS TEXT),NULL),(6,1,3,2,2,'C',NULL);");
    const auto lines = summary(readNow(file, BrowserImportSource::firefox));
    // The lines are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 3u) << lines.front();
    // A replacement character stands in for what is not valid, and the good characters around it
    // are kept instead of the whole title being lost.
    EXPECT_EQ(lines[0], "\u00E9\uFFFD\uFFFD|https://b.test/|Favorites");
    // Only the start is compared, so the test does not fix how the invalid end of the address is
    // written, just that the bookmark survives.
    EXPECT_TRUE(lines[1].starts_with("C|https://c.test/p")) << lines[1];
    EXPECT_EQ(lines[2], "Ab\uFFFDc|https://a.test/|Favorites/Folder\uFFFD\uFFFD");
    // The length is passed explicitly so that the whole line is checked; with a length given, GLib
    // also rejects a zero byte, which a C string check would take for the end.
    for (const auto& line : lines)
        EXPECT_TRUE(g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) << line;
}

TEST_F(EnvironmentTest, FirefoxReaderReadsACopyOfADatabaseARunningFirefoxHolds) {
    const fs::path file = env.root() / "running" / "places.sqlite";
    fs::create_directories(file.parent_path());
    // The journal mode is stored in the database file, so the connection opened below finds
    // write-ahead logging already on.
    runSQL(file, std::string("PRAGMA journal_mode=WAL;") + firefoxSchema);
    // The running browser: its last bookmark sits in the write-ahead log, and it holds the lock.
    sqlite3* firefox = nullptr;
    // This connection stays open during the read, as a running browser's would. Closing it early
    // would remove both the lock and the log that the test is about.
    ASSERT_EQ(sqlite3_open(file.c_str(), &firefox), SQLITE_OK);
    // Turning off automatic checkpoints keeps the new rows in the log, so a reader that took only
    // the main file would find no bookmark. Exclusive locking keeps the lock after the insert has
    // finished, so opening the database in place would meet a busy error.
    ASSERT_EQ(sqlite3_exec(firefox,
                           "PRAGMA wal_autocheckpoint=0; PRAGMA locking_mode=EXCLUSIVE;"
                           "INSERT INTO moz_places VALUES (1,'https://live.test/');"
                           "INSERT INTO moz_bookmarks VALUES (1,2,NULL,0,0,'','root________'),"
                           "(2,2,NULL,1,0,'','toolbar_____'),(3,1,1,2,0,'Live',NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(summary(FirefoxBookmarksReader::readFirefoxBookmarks(file, {})),
              (Paths_{"Live|https://live.test/|Favorites"}));
    // Closing comes after the read on purpose: the last connection to close moves the log into the
    // main file and lets go of the lock.
    sqlite3_close(firefox);
    EXPECT_FALSE(fs::exists(file.string() + "-shm-copy")) << "nothing is written beside the user's database";
}

TEST_F(EnvironmentTest, RefusedFilesAndFoldersAskForAccess) {
    const fs::path open = openFolder(env.root());
    writeFile(open / "chrome" / "Default" / "Bookmarks", chromeFile(chromeURL("C", "https://c.test/")));
    // Permissions are taken away after the content is written. For this browser and the next, the
    // bookmark file itself is closed to everyone.
    fs::permissions(open / "chrome" / "Default" / "Bookmarks", fs::perms::none);
    writeFile(open / "safari" / "Bookmarks.plist", plistDocument(plistLeaf("https://s.test/", "S")));
    fs::permissions(open / "safari" / "Bookmarks.plist", fs::perms::none);
    writeFile(open / "firefox" / "locked" / "places.sqlite", "x");
    // Here the refusal sits one level higher: the profile folder is open to its owner alone, so
    // another user can't even tell whether a database is inside.
    fs::permissions(open / "firefox" / "locked", fs::perms::owner_all);
    // The folders on the way are opened to all, so the refusals come from the chosen file or
    // profile folder and not from the umask in force when they were made.
    for (const auto& dir : {open / "chrome", open / "chrome" / "Default", open / "safari", open / "firefox"})
        fs::permissions(dir, fs::perms::all);

    // This body runs in the forked child, where gtest failures would go unseen, so it counts
    // mismatches and hands the count back as the exit code.
    const int failures = asUnprivilegedUser([&] {
        const std::pair<fs::path, BrowserImportSource> cases[] = {
            {open / "chrome", BrowserImportSource::chrome},
            {open / "safari", BrowserImportSource::safari},
            {open / "firefox", BrowserImportSource::firefox},
        };
        const char* expected[] = {"Chrome", "Safari", "Firefox"};
        int failed = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto result = readNow(cases[i].first, cases[i].second);
            // A successful read counts as a failure too. The error value and its text are both
            // compared, since the message is what tells the user which browser was refused.
            if (result || result.error() != BrowserImportError::profileAccessRequired(expected[i]) ||
                result.error().localizedDescription() !=
                    "Orvane doesn’t have permission to read " + std::string(expected[i]) + "’s bookmarks.")
                ++failed;
        }
        return failed;
    });
    EXPECT_EQ(failures, 0);
}

TEST_F(EnvironmentTest, RemembersTheFolderOfASuccessfulImport) {
    writeFile(env.root() / "picked" / "Default" / "Bookmarks",
              chromeFile(chromeURL("P", "https://picked.test/")));
    writeFile(env.root() / "other" / "Default" / "Bookmarks",
              chromeFile(chromeURL("X", "https://other.test/")));
    // The lookup points to "other" while the test picks "picked", so the bookmark that comes back
    // shows which of the two folders was read. The second argument turns remembering on.
    const BrowserImportService service([&](BrowserImportSource) { return env.root() / "other"; }, true);
    EXPECT_FALSE(BrowserImportService::hasRememberedProfileFolder(BrowserImportSource::chrome));

    std::optional<BrowserImportService::Result> picked;
    service.bookmarks(env.root() / "picked", BrowserImportSource::chrome,
                      [&](auto result) { picked = result; });
    // The answer is delivered through the main loop, so the test has to run it; the optional
    // starts empty and doubles as the signal that the callback came.
    ASSERT_TRUE(runMainLoopUntil([&] { return picked.has_value(); }));
    EXPECT_TRUE(BrowserImportService::hasRememberedProfileFolder(BrowserImportSource::chrome));

    std::optional<BrowserImportService::Result> again;
    // No folder is passed this time. The lookup would lead to the bookmark "X", so getting "P"
    // shows that the remembered folder is asked first.
    service.bookmarks(BrowserImportSource::chrome, [&](auto result) { again = result; });
    ASSERT_TRUE(runMainLoopUntil([&] { return again.has_value(); }));
    EXPECT_EQ(summary(*again).front(), "P|https://picked.test/|Bar") << "the remembered folder wins";

    // A service that remembers nothing ignores it, and a folder that is gone is forgotten.
    std::optional<BrowserImportService::Result> fixture;
    // The service is a temporary and is gone at the end of this statement, before the wait below
    // starts; the import must still deliver its answer.
    BrowserImportService([&](BrowserImportSource) { return env.root() / "other"; }, false)
        .bookmarks(BrowserImportSource::chrome, [&](auto result) { fixture = result; });
    ASSERT_TRUE(runMainLoopUntil([&] { return fixture.has_value(); }));
    EXPECT_EQ(summary(*fixture).front(), "X|https://other.test/|Bar");
    // Removing the folder is enough: nothing tells the service about it, so the check itself has
    // to notice that the remembered place no longer exists.
    fs::remove_all(env.root() / "picked");
    EXPECT_FALSE(BrowserImportService::hasRememberedProfileFolder(BrowserImportSource::chrome));
    // Forgetting reaches the disk as well: the stored entry must be gone, not merely ignored.
    EXPECT_FALSE(fs::exists(BrowserImportService::profileBookmarkPath(BrowserImportSource::chrome)));
}

TEST_F(EnvironmentTest, EachImportFixtureReadsItsOneBookmark) {
    // Expected lines leave out scheme and host, which are cut from the actual line below, so the
    // table does not depend on the value of the fixture host.
    const std::tuple<const char*, BrowserImportSource, const char*> cases[] = {
        {"chrome", BrowserImportSource::chrome, "Chrome Import Fixture|/chrome-import|Bookmarks Bar"},
        {"zir", BrowserImportSource::zir, "Zir Import Fixture|/zir-import|E2E Space"},
        {"safari", BrowserImportSource::safari, "Safari Import Fixture|/safari-import|E2E Favorites"},
        {"firefox", BrowserImportSource::firefox,
         "Firefox Import Fixture|/firefox-import|Favorites/E2E Firefox"},
    };
    for (const auto& [name, source, expected] : cases) {
        auto service = LaunchFixtures::browserImportFixture(std::string(name));
        // Two layers are checked: the outer one holds a value even for a name that is not listed,
        // as the loop further down shows, while the inner one is then empty.
        ASSERT_TRUE(service && *service) << name;
        const fs::path profile = (*service)->profileFolder(source);
        EXPECT_TRUE(profile.string().starts_with(env.tmp().string())) << "a private folder below TMPDIR";
        // The browser asked for here differs from the one under test: Firefox when the row is
        // Chrome, Chrome otherwise. Its folder must be another one, so a fixture serves its data
        // for a single browser.
        EXPECT_NE((*service)->profileFolder(BrowserImportSource::chrome == source
                                                ? BrowserImportSource::firefox
                                                : BrowserImportSource::chrome),
                  profile);
        // Indexing with at makes an empty result throw and fail the test instead of reading past
        // the end.
        std::string line = summary((*service)->read(profile, source)).at(0);
        const std::string host = std::string("https://") + LaunchFixtures::fixtureTestHost;
        // A line without the host would make the position npos and replace would throw, so a
        // bookmark with a wrong address can't pass unnoticed.
        line.replace(line.find(host), host.size(), "");
        EXPECT_EQ(line, expected) << name;
        EXPECT_FALSE(BrowserImportService::hasRememberedProfileFolder(source)) << "fixtures remember nothing";
    }
    // Names are matched exactly: a capital letter, a leading space, an empty name or an unknown
    // browser selects no fixture.
    for (const char* unlisted : {"Chrome", " chrome", "", "edge"})
        EXPECT_FALSE(LaunchFixtures::browserImportFixture(std::string(unlisted)).value()) << unlisted;

    // The fixture database holds the seven rows of its three tables, also when made twice.
    const fs::path file = env.root() / "places.sqlite";
    ASSERT_TRUE(LaunchFixtures::createFirefoxImportFixture(file));
    // The second call meets a file that already has the tables and rows. It must succeed and leave
    // the same content, neither failing on existing tables nor doubling the rows counted below.
    ASSERT_TRUE(LaunchFixtures::createFirefoxImportFixture(file));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::ostringstream counts;
    for (const char* table : {"moz_bookmarks_roots", "moz_places", "moz_bookmarks", "sqlite_master"}) {
        sqlite3_stmt* statement = nullptr;
        // A table name can't be bound as a parameter in SQL, so it is joined into the text; the
        // names come from the fixed list above.
        sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM ") + table).c_str(), -1, &statement,
                           nullptr);
        sqlite3_step(statement);
        counts << sqlite3_column_int(statement, 0) << " ";
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    // Two, one and four are the rows of the three tables. The last number counts the entries in
    // SQLite's own catalogue, so an extra index or view in the fixture would show up as more than
    // three.
    EXPECT_EQ(counts.str(), "2 1 4 3 ");
    // The parent folder is missing, and SQLite does not create one, so the call has to report
    // failure.
    EXPECT_FALSE(LaunchFixtures::createFirefoxImportFixture(env.root() / "missing" / "places.sqlite"));
}

TEST_F(EnvironmentTest, UnreadableSafariFixtureAsksForAccess) {
    // Set before the fixture is made, because that is when its folder is placed below TMPDIR. The
    // open folder gives the unprivileged user a way through the test root.
    env.setVariable("TMPDIR", openFolder(env.root()).string());
    auto service = LaunchFixtures::browserImportFixture(std::string("unreadable-safari"));
    ASSERT_TRUE(service && *service);
    const fs::path profile = (*service)->profileFolder(BrowserImportSource::safari);
    // Root can read a file without permission bits, so the mode is checked here and the refusal
    // itself is tried as another user below.
    EXPECT_EQ(fs::status(profile / "Bookmarks.plist").permissions(), fs::perms::none);
    // The child uses its own copy of the service and ends without running destructors, so the
    // folder is still there for the parent's checks afterwards.
    EXPECT_EQ(asUnprivilegedUser([&] {
                  const auto result = (*service)->read(profile, BrowserImportSource::safari);
                  return result || result.error() != BrowserImportError::profileAccessRequired("Safari") ? 1
                                                                                                         : 0;
              }),
              0);
    // The path is kept before the service is released, since afterwards nothing could be asked for
    // it.
    const fs::path folder = profile.parent_path();
    service = std::nullopt;
    EXPECT_FALSE(fs::exists(folder)) << "the private folder goes with the last copy of the service";
}

TEST_F(EnvironmentTest, AFixtureThatCannotBeMadeEndsTheTestLaunch) {
    // In this style gtest starts the test program afresh for the dying part and runs this test
    // again up to that statement, which is the dependable way when threads may already be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    env.setVariable("ORVANE_UI_TESTING", "1");
    env.setVariable("ORVANE_UI_TESTING_BROWSER_IMPORT_FIXTURE", "chrome");
    // A fixture needs a folder below TMPDIR, and this one does not exist, so making it is bound to
    // fail.
    env.setVariable("TMPDIR", (env.root() / "no-such-folder").string());
    // Ending the process keeps a test launch from carrying on without its fixture, where it might
    // turn to the user's real profiles.
    EXPECT_DEATH(BookmarkImportModel::uiTestingBrowserImportService(), "");
    // The switch counts only with the value "1". With "true" the fixture variable and the unusable
    // TMPDIR are not acted on, and the call returns nothing instead of ending the process.
    env.setVariable("ORVANE_UI_TESTING", "true");
    EXPECT_FALSE(BookmarkImportModel::uiTestingBrowserImportService());
}

TEST_F(EnvironmentTest, TheStoreFilesAnImportedFixtureUnderItsBrowser) {
    // The variables come ahead of the harness, whose importer already holds the fixture service by
    // the time it can be asked for.
    env.setVariable("ORVANE_UI_TESTING", "1");
    env.setVariable("ORVANE_UI_TESTING_BROWSER_IMPORT_FIXTURE", "chrome");
    env.setVariable("ORVANE_UI_TESTING_FIXTURE", "persisted-workspace");
    orvane::testing::StoreHarness harness(std::nullopt);
    BrowserStore& store = *harness.store;
    BookmarkImportModel& importer = harness.window->bookmarkImport();
    // A fixture service must not remember folders, or a test launch would change what later
    // imports read.
    EXPECT_FALSE(importer.browserImportService().persistsProfileAccess());

    std::optional<tl::expected<InitialImportResult, BrowserImportError>> outcome;
    harness.onboarding->setInitialOnboardingStep(InitialOnboardingStep::space,
                                                 OnboardingModel::StepStorage::notStored);
    importer.importInitialBookmarks(BrowserImportSource::chrome, [&](auto result) { outcome = result; });
    // There is no main loop run before this check: on the wrong step the callback is called within
    // the request itself, with a result of zeros and no error.
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ(**outcome, InitialImportResult{}) << "only on the import step";
    EXPECT_TRUE(store.folders().empty());

    // Without this reset the wait below would end at once on the answer of the first attempt.
    outcome.reset();
    harness.onboarding->setInitialOnboardingStep(InitialOnboardingStep::importData,
                                                 OnboardingModel::StepStorage::notStored);
    importer.importInitialBookmarks(BrowserImportSource::chrome, [&](auto result) { outcome = result; });
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome) << outcome->error().localizedDescription();
    EXPECT_EQ(**outcome, (InitialImportResult{1, 0}));
    ASSERT_EQ(store.tabs().size(), 1u);
    // Imported bookmarks arrive pinned but not opened: the tab counts as never activated and no
    // tab becomes the active one.
    EXPECT_TRUE(store.tabs().front().isPinned);
    EXPECT_FALSE(store.tabs().front().hasBeenActivated);
    EXPECT_EQ(store.activeTabID(), std::nullopt);

    // Stored when the first run ends.
    orvane::testing::walkFirstRun(*harness.window);
    const auto& saved = harness.repository->stored();
    ASSERT_TRUE(saved);
    // The map points into the stored folders and is valid as long as that stored state is not
    // replaced, which holds for the lookups below.
    std::map<Uuid, const BrowserFolder*> byID;
    for (const auto& folder : saved->folders)
        byID[folder.id] = &folder;
    // The two folders are the one named after the browser and the bookmark bar inside it.
    ASSERT_EQ(saved->folders.size(), 2u);
    // Searched by title, because finishing the first run may have stored other tabs beside the
    // imported one.
    const BrowserTab* imported = nullptr;
    for (const auto& tab : saved->tabs)
        if (tab.title == "Chrome Import Fixture")
            imported = &tab;
    ASSERT_TRUE(imported && imported->folderID);
    // A folder id without a stored folder makes at throw, so a dangling reference fails the test.
    const BrowserFolder* bar = byID.at(*imported->folderID);
    EXPECT_EQ(bar->name, "Bookmarks Bar");
    ASSERT_TRUE(bar->parentFolderID);
    EXPECT_EQ(byID.at(*bar->parentFolderID)->name, "Imported from Chrome");

    // An importer error leaves the workspace alone.
    outcome.reset();
    // The step is set again because the first run has been walked to its end, and off the import
    // step the request would return zeros instead of trying to read.
    harness.onboarding->setInitialOnboardingStep(InitialOnboardingStep::importData,
                                                 OnboardingModel::StepStorage::notStored);
    importer.importInitialBookmarks(env.root() / "nothing", BrowserImportSource::safari,
                                    [&](auto result) { outcome = result; });
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error(), BrowserImportError::profileDataNotFound("Safari"));
    // Still the two folders of the successful import: the failed one left no empty folder behind.
    EXPECT_EQ(store.folders().size(), 2u);
}

TEST_F(EnvironmentTest, AddInitialBookmarksBuildsOneFolderPerPath) {
    orvane::testing::StoreHarness harness(std::nullopt);
    BrowserStore& store = *harness.store;
    BookmarkImportModel& importer = harness.window->bookmarkImport();
    // The title also serves as the host name of the address and so has to be valid there; the
    // parse result is used without a check.
    auto bookmark = [](const char* title, std::vector<std::string> path) {
        return ImportedBrowserBookmark{title, *Url::parse(std::string("https://") + title + ".test/"), path};
    };
    // An empty list adds no tabs, and no outer folder either: the next call gets the same name
    // without a number, and three folders are counted after it.
    EXPECT_EQ(importer.addInitialBookmarks({}, "Imported from Safari"), 0u);
    // The second path has spaces around A and must land in the same A as the first; the fourth
    // consists of a blank name and so falls to the outer folder.
    EXPECT_EQ(importer.addInitialBookmarks({bookmark("one", {"A"}), bookmark("two", {" A ", "B"}),
                                            bookmark("three", {"A"}), bookmark("four", {"  "})},
                                           "Imported from Safari"),
              4u);
    std::map<std::string, std::string> placed; // tab -> folder name and order
    auto folderName = [&](const Uuid& id) {
        for (const auto& folder : store.folders())
            if (folder.id == id)
                return folder.name;
        return std::string("?");
    };
    // Each entry records the folder and the place in it, so one comparison covers the grouping and
    // the order.
    for (const auto& tab : store.tabs())
        if (tab.folderID)
            placed[tab.title] = folderName(*tab.folderID) + "#" + std::to_string(int(tab.sortOrder));
    // Places are counted per folder: "one" and "three" are 0 and 1 in A, while "two" starts again
    // at 0 in B and "four" at 0 in the outer folder.
    EXPECT_EQ(placed,
              (std::map<std::string, std::string>{
                  {"one", "A#0"}, {"two", "B#0"}, {"three", "A#1"}, {"four", "Imported from Safari#0"}}));
    EXPECT_EQ(store.folders().size(), 3u);
    // The name differs from the existing folder in capitals alone, which still counts as taken.
    // The new import therefore gets its own folder with a 2 added instead of being mixed into the
    // first.
    importer.addInitialBookmarks({bookmark("five", {})}, "imported from safari");
    EXPECT_EQ(store.folders().back().name, "imported from safari 2");
}

namespace {

// Folders nested this deep hold a bookmark no reader takes; one near the top is kept.
constexpr int hostileDepth = 10000;

// Openings and closings grow side by side and the deep bookmark goes between them, so the JSON is
// balanced at any depth and its nesting, not a syntax error, is what is tested.
std::string deepChromeFile() {
    std::string deep = chromeURL("Deep", "https://deep.test/");
    std::string open, close;
    for (int i = 0; i < hostileDepth; ++i) {
        open += R"({"name":"F","children":[)";
        close += "]}";
    }
    return R"({"roots":{"bookmark_bar":{"name":"Bar","children":[)" +
           chromeURL("Near", "https://near.test/") + "," + open + deep + close + "]}}}";
}

// The depth can be chosen because two limits are tested: 300 levels can still be parsed and lose
// just the deep bookmark, while the default depth makes the whole file unreadable.
std::string deepSafariFile(int depth = hostileDepth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<dict><key>Title</key><string>F</string><key>Children</key><array>";
        close += "</array></dict>";
    }
    return plistDocument(plistLeaf("https://near.test/", "Near") + open +
                         plistLeaf("https://deep.test/", "Deep") + close);
}

// The same list in the binary form.
std::string binaryPlist(const std::string& xml) {
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string binary(bytes, length);
    std::free(bytes);
    plist_free(root);
    return binary;
}

// A binary list of arrays each holding the next, written by hand: too deep
// for any library to build.
std::string deepBinaryPlist(std::uint32_t levels) {
    // With two levels the first array starts at byte 8 and takes four bytes, one marker and a
    // three-byte reference to object 1. The empty array follows at byte 12, and the offset table
    // starts at byte 13. Writing in a loop needs no recursion, however many levels are asked for.
    std::string data = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < levels; ++i) {
        offsets.push_back(std::uint32_t(data.size()));
        // The innermost array is empty and has no reference, which ends the chain without pointing
        // to an object that does not exist.
        if (i + 1 == levels) {
            data += char(0xA0);
            break;
        }
        data += char(0xA1);
        // References take three bytes, highest first. Two bytes would stop at 65,535, too few for
        // the million levels used below.
        for (int shift : {16, 8, 0})
            data += char(((i + 1) >> shift) & 0xFF);
    }
    // Writes the highest byte first, as the format demands: 258 in four bytes becomes 0, 0, 1, 2.
    auto bigEndian = [&](std::uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i)
            data += char((value >> (8 * i)) & 0xFF);
    };
    // Taken before the offsets are appended, since the closing block has to say where the table
    // begins.
    const std::uint64_t table = data.size();
    for (auto offset : offsets)
        bigEndian(offset, 4);
    // The closing block is 32 bytes long: six zero bytes, two sizes, then the object count, the
    // index of the top object and the table position. The sizes must match the widths written
    // above, or a reader would look in the wrong places.
    data += std::string(6, '\0');
    data += char(4); // offset size
    data += char(3); // reference size
    bigEndian(levels, 8);
    bigEndian(0, 8);
    bigEndian(table, 8);
    return data;
}

void writeDeepFirefoxDatabase(const fs::path& file) {
    fs::create_directories(file.parent_path());
    // The recursive query makes 10,000 folder rows in one statement, with ids 4 to 10003. Row 4
    // hangs below the toolbar, row 5 below row 4, and so on; the deep bookmark gets id 10004 and
    // sits in folder 10003.
    runSQL(file,
           std::string(firefoxSchema) +
               "INSERT INTO moz_places VALUES (1,'https://near.test/'),(2,'https://deep.test/');"
               "INSERT INTO moz_bookmarks VALUES (1,2,NULL,0,0,'','root________'),"
               "(2,2,NULL,1,0,'','toolbar_____'),(3,1,1,2,0,'Near',NULL);"
               "WITH RECURSIVE chain(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM chain WHERE i < " +
               std::to_string(hostileDepth + 3) +
               ") INSERT INTO moz_bookmarks SELECT i, 2, NULL, CASE i WHEN 4 THEN 2 ELSE i - 1 END, 0, 'F', "
               "NULL FROM chain;"
               "INSERT INTO moz_bookmarks VALUES (" +
               std::to_string(hostileDepth + 4) + ",1,2," + std::to_string(hostileDepth + 3) +
               ",0,'Deep',NULL);");
}

// A database whose roots table is a view counting up from 1 without end,
// cut by the given clause.
void writeFirefoxDatabaseWithRoots(const fs::path& file, const std::string& cut) {
    // The first row of the view names folder 1, which holds a good bookmark, so the profile is
    // unreadable because of the view alone. Creating a view runs nothing; the counting starts when
    // a reader selects from it.
    writeFirefoxDatabase(
        file, "INSERT INTO moz_places VALUES (1,'https://near.test/');"
              "INSERT INTO moz_bookmarks VALUES (1,2,NULL,0,0,'Menu',NULL),(2,1,1,1,0,'Near',NULL);"
              "CREATE VIEW moz_bookmarks_roots AS WITH RECURSIVE counting(i) AS (SELECT 1 UNION ALL "
              "SELECT i + 1 FROM counting) SELECT i AS folder_id, 'other' AS root_name FROM counting " +
                  cut + ";");
}

std::string deepZirFile() {
    // Near stands directly in the container. Folder l0 has the container as parent, l1 has l0, up
    // to l9999, which holds the deep bookmark. The JSON itself stays shallow: the depth lies in
    // the parent ids, so it is met when paths are built and not while parsing.
    std::string items =
        R"("n",{"value":{"id":"n","parentID":"c","data":{"tab":{"savedURL":"https://near.test/","savedTitle":"Near"}}}})";
    for (int i = 0; i < hostileDepth; ++i)
        items += ",\"l" + std::to_string(i) + R"(",{"value":{"id":"l)" + std::to_string(i) +
                 R"(","parentID":")" + (i ? "l" + std::to_string(i - 1) : std::string("c")) +
                 R"(","title":"F","data":{"list":{}}}})";
    items += R"(,"d",{"value":{"id":"d","parentID":"l)" + std::to_string(hostileDepth - 1) +
             R"(","data":{"tab":{"savedURL":"https://deep.test/","savedTitle":"Deep"}}}})";
    return R"({"sidebarSyncState":{"items":[)" + items +
           R"(],"spaceModels":[{"value":{"title":"Work","containerIDs":["c"]}}]}})";
}

void makeFifo(const fs::path& file) {
    fs::create_directories(file.parent_path());
    // Opening a FIFO for reading normally waits until someone opens it for writing, and no one
    // does here. The assertion leaves this helper alone, which is why it returns nothing.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
}

void linkToDevZero(const fs::path& file) {
    fs::create_directories(file.parent_path());
    // The device gives zero bytes without end and reports no useful size, so a reader that follows
    // the link and reads to the end would fill memory.
    fs::create_symlink("/dev/zero", file);
}

// A file that says it holds this many bytes, without taking the disk space.
void makeSparse(const fs::path& file, std::uintmax_t size) {
    fs::create_directories(file.parent_path());
    // Some content is written first, then the size is raised; file systems with sparse files keep
    // the added part as a hole that reads as zeros.
    writeFile(file, "{");
    fs::resize_file(file, size);
}

} // namespace

// Each row a profile a crafted or broken file makes hostile. Read through the
// service's worker, as the import step does, with a bounded wait: a reader
// that blocks or swells fails the row instead of the run.
TEST_F(EnvironmentTest, HostileFilesEndInAnAnswerWithoutBlockingOrSwelling) {
    const std::string unreadable = "error: Orvane couldn’t read that bookmarks file.";
    // One byte above the limit, so the row checks the boundary itself and not just some very large
    // size.
    const std::uintmax_t tooLargeDocument = BrowserImportReading::maximumDocumentBytes + 1;
    // Each row gets a fresh profile folder, which its make function fills, and states the exact
    // lines expected, including the count of bookmarks left out.
    struct Case {
        const char* name;
        BrowserImportSource source;
        std::function<void(const fs::path&)> make;
        Paths_ expected;
    };
    const Case cases[] = {
        {"Chromium: a FIFO",
         BrowserImportSource::chrome,
         [](auto& p) { makeFifo(p / "Default/Bookmarks"); },
         {unreadable}},
        {"Chromium: a link to /dev/zero",
         BrowserImportSource::chrome,
         [](auto& p) { linkToDevZero(p / "Default/Bookmarks"); },
         {unreadable}},
        {"Chromium: an oversized file",
         BrowserImportSource::chrome,
         [&](auto& p) { makeSparse(p / "Default/Bookmarks", tooLargeDocument); },
         {unreadable}},
        {"Chromium: a damaged file is not an empty one",
         BrowserImportSource::chrome,
         [](auto& p) { writeFile(p / "Default/Bookmarks", R"({"roots":{"other":{"children":[)"); },
         {unreadable}},
        {"Chromium: a 10,000-deep chain",
         BrowserImportSource::chromium,
         [](auto& p) { writeFile(p / "Default/Bookmarks", deepChromeFile()); },
         {"Near|https://near.test/|Bar", "left out: 1"}},
        {"Safari: a FIFO",
         BrowserImportSource::safari,
         [](auto& p) { makeFifo(p / "Bookmarks.plist"); },
         {unreadable}},
        {"Safari: a link to /dev/zero",
         BrowserImportSource::safari,
         [](auto& p) { linkToDevZero(p / "Bookmarks.plist"); },
         {unreadable}},
        {"Safari: an oversized file",
         BrowserImportSource::safari,
         [&](auto& p) { makeSparse(p / "Bookmarks.plist", tooLargeDocument); },
         {unreadable}},
        {"Safari: a chain past the folder limit",
         BrowserImportSource::safari,
         [](auto& p) { writeFile(p / "Bookmarks.plist", deepSafariFile(300)); },
         {"Near|https://near.test/|", "left out: 1"}},
        {"Safari: the same in the binary form",
         BrowserImportSource::safari,
         [](auto& p) { writeFile(p / "Bookmarks.plist", binaryPlist(deepSafariFile(300))); },
         {"Near|https://near.test/|", "left out: 1"}},
        // The property-list parser recurses once per level: these never reach it.
        {"Safari: a 10,000-deep chain",
         BrowserImportSource::safari,
         [](auto& p) { writeFile(p / "Bookmarks.plist", deepSafariFile()); },
         {unreadable}},
        {"Safari: a binary list nested 1,000,000 deep",
         BrowserImportSource::safari,
         [](auto& p) { writeFile(p / "Bookmarks.plist", deepBinaryPlist(1000000)); },
         {unreadable}},
        {"Firefox: a FIFO",
         BrowserImportSource::firefox,
         [](auto& p) { makeFifo(p / "a/places.sqlite"); },
         {unreadable}},
        {"Firefox: a link to /dev/zero",
         BrowserImportSource::firefox,
         [](auto& p) { linkToDevZero(p / "a/places.sqlite"); },
         {unreadable}},
        {"Firefox: a log that is a FIFO",
         BrowserImportSource::firefox,
         [](auto& p) {
             // The database on its own is readable, as a later row shows, so the refusal is owed
             // to the log. It is also built first, because SQLite would look at a log of that name
             // when opening the file.
             writeDeepFirefoxDatabase(p / "a/places.sqlite");
             makeFifo(p / "a/places.sqlite-wal");
         },
         {unreadable}},
        {"Firefox: an oversized database",
         BrowserImportSource::firefox,
         [](auto& p) { makeSparse(p / "a/places.sqlite", BrowserImportReading::maximumDatabaseBytes + 1); },
         {unreadable}},
        {"Firefox: a 10,000-deep chain",
         BrowserImportSource::firefox,
         [](auto& p) { writeDeepFirefoxDatabase(p / "a/places.sqlite"); },
         {"Near|https://near.test/|Favorites", "left out: 1"}},
        // Its tables may be views: one that never answers, one longer than any profile.
        {"Firefox: a roots table that never ends",
         BrowserImportSource::firefox,
         [](auto& p) { writeFirefoxDatabaseWithRoots(p / "a/places.sqlite", "WHERE i < 0"); },
         {unreadable}},
        {"Firefox: a roots table of a million rows",
         BrowserImportSource::firefox,
         [](auto& p) { writeFirefoxDatabaseWithRoots(p / "a/places.sqlite", "LIMIT 1000000"); },
         {unreadable}},
        {"Zir: a FIFO sidebar falls back to the Chromium files",
         BrowserImportSource::zir,
         [](auto& p) {
             // A sidebar that can't be read is treated like one without bookmarks: the Chromium
             // files beside it still give their result.
             makeFifo(p / "StorableSidebar.json");
             writeFile(p / "User Data/Default/Bookmarks", chromeFile(chromeURL("C", "https://c.test/")));
         },
         {"C|https://c.test/|Bar", "O|https://o.test/|Other"}},
        {"Zir: a 10,000-deep chain",
         BrowserImportSource::zir,
         [](auto& p) { writeFile(p / "StorableSidebar.json", deepZirFile()); },
         {"Near|https://near.test/|Work", "left out: 1"}},
    };
    // One service handles all rows in turn, so a row that left it stuck or damaged would also show
    // in those after it.
    const BrowserImportService service({}, false);
    int row = 0;
    for (const auto& c : cases) {
        // Numbered folders keep the rows apart, so no row finds files made by an earlier one.
        const fs::path profile = env.root() / ("hostile-" + std::to_string(row++));
        c.make(profile);
        std::optional<BrowserImportService::Result> result;
        service.bookmarks(profile, c.source, [&](auto answer) { result = std::move(answer); });
        // An assertion and not an expectation, because the next line reads the result, which is
        // empty if no answer came in time.
        ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 20)) << c.name << ": no answer";
        EXPECT_EQ(summary(*result), c.expected) << c.name;
    }
}

// Whatever a reader or the folder lookup throws on the worker comes back as an
// answer; the process goes on.
TEST_F(EnvironmentTest, AnExceptionOnTheImportWorkerBecomesAnAnswer) {
    // The return type is spelled out because a body that only throws would otherwise be taken to
    // return nothing and would not fit the lookup.
    const BrowserImportService service(
        [](BrowserImportSource) -> fs::path { throw std::runtime_error("profile lookup failed"); }, false);
    std::optional<BrowserImportService::Result> result;
    service.bookmarks(BrowserImportSource::firefox, [&](auto answer) { result = std::move(answer); });
    ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 10));
    // The text of the exception does not reach the user; the answer is the general message for a
    // file that could not be read.
    EXPECT_EQ(summary(*result), (Paths_{"error: Orvane couldn’t read that bookmarks file."}));
}

// Without a chosen folder nothing was "that folder": the text says no profile was found.
TEST_F(EnvironmentTest, AnImportFromTheUsualPlaceSaysWhenNoProfileIsThere) {
    const BrowserImportService service([&](BrowserImportSource) { return env.root() / "no-firefox"; }, false);
    std::optional<BrowserImportService::Result> usual, chosen;
    // Both imports are started before either is waited for, so two answers may be under way at
    // once and each has to reach its own callback.
    service.bookmarks(BrowserImportSource::firefox, [&](auto answer) { usual = std::move(answer); });
    service.bookmarks(env.root() / "picked", BrowserImportSource::firefox,
                      [&](auto answer) { chosen = std::move(answer); });
    ASSERT_TRUE(runMainLoopUntil([&] { return usual.has_value() && chosen.has_value(); }, 10));
    EXPECT_EQ(summary(*usual), (Paths_{"error: Orvane couldn’t find a Firefox profile on this computer."}));
    EXPECT_EQ(summary(*chosen),
              (Paths_{"error: Orvane couldn’t find Firefox bookmark data in that folder."}));
}

// Where an import finds each browser's profiles, for the home layouts
// browsers make today. $HOME is the test's own folder throughout, never the
// user database's home.
TEST_F(EnvironmentTest, ProfilesAreFoundWhereTheBrowsersKeepThem) {
    using S = BrowserImportSource;
    // A dash says that this browser must count as having no profile. Browsers that a row does not
    // mention are not checked.
    struct Case {
        const char* name;
        std::optional<std::string> configHome; // below the test root; nullopt leaves it unset
        std::vector<std::string> dataFiles;    // below $HOME, or "$CONFIG/..." below the config home
        std::vector<std::pair<S, std::string>>
            expected; // source -> suggested folder ("-" for none with data)
    };
    // In the second row the older folder exists but holds a crash report and no database, so the
    // choice has to follow the data and not the first folder present. In the third, Chrome's data
    // lies below the default config folder while another one is set, and must not be found.
    const Case cases[] = {
        {"~/.mozilla/firefox",
         std::nullopt,
         {".mozilla/firefox/abc.default-esr/places.sqlite"},
         {{S::firefox, "~/.mozilla/firefox"}, {S::chrome, "-"}, {S::chromium, "-"}}},
        {"~/.config/mozilla/firefox, as Firefox ESR on Debian 12 makes new profiles, beside a stale "
         "~/.mozilla",
         std::nullopt,
         {".mozilla/firefox/Crash Reports/events/x", ".config/mozilla/firefox/xyz.default-esr/places.sqlite"},
         {{S::firefox, "~/.config/mozilla/firefox"}}},
        {"$XDG_CONFIG_HOME elsewhere",
         "elsewhere",
         {"$CONFIG/chromium/Default/Bookmarks", "$CONFIG/mozilla/firefox/p.default/places.sqlite",
          ".config/google-chrome/Default/Bookmarks"},
         {{S::chromium, "$CONFIG/chromium"}, {S::firefox, "$CONFIG/mozilla/firefox"}, {S::chrome, "-"}}},
        {"Chrome and Chromium both present",
         std::nullopt,
         {".config/google-chrome/Default/Bookmarks", ".config/chromium/Default/Bookmarks"},
         {{S::chrome, "~/.config/google-chrome"}, {S::chromium, "~/.config/chromium"}, {S::firefox, "-"}}},
        {"snap and flatpak homes",
         std::nullopt,
         {"snap/chromium/common/chromium/Default/Bookmarks",
          ".var/app/org.mozilla.firefox/.mozilla/firefox/q.default/places.sqlite"},
         {{S::chromium, "~/snap/chromium/common/chromium"},
          {S::firefox, "~/.var/app/org.mozilla.firefox/.mozilla/firefox"}}},
    };
    int row = 0;
    for (const auto& c : cases) {
        const fs::path home = env.root() / ("home-" + std::to_string(row));
        // The row number is added so that a separate config folder is not shared: the third row,
        // number 2, gets "elsewhere2". Otherwise the usual folder below home is meant.
        const fs::path config =
            c.configHome ? env.root() / (*c.configHome + std::to_string(row)) : home / ".config";
        ++row;
        env.setVariable("HOME", home.string());
        // An empty optional removes the variable, so a value from the machine running the tests or
        // from an earlier row can't redirect the lookup.
        env.setVariable("XDG_CONFIG_HOME",
                        c.configHome ? std::optional<std::string>(config.string()) : std::nullopt);
        // The prefix "$CONFIG/" is eight characters long, so the rest is a path below the config
        // folder. One letter is enough as content, since these checks look for profiles without
        // reading bookmarks.
        for (const auto& file : c.dataFiles)
            writeFile(file.starts_with("$CONFIG/") ? config / file.substr(8) : home / file, "x");
        // Turns a real path back into the table's notation. The config folder is shortened only
        // where a row sets one; without that it is shown as part of home, as in
        // "~/.config/chromium".
        auto named = [&](const fs::path& folder) {
            const std::string text = folder.string();
            if (text.starts_with(config.string()) && c.configHome)
                return "$CONFIG" + text.substr(config.string().size());
            if (text.starts_with(home.string()))
                return "~" + text.substr(home.string().size());
            return text;
        };
        // Made after the variables and files of the row are in place, so whatever it looks up
        // comes from this row's layout.
        const BrowserImportService service; // the program's own: the default folders, remembering on
        for (const auto& [source, folder] : c.expected) {
            const std::string label = std::string(c.name) + ": " + BrowserImportSources::name(source);
            EXPECT_EQ(service.hasProfile(source), folder != "-") << label;
            // For a browser without data the suggested folder is left unchecked; the table states
            // just that no profile is found.
            if (folder != "-") {
                EXPECT_EQ(named(BrowserImportSources::suggestedProfileFolder(source)), folder) << label;
            }
        }
        EXPECT_TRUE(BrowserImportSources::userHomeDirectory() == home)
            << c.name << ": $HOME, not the user database's";
    }
}

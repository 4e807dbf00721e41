/*
 * Reads bookmarks from Firefox's SQLite databases without running SQLite on the originals: each
 * one is copied, with its write-ahead log, into a temporary folder, and the copy is queried.
 * firefoxBookmarks() finds the databases and merges their lists, while readFirefoxBookmarks()
 * handles a single one. It first learns the special folders from readRoots(), then loads the
 * bookmark rows into memory, and at last climbs from each bookmark through its parents to build
 * the path. Both queries go through stepAll() under one ReadingDeadline, so a reading cut short
 * gives an error and not a partial list.
 */
#include "services/import/FirefoxBookmarksReader.h"

#include "platform/Localization.h"
#include "platform/Paths.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace orvane::FirefoxBookmarksReader {
namespace fs = std::filesystem;
using namespace BrowserImportReading;
namespace {

const char* const fileName = "places.sqlite";
const char* const sourceName = "Firefox";

// One row of moz_bookmarks with its address from moz_places. The code below relies on type 1 for a
// bookmark and 2 for a folder; a row without an address has an empty url.
struct FirefoxNode {
    std::int64_t id = 0;
    std::int64_t parentID = 0;
    int type = 0;
    std::string title;
    std::string url;
};

// The v2 form puts off the real close while statements are still open, where sqlite3_close() would
// refuse and leave the connection open.
struct CloseConnection {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// A folder of our own below the temporary directory, removed with its holder.
class PrivateFolder {
public:
    PrivateFolder() {
        // mkdtemp() writes the final name over the X's, so it needs a buffer of its own that it
        // may change. If it fails, path_ stays empty, which copyDatabase() and the destructor both
        // check.
        std::string pattern = (Paths::temporaryDirectory() / "orvane-firefox-import-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~PrivateFolder() {
        if (path_.empty())
            return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Two holders of one path would each remove the folder, the first while the other still uses
    // it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Null when the statement does not compile, for instance because a table is missing. readRoots()
// depends on that to tell the two database layouts apart.
Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

std::string sqliteString(sqlite3_stmt* statement, int column) {
    // The text must be asked for before its length, because the conversion to text can change the
    // byte count. The bytes are copied at once, as SQLite's pointer does not outlast the next
    // step, and the explicit length keeps text with a zero byte whole.
    const auto* text = sqlite3_column_text(statement, column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Folders with a special meaning, by id. A named one ends the climb and gives the path its
// translated first folder; an excluded one drops the bookmarks whose climb reaches it. Root names
// not listed in apply() are ignored, so such folders count as ordinary ones.
struct Roots {
    std::unordered_map<std::int64_t, std::string> named;
    std::unordered_set<std::int64_t> excluded;

    void apply(std::int64_t folderID, const std::string& rootName) {
        if (rootName == "toolbar")
            named[folderID] = tr("Favorites");
        else if (rootName == "menu")
            named[folderID] = tr("Bookmarks Menu");
        else if (rootName == "unfiled")
            named[folderID] = tr("Other Bookmarks");
        else if (rootName == "mobile")
            named[folderID] = tr("Mobile Bookmarks");
        else if (rootName == "tags" || rootName == "placesRoot")
            excluded.insert(folderID);
    }
};

// The file comes from elsewhere, and its tables may be views that never end
// or never answer: a real profile's bookmarks are read well within these.
constexpr int maximumRows = 500'000;
// Caps a single value through SQLite's own length limit, while the next constant caps titles and
// addresses summed over all rows. Many values that each pass the first limit can still exceed the
// second.
constexpr int maximumTextBytes = 16 * 1024 * 1024;
constexpr std::size_t maximumTotalTextBytes = 256 * 1024 * 1024;
constexpr auto longestReading = std::chrono::seconds(10);

// Ends the statements of a connection, once the reading has taken too long.
class ReadingDeadline {
public:
    // SQLite calls passed() about every 10,000 of its internal instructions and interrupts the
    // statement when the answer is not zero. The end time is fixed here once, so the roots query
    // and the bookmarks query share the ten seconds.
    explicit ReadingDeadline(sqlite3* db) : db_(db), end_(std::chrono::steady_clock::now() + longestReading) {
        sqlite3_progress_handler(db_, 10'000, &ReadingDeadline::passed, this);
    }
    // The handler holds a pointer to this object and has to be taken off before it dies. The
    // connection must still be open then, so declare the deadline after it.
    ~ReadingDeadline() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    ReadingDeadline(const ReadingDeadline&) = delete;
    ReadingDeadline& operator=(const ReadingDeadline&) = delete;

private:
    static int passed(void* self) {
        return std::chrono::steady_clock::now() > static_cast<ReadingDeadline*>(self)->end_ ? 1 : 0;
    }
    sqlite3* db_;
    std::chrono::steady_clock::time_point end_;
};

// Reads every row while row() answers true; false when the reading ended
// early (busy past the timeout, an error, the deadline, more rows than any
// profile has, or row() refused more), so that a partial result is never
// taken for a whole one.
template <typename Row> bool stepAll(sqlite3_stmt* statement, Row&& row) {
    int rc;
    int rows = 0;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // The count is checked before row() is called, so row 500,001 is refused unseen.
        if (++rows > maximumRows || !row(statement))
            return false;
    }
    return rc == SQLITE_DONE;
}

// Current Firefox keeps no roots table; its roots carry fixed guids.
std::optional<Roots> rootsByGuid(sqlite3* db) {
    Roots roots;
    Statement statement = prepare(db, "SELECT id, guid FROM moz_bookmarks WHERE guid IN ('root________', "
                                      "'toolbar_____', 'menu________', 'unfiled_____', 'mobile______', "
                                      "'tags________')");
    // Not an error: without special folders, paths are built from the stored titles alone. If
    // moz_bookmarks itself is missing, the main query fails later and reports it.
    if (!statement)
        return roots;
    // Translates the guids into the names used by the older roots table, so that Roots::apply()
    // serves both layouts.
    const std::pair<const char*, const char*> names[] = {
        {"root________", "placesRoot"}, {"toolbar_____", "toolbar"}, {"menu________", "menu"},
        {"unfiled_____", "unfiled"},    {"mobile______", "mobile"},  {"tags________", "tags"}};
    const bool complete = stepAll(statement.get(), [&](sqlite3_stmt* row) {
        const std::string guid = sqliteString(row, 1);
        for (const auto& [fixed, rootName] : names)
            if (guid == fixed)
                roots.apply(sqlite3_column_int64(row, 0), rootName);
        return true;
    });
    if (!complete)
        return std::nullopt;
    return roots;
}

std::optional<Roots> readRoots(sqlite3* db) {
    Statement statement = prepare(db, "SELECT folder_id, root_name FROM moz_bookmarks_roots");
    // A statement that does not compile is taken to mean that there is no roots table. Once the
    // table can be queried, a failure while reading it is final and is not retried by guid.
    if (!statement)
        return rootsByGuid(db);
    Roots roots;
    const bool complete = stepAll(statement.get(), [&](sqlite3_stmt* row) {
        roots.apply(sqlite3_column_int64(row, 0), sqliteString(row, 1));
        return true;
    });
    if (!complete)
        return std::nullopt;
    return roots;
}

// Copies the database and its write-ahead log into the folder; the copy's path.
std::optional<fs::path> copyDatabase(const fs::path& database, const fs::path& folder) {
    // An empty path means that the temporary folder could not be made.
    if (folder.empty())
        return std::nullopt;
    const fs::path copy = folder / fileName;
    // copyRegularFile() returns something that tests true on failure, so this branch is the
    // failing one.
    if (copyRegularFile(database, copy, maximumDatabaseBytes))
        return std::nullopt;
    // The log counts against the same limit as the database.
    std::error_code ec;
    // Measured on the copy, because the original may change while the browser runs. The
    // subtraction below is unsigned and relies on the copy being no larger than
    // maximumDatabaseBytes.
    const std::uintmax_t size = fs::file_size(copy, ec);
    if (ec)
        return std::nullopt;
    // SQLite finds the log by name alone, so the copy's log must be the copy's path plus "-wal".
    // Only a log that is plainly absent is passed over: one that exists but cannot be copied fails
    // the whole step, since the newest bookmarks may be in it alone.
    const fs::path wal = database.string() + "-wal";
    if (fs::symlink_status(wal, ec).type() != fs::file_type::not_found &&
        copyRegularFile(wal, copy.string() + "-wal", maximumDatabaseBytes - size))
        return std::nullopt;
    fs::permissions(folder, fs::perms::owner_all, ec);
    return copy;
}

} // namespace

Result<Bookmarks> readFirefoxBookmarks(const fs::path& database,
                                       const std::vector<std::string>& profilePrefix) {
    // Declared before the connection and so destroyed after it: the database is closed before its
    // folder is removed.
    PrivateFolder folder;
    const auto copy = copyDatabase(database, folder.path());
    if (!copy)
        return tl::unexpected(BrowserImportError::unreadableFile());

    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(copy->c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    // Ownership is taken before the result is checked, because SQLite can hand back a handle even
    // when opening fails, and that one has to be closed too.
    Connection db(handle);
    if (opened != SQLITE_OK || !db)
        return tl::unexpected(BrowserImportError::unreadableFile());
    // The file comes from elsewhere: its schema may not run functions with side effects.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // The limits have to be in place before readRoots(), which already runs a query on the copied
    // file.
    sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, maximumTextBytes);
    sqlite3_busy_timeout(db.get(), 1000);
    const ReadingDeadline deadline(db.get());

    const auto roots = readRoots(db.get());
    if (!roots)
        return tl::unexpected(BrowserImportError::unreadableFile());

    // The left join keeps folders, which have no row in moz_places; an inner join would drop them
    // and break the climb through the parents. COALESCE turns missing titles and addresses into
    // empty text.
    Statement statement = prepare(db.get(), "SELECT b.id, b.parent, b.type, COALESCE(b.title, ''), "
                                            "COALESCE(p.url, '')\nFROM moz_bookmarks b\n"
                                            "LEFT JOIN moz_places p ON p.id = b.fk\n"
                                            "ORDER BY b.parent, b.position");
    if (!statement)
        return tl::unexpected(BrowserImportError::unreadableFile());
    std::unordered_map<std::int64_t, FirefoxNode> nodes;
    // Keeps the order of the query, which the hash map loses.
    std::vector<std::int64_t> bookmarkIDs;
    std::size_t textBytes = 0;
    const bool complete = stepAll(statement.get(), [&](sqlite3_stmt* row) {
        FirefoxNode node{sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1),
                         sqlite3_column_int(row, 2), sqliteString(row, 3), sqliteString(row, 4)};
        // Sizes and id are used before the move below empties the node's strings. The row that
        // crosses the limit is still stored, but the false it returns makes the whole reading
        // fail.
        textBytes += node.title.size() + node.url.size();
        if (node.type == 1)
            bookmarkIDs.push_back(node.id);
        nodes[node.id] = std::move(node);
        return textBytes <= maximumTotalTextBytes;
    });
    if (!complete)
        return tl::unexpected(BrowserImportError::unreadableFile());

    // Where a bookmark goes: its folder path, or why it is left out.
    struct Placement {
        enum class Kind { kept, excluded, tooDeep } kind = Kind::kept;
        std::vector<std::string> path;
    };
    // Climbs from a folder to the top, gathering titles from the inside out. With "Work" inside
    // the toolbar folder, components becomes {"Work", "Favorites"} in an untranslated interface
    // and is reversed at the end to Favorites, Work, behind the profile prefix.
    auto placement = [&](std::int64_t folderID) {
        Placement result;
        std::vector<std::string> components;
        std::unordered_set<std::int64_t> visited;
        std::int64_t current = folderID;
        for (;;) {
            // Ids below 1 mark the top. A folder met twice means a cycle, such as 5 under 6 and 6
            // under 5, which would otherwise keep the loop running; the titles gathered so far are
            // then used.
            if (current < 1 || !visited.insert(current).second)
                break;
            // The current folder is already in the set, so exactly maximumNesting folders pass and
            // one more is too deep. A named root counts as one of them.
            if (visited.size() > std::size_t(maximumNesting)) {
                result.kind = Placement::Kind::tooDeep;
                return result;
            }
            // The toolbar and the other named folders lie below placesRoot, but the climb stops at
            // them first. What reaches placesRoot has therefore passed through no named folder.
            if (roots->excluded.contains(current)) {
                result.kind = Placement::Kind::excluded;
                return result;
            }
            if (auto named = roots->named.find(current); named != roots->named.end()) {
                components.push_back(named->second);
                break;
            }
            auto found = nodes.find(current);
            if (found == nodes.end())
                break;
            // A parent of another type or with a blank title adds nothing to the path, yet the
            // climb goes on through it.
            if (found->second.type == 2) {
                if (auto title = cleanedFolderName(found->second.title); !title.empty())
                    components.push_back(std::move(title));
            }
            current = found->second.parentID;
        }
        result.path = profilePrefix;
        result.path.insert(result.path.end(), components.rbegin(), components.rend());
        return result;
    };

    // Rows come by parent and then position, as the query orders them.
    Bookmarks bookmarks;
    for (const auto id : bookmarkIDs) {
        // The id was stored together with its node, so this lookup inserts nothing.
        const FirefoxNode& node = nodes[id];
        auto url = webURL(node.url);
        if (!url)
            continue;
        auto place = placement(node.parentID);
        // The loop goes on after the list is full, so that this count still covers the remaining
        // bookmarks.
        if (place.kind == Placement::Kind::tooDeep)
            ++bookmarks.leftOutTooDeep;
        if (place.kind != Placement::Kind::kept || bookmarks.size() >= maximumBookmarks)
            continue;
        bookmarks.push_back({bookmarkTitle(node.title, *url), *url, std::move(place.path)});
    }
    return bookmarks;
}

Result<Bookmarks> firefoxBookmarks(const fs::path& url) {
    auto databases = candidateFiles(fileName, url, 2, sourceName);
    if (!databases)
        return tl::unexpected(databases.error());
    if (databases->empty())
        return tl::unexpected(BrowserImportError::profileDataNotFound(sourceName));
    Bookmarks bookmarks;
    // Holds the first failure only, and it is used when no database gave a bookmark. One damaged
    // profile beside a readable but empty one is thus reported as a failure.
    std::optional<BrowserImportError> failure;
    for (const auto& database : *databases) {
        std::vector<std::string> prefix;
        if (databases->size() > 1) {
            if (auto profile = cleanedFolderName(database.parent_path().filename().string());
                !profile.empty())
                prefix.push_back(profile);
        }
        auto read = readFirefoxBookmarks(database, prefix);
        // A profile that cannot be read (an old one, a damaged file) is
        // skipped while others give bookmarks; alone, it is reported.
        if (!read) {
            if (!failure)
                failure = read.error();
            continue;
        }
        // insert() carries over the bookmarks but not the left-out count, which is added
        // separately.
        bookmarks.insert(bookmarks.end(), read->begin(), read->end());
        bookmarks.leftOutTooDeep += read->leftOutTooDeep;
        if (bookmarks.size() >= maximumBookmarks)
            break;
    }
    if (bookmarks.empty() && failure)
        return tl::unexpected(*failure);
    // Each database may fill the limit by itself, so the sum can exceed it: were the limit 2000,
    // lists of 1500 and 1200 would make 2700, and the last 700, all from the second, would go.
    if (bookmarks.size() > maximumBookmarks)
        bookmarks.erase(bookmarks.begin() + maximumBookmarks, bookmarks.end());
    return bookmarks;
}

} // namespace orvane::FirefoxBookmarksReader

/*
 * Generates a small browser profile on disk and an import service that reads it, so an import can
 * run against known bookmarks. A fixture name selects the browser source and folder name, a writer
 * fills that folder, and the service receives a resolver that answers with it for that one source.
 * A shared holder owns the temporary folder from before the first file is written, so an error on
 * the way also deletes what exists. Errors travel up as text, an absent or unknown name is an
 * empty result, and the UI testing entry point alone turns an error into an abort.
 */
#include "stores/BrowserImportFixtures.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "stores/LaunchFixtures.h"

#include <nlohmann/json.hpp>
#include <plist/plist.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>

namespace orvane::LaunchFixtures {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

// The path is joined directly to the host, so it must begin with a slash.
std::string fixtureAddress(const char* path) {
    return std::string("https://") + fixtureTestHost + path;
}

// The private folder the fixture profile lives in; removed with its last holder.
struct FixtureFolder {
    fs::path path;
    // The error_code overload keeps a failed removal from throwing, which would end the program
    // because destructors are noexcept.
    ~FixtureFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

tl::expected<void, std::string> write(const fs::path& file, const std::string& contents) {
    if (auto error = BrowserImportReading::writeFileAtomically(file, contents))
        return tl::unexpected("cannot write " + file.string() + ": " + error.message());
    return {};
}

tl::expected<void, std::string> makeFolder(const fs::path& folder) {
    std::string error;
    if (!Paths::ensureDirectory(folder, &error))
        return tl::unexpected("cannot create " + folder.string() + ": " + error);
    return {};
}

// Inside plain braces the JSON library turns pairs that start with a string into an object;
// json::array keeps "children" a list even with its single entry.
std::string chromeBookmarks() {
    return json{{"roots",
                 {{"bookmark_bar",
                   {{"type", "folder"},
                    {"name", "Bookmarks Bar"},
                    {"children", json::array({{{"type", "url"},
                                               {"name", "Chrome Import Fixture"},
                                               {"url", fixtureAddress("/chrome-import")}}})}}}}}}
        .dump();
}

// The item belongs to the space through "fixture-space-container", which is its parentID and the
// one entry of the space's containerIDs; changing one without the other breaks that link.
std::string zirSidebar() {
    const json item = {
        {"id", "fixture-item"},
        {"parentID", "fixture-space-container"},
        {"title", "Zir Import Fixture"},
        {"data",
         {{"tab", {{"savedURL", fixtureAddress("/zir-import")}, {"savedTitle", "Zir Import Fixture"}}}}}};
    const json space = {{"title", "E2E Space"}, {"containerIDs", json::array({"fixture-space-container"})}};
    return json{{"sidebarSyncState",
                 {{"items", {{"fixture-item", {{"value", item}}}}},
                  {"spaceModels", {{"fixture-space", {{"value", space}}}}}}}}
        .dump();
}

// Built from the inside out: the bookmark leaf, the folder around it, then the root list.
tl::expected<std::string, std::string> safariBookmarks() {
    auto dictionary = [](std::initializer_list<std::pair<const char*, plist_t>> entries) {
        plist_t dict = plist_new_dict();
        // The dictionary takes over each value, as an array does with its element, so leaf and
        // folder must not be freed separately.
        for (const auto& [key, value] : entries)
            plist_dict_set_item(dict, key, value);
        return dict;
    };
    auto array = [](plist_t element) {
        plist_t list = plist_new_array();
        plist_array_append_item(list, element);
        return list;
    };
    plist_t leaf =
        dictionary({{"WebBookmarkType", plist_new_string("WebBookmarkTypeLeaf")},
                    {"URLString", plist_new_string(fixtureAddress("/safari-import").c_str())},
                    {"URIDictionary", dictionary({{"title", plist_new_string("Safari Import Fixture")}})}});
    plist_t folder = dictionary({{"WebBookmarkType", plist_new_string("WebBookmarkTypeList")},
                                 {"Title", plist_new_string("E2E Favorites")},
                                 {"Children", array(leaf)}});
    // Freeing the root frees the whole tree, on the early error return as well.
    std::unique_ptr<void, void (*)(plist_t)> root(
        dictionary(
            {{"WebBookmarkType", plist_new_string("WebBookmarkTypeList")}, {"Children", array(folder)}}),
        plist_free);
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &data, &length);
    if (!data)
        return tl::unexpected(std::string("cannot encode the Safari property list"));
    // A binary property list can contain zero bytes, so the string is made from the length and not
    // from a terminator.
    std::string bytes(data, length);
    free(data);
    return bytes;
}

struct FixtureFiles {
    BrowserImportSource source;
    const char* profileFolder;
};

// Matching is exact and case-sensitive. This is also the gate for writeProfile, which has no
// answer for unknown names, so a new fixture needs an entry in both.
std::optional<FixtureFiles> fixtureNamed(const std::string& name) {
    using S = BrowserImportSource;
    if (name == "unreadable-safari")
        return FixtureFiles{S::safari, "MissingOrvaneUITestSafariProfile"};
    if (name == "chrome")
        return FixtureFiles{S::chrome, "OrvaneUITestChromeProfile"};
    if (name == "zir")
        return FixtureFiles{S::zir, "OrvaneUITestZirProfile"};
    if (name == "firefox")
        return FixtureFiles{S::firefox, "OrvaneUITestFirefoxProfile"};
    if (name == "safari")
        return FixtureFiles{S::safari, "OrvaneUITestSafariProfile"};
    return std::nullopt;
}

// Expects a name that fixtureNamed accepted: whatever matches no branch falls through to the
// readable Safari bookmarks at the end.
tl::expected<void, std::string> writeProfile(const std::string& name, const fs::path& profile) {
    // Handled before the shared makeFolder because this bookmarks file sits one level deeper, in
    // "Default".
    if (name == "chrome") {
        if (auto made = makeFolder(profile / "Default"); !made)
            return made;
        return write(profile / "Default" / "Bookmarks", chromeBookmarks());
    }
    if (auto made = makeFolder(profile); !made)
        return made;
    if (name == "unreadable-safari") {
        // The file is written first and loses its permissions afterwards, since it could not be
        // opened for writing in the other order. It then exists but an ordinary user cannot read
        // it.
        const fs::path file = profile / "Bookmarks.plist";
        if (auto written = write(file, "unreadable Safari fixture"); !written)
            return written;
        std::error_code ec;
        fs::permissions(file, fs::perms::none, ec);
        if (ec)
            return tl::unexpected("cannot remove the permissions of " + file.string() + ": " + ec.message());
        return {};
    }
    if (name == "zir")
        return write(profile / "StorableSidebar.json", zirSidebar());
    if (name == "firefox")
        return createFirefoxImportFixture(profile / "places.sqlite");
    auto plist = safariBookmarks();
    if (!plist)
        return tl::unexpected(plist.error());
    return write(profile / "Bookmarks.plist", *plist);
}

} // namespace

tl::expected<void, std::string> createFirefoxImportFixture(const fs::path& file) {
    std::error_code ec;
    // Left in place, an old database would make the CREATE TABLE statements fail. The exists test
    // comes first because remove also returns false for a missing file.
    if (fs::exists(file, ec) && !fs::remove(file, ec))
        return tl::unexpected("cannot remove " + file.string() + ": " + ec.message());
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK || !db) {
        // SQLite can hand back a connection even when opening fails, and closing a null one does
        // nothing.
        sqlite3_close(db);
        return tl::unexpected("cannot create " + file.string());
    }
    // The parent column nests the rows: bookmark 4 lies in folder 3, that in toolbar 2, that in
    // root 1. Bookmark 4 finds its address through fk 1, the id of the moz_places row.
    const std::string sql = "CREATE TABLE moz_bookmarks_roots (folder_id INTEGER, root_name TEXT);\n"
                            "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);\n"
                            "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, "
                            "parent INTEGER, position INTEGER, title TEXT);\n"
                            "INSERT INTO moz_bookmarks_roots VALUES (1, 'placesRoot');\n"
                            "INSERT INTO moz_bookmarks_roots VALUES (2, 'toolbar');\n"
                            "INSERT INTO moz_places VALUES (1, '" +
                            fixtureAddress("/firefox-import") +
                            "');\n"
                            "INSERT INTO moz_bookmarks VALUES (1, 2, NULL, 0, 0, 'root');\n"
                            "INSERT INTO moz_bookmarks VALUES (2, 2, NULL, 1, 0, 'toolbar');\n"
                            "INSERT INTO moz_bookmarks VALUES (3, 2, NULL, 2, 0, 'E2E Firefox');\n"
                            "INSERT INTO moz_bookmarks VALUES (4, 1, 1, 3, 0, 'Firefox Import Fixture');\n";
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // The message belongs to the connection, so it is copied before the close.
    const std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        return tl::unexpected("cannot fill " + file.string() + ": " + message);
    return {};
}

tl::expected<std::optional<BrowserImportService>, std::string>
browserImportFixture(const std::optional<std::string>& name) {
    if (!name)
        return std::nullopt;
    const auto fixture = fixtureNamed(*name);
    if (!fixture)
        return std::nullopt;
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // ending in them.
    std::string pattern = (Paths::temporaryDirectory() / "orvane-import-fixture-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return tl::unexpected("cannot create a private folder below " + Paths::temporaryDirectory().string());
    auto folder = std::make_shared<FixtureFolder>(FixtureFolder{pattern});
    const fs::path profile = folder->path / fixture->profileFolder;
    // On failure the local holder is the last one, so returning deletes the half-made profile.
    if (auto written = writeProfile(*name, profile); !written)
        return tl::unexpected(written.error());

    const BrowserImportSource fixtureSource = fixture->source;
    // Only the fixture's own source is redirected: with "chrome", a request for Safari still gets
    // its suggested folder.
    BrowserImportService service(
        [fixtureSource, profile](BrowserImportSource source) {
            return source == fixtureSource ? profile : BrowserImportSources::suggestedProfileFolder(source);
        },
        false);
    // The resolver captures just the path, not the holder; without this the folder would be
    // deleted as this function returns.
    service.setKeepAlive(folder);
    return service;
}

std::optional<BrowserImportService> uiTestingBrowserImportService() {
    if (!Paths::isUITesting())
        return std::nullopt;
    // An unset variable gives null, which must not reach std::string; it becomes an absent name
    // and so no service.
    const char* name = std::getenv("ORVANE_UI_TESTING_BROWSER_IMPORT_FIXTURE");
    auto service = browserImportFixture(name ? std::optional<std::string>(name) : std::nullopt);
    if (!service) {
        Log::failure("make the browser import fixture", service.error());
        std::abort();
    }
    return *service;
}

} // namespace orvane::LaunchFixtures

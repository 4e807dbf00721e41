/*
 * Lays out the folders of the website data stores and records their identifiers in a JSON file.
 * registerIdentifier creates a store's data and cache folders and then adds it to the record,
 * while storedIdentifiers joins the record with the folders found on disk. cookieFile also
 * examines the cookie database and moves a damaged one aside. The record is read afresh whenever
 * it is needed.
 */
#include "services/pages/WebsiteDataStoreRegistry.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "services/persistence/PersistenceError.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace orvane {

namespace {

std::filesystem::path registryFile() {
    return WebsiteDataStoreRegistry::rootDirectory() / "registry.json";
}

} // namespace

std::filesystem::path WebsiteDataStoreRegistry::rootDirectory() {
    return Paths::applicationSupportDirectory() / "WebsiteDataStores";
}

std::filesystem::path WebsiteDataStoreRegistry::dataDirectory(const Uuid& identifier) {
    return rootDirectory() / identifier.string() / "data";
}

std::filesystem::path WebsiteDataStoreRegistry::cacheDirectory(const Uuid& identifier) {
    return rootDirectory() / identifier.string() / "cache";
}

// May rename the file on disk, so it belongs before the cookie database is opened for use.
std::filesystem::path WebsiteDataStoreRegistry::cookieFile(const Uuid& identifier) {
    auto file = dataDirectory(identifier) / "cookies.sqlite";
    std::error_code missing;
    // An error while looking counts as no file, and the path is returned unexamined.
    if (!std::filesystem::exists(file, missing))
        return file;
    // Read only, and not waited for: a file another process holds, or one that
    // cannot be read, is not damaged, and stays.
    sqlite3* db = nullptr;
    int status = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Opening alone does not read the content; this query makes SQLite load the header and schema,
    // where a file that is no database shows itself.
    if (status == SQLITE_OK)
        status = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // The handle must be closed even after a failed open, and before the file may be moved; null
    // is accepted.
    sqlite3_close(db);
    const auto error = PersistenceError::fromSqlite(status, sqlite3_errstr(status));
    if (error.code != PersistenceError::Code::databaseCorrupt)
        return file;
    std::string reason;
    if (auto aside = Paths::moveAside(file, "damaged", &reason))
        Log::write(Log::Level::warning, "Website data",
                   "The cookie file " + file.string() + " was damaged (" + error.description() +
                       "); it was kept aside as " + aside->string() + " and a new one started");
    else
        Log::failure("keep aside the damaged cookie file " + file.string(), reason);
    // The path is the same whether or not the move worked.
    return file;
}

std::vector<Uuid> WebsiteDataStoreRegistry::registeredIdentifiers() {
    std::ifstream in(registryFile(), std::ios::binary);
    if (!in)
        return {};
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, bad text gives a discarded value, which is no array and so ends
    // as an empty list.
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    std::vector<Uuid> ids;
    if (!json.is_array())
        return ids;
    for (const auto& item : json) {
        if (!item.is_string())
            continue;
        // Repeats are dropped and the first place counts: A, B, A gives A, B.
        if (auto id = Uuid::parse(item.get<std::string>());
            id && std::find(ids.begin(), ids.end(), *id) == ids.end())
            ids.push_back(*id);
    }
    return ids;
}

// Recorded identifiers come first in their recorded order, then those known only from a folder
// name. A store whose record was lost is thus still found.
std::vector<Uuid> WebsiteDataStoreRegistry::storedIdentifiers() {
    auto ids = registeredIdentifiers();
    std::vector<Uuid> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(rootDirectory(), error), end; !error && entry != end;
         entry.increment(error)) {
        // A separate error code, so that an entry whose type cannot be read is skipped without
        // ending the walk.
        std::error_code kind;
        if (!entry->is_directory(kind))
            continue;
        if (auto id = Uuid::parse(entry->path().filename().string());
            id && std::find(ids.begin(), ids.end(), *id) == ids.end())
            found.push_back(*id);
    }
    // The folders' order is the file system's: sorted, every clear goes the same way.
    std::sort(found.begin(), found.end(),
              [](const Uuid& a, const Uuid& b) { return a.string() < b.string(); });
    ids.insert(ids.end(), found.begin(), found.end());
    return ids;
}

bool WebsiteDataStoreRegistry::registerIdentifier(const Uuid& identifier) {
    std::string error;
    // Folders come before the record: if recording fails, storedIdentifiers still finds the store
    // by its folder. They are ensured for a known identifier too, which brings back deleted ones.
    if (!Paths::ensureDirectory(dataDirectory(identifier), &error) ||
        !Paths::ensureDirectory(cacheDirectory(identifier), &error)) {
        Log::failure("create website data folders", error);
        return false;
    }
    auto ids = registeredIdentifiers();
    if (std::find(ids.begin(), ids.end(), identifier) != ids.end())
        return true;
    // The file is rewritten from the identifiers that could be read, so unreadable entries and
    // repeats disappear with this write.
    ids.push_back(identifier);
    auto json = nlohmann::json::array();
    for (const auto& id : ids)
        json.push_back(id.string());
    if (auto failure = Paths::writeAtomically(registryFile(), json.dump())) {
        Log::failure("record website data store", failure->reason);
        return false;
    }
    return true;
}

} // namespace orvane

// The cookie file of a website data store: a damaged one is kept aside so
// that the engine can start a new one, and anything else is left as it is.

#include "services/pages/WebsiteDataStoreRegistry.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>

using namespace orvane;
using orvane::testing::EnvironmentTest;
using orvane::testing::readFile;
using orvane::testing::writeFile;
namespace fs = std::filesystem;

namespace {

std::set<std::string> entries(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

void writeCookieDatabase(const fs::path& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT);"
                           "INSERT INTO moz_cookies (name, value) VALUES ('signedin', 'yes');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

class CookieFileTest : public EnvironmentTest {};

// Records the id while every write of the list fails: no space left.
bool registerOnAFullDisk(const Uuid& identifier) {
    const fs::path list = WebsiteDataStoreRegistry::rootDirectory() / "registry.json";
    fs::path temporary = list;
    temporary += ".tmp";
    fs::create_symlink("/dev/full", temporary);
    const bool recorded = WebsiteDataStoreRegistry::registerIdentifier(identifier);
    fs::remove(temporary);
    return recorded;
}

} // namespace

TEST_F(CookieFileTest, ADamagedFileIsKeptAsideAndAnyOtherStays) {
    const Uuid store = Uuid::random();
    ASSERT_TRUE(WebsiteDataStoreRegistry::registerIdentifier(store));
    const fs::path folder = WebsiteDataStoreRegistry::dataDirectory(store);
    const fs::path file = folder / "cookies.sqlite";

    EXPECT_EQ(WebsiteDataStoreRegistry::cookieFile(store), file);
    EXPECT_FALSE(fs::exists(file)) << "asking makes no file";

    writeCookieDatabase(file);
    const std::string stored = readFile(file);
    EXPECT_EQ(WebsiteDataStoreRegistry::cookieFile(store), file);
    EXPECT_EQ(readFile(file), stored) << "a sound file is left as it is";
    {
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(WebsiteDataStoreRegistry::cookieFile(store), file);
        EXPECT_TRUE(fs::exists(file)) << "a file another connection holds is not damaged";
        sqlite3_close(writer);
    }

    const struct {
        const char* name;
        std::string content;
    } damaged[] = {
        {"not a database", std::string(4096, 'x')},
        {"a database's first bytes, cut short", stored.substr(0, 100)},
    };
    for (const auto& item : damaged) {
        SCOPED_TRACE(item.name);
        writeFile(file, item.content);
        EXPECT_EQ(WebsiteDataStoreRegistry::cookieFile(store), file);
        EXPECT_FALSE(fs::exists(file)) << "the damaged file is out of the engine's way";
        int kept = 0;
        for (const auto& name : entries(folder))
            if (name.starts_with("cookies-damaged-") && readFile(folder / name) == item.content)
                ++kept;
        EXPECT_EQ(kept, 1) << "kept aside whole, beside where it was";
    }
}

// The list of stores tells which ones "Clear browsing data" empties: a full
// disk while a new store is recorded keeps the list as it was.
TEST_F(CookieFileTest, AFullDiskKeepsTheStoresListedBefore) {
    const Uuid first = Uuid::random();
    ASSERT_TRUE(WebsiteDataStoreRegistry::registerIdentifier(first));
    EXPECT_FALSE(registerOnAFullDisk(Uuid::random()));
    EXPECT_TRUE(
        fs::is_regular_file(fs::symlink_status(WebsiteDataStoreRegistry::rootDirectory() / "registry.json")));
    EXPECT_EQ(WebsiteDataStoreRegistry::registeredIdentifiers(), std::vector<Uuid>{first});
}

// Clearing every store finds each store folder on disk, also one the list
// lacks: its recording failed, or the list itself was lost.
TEST_F(CookieFileTest, EveryStoreOnDiskIsFoundWhenTheListLacksIt) {
    const Uuid first = Uuid::random();
    ASSERT_TRUE(WebsiteDataStoreRegistry::registerIdentifier(first));
    const Uuid second = Uuid::random();
    ASSERT_FALSE(registerOnAFullDisk(second));
    // Neither a folder named otherwise nor a file is a store.
    fs::create_directories(WebsiteDataStoreRegistry::rootDirectory() / "not-a-store");
    writeFile(WebsiteDataStoreRegistry::rootDirectory() / Uuid::random().string(), "a file");

    EXPECT_EQ(WebsiteDataStoreRegistry::storedIdentifiers(), (std::vector<Uuid>{first, second}))
        << "the recorded ones first, then the one the list lacks";

    fs::remove(WebsiteDataStoreRegistry::rootDirectory() / "registry.json");
    auto both = std::vector<Uuid>{first, second};
    std::sort(both.begin(), both.end(), [](const Uuid& a, const Uuid& b) { return a.string() < b.string(); });
    EXPECT_EQ(WebsiteDataStoreRegistry::storedIdentifiers(), both) << "a lost list loses no store";
}

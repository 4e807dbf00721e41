#pragma once

#include "services/PersistenceError.h"
#include "services/SqliteConnection.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The schema of one database file: migrations[n] takes a file of version n to
// version n + 1 (the version lives in PRAGMA user_version). Migrations only
// ever add, so a file written by a newer program still opens.
struct DatabaseSchema {
    std::string storeName; // "SessionState", "History"
    std::vector<std::string> migrations;
    int currentVersion() const { return static_cast<int>(migrations.size()); }
};

// What went wrong with a store file, for the log and the user.
struct StoreFailure {
    std::string storeName;
    std::filesystem::path file;
    PersistenceError error;
    std::optional<std::filesystem::path> movedAsideTo; // the damaged file, kept
    bool replacedWithFreshStore = false;
};

// One SQLite file: opened and migrated once, then one connection per thread.
// A file that is not a database, is damaged or cannot be opened is moved aside
// under a dated name and a fresh one is created in its place.
class DatabaseStore {
public:
    // The full integrity check reads every page: at open for small stores,
    // later (checkIntegrity() on a worker) for large ones.
    enum class IntegrityCheck { atOpen, deferred };

    DatabaseStore(std::filesystem::path file, DatabaseSchema schema, IntegrityCheck check = IntegrityCheck::atOpen);
    ~DatabaseStore();
    DatabaseStore(const DatabaseStore&) = delete;
    DatabaseStore& operator=(const DatabaseStore&) = delete;

    const std::filesystem::path& file() const { return file_; }
    const std::string& storeName() const { return schema_.storeName; }
    bool isAvailable() const { return available_.load(); }
    const std::optional<StoreFailure>& openFailure() const { return failure_; }

    // Reads every page; a damaged file is moved aside and replaced, and the
    // failure returned. Other threads' connections switch to the new file on
    // their next use.
    std::optional<StoreFailure> checkIntegrity();

    // The calling thread's connection, opened on first use. Throws
    // SqliteFailure when the store is unavailable.
    SqliteConnection& connection();

    // The dated name a damaged file is moved to.
    static std::filesystem::path movedAsideName(const std::filesystem::path& file);

private:
    std::unique_ptr<SqliteConnection> openAndMigrate(bool checksIntegrity);
    void migrate(SqliteConnection& connection);
    // Moves the file aside and opens a fresh one; fills in the failure.
    void replaceDamagedFile(StoreFailure& failure);
    void adoptConnection(std::unique_ptr<SqliteConnection> connection);

    std::filesystem::path file_;
    DatabaseSchema schema_;
    std::atomic<bool> available_{false};
    std::optional<StoreFailure> failure_;
    std::mutex replaceMutex_;
    std::atomic<std::uint64_t> generation_{0}; // bumped when the file is replaced
    std::uint64_t id_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace orvane

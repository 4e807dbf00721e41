#pragma once

#include "platform/LifetimeToken.h"
#include "services/persistence/PersistenceError.h"
#include "services/persistence/SqliteConnection.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// The schema of one database file: migrations[n] takes a file of version n to
// version n + 1 (the version lives in PRAGMA user_version). Migrations only
// ever add, so a file written by a newer program still opens.
struct DatabaseSchema {
    std::string storeName; // "SessionState", "History"
    std::vector<std::string> migrations;
    // Tables named with this prefix hold derived data (a search index) that
    // their owner rebuilds: a file lacking them is still this schema's file.
    std::string derivedTablePrefix;
    int currentVersion() const { return static_cast<int>(migrations.size()); }
};

// What went wrong with a store file, for the log and the user.
struct StoreFailure {
    std::string storeName;
    std::filesystem::path file;
    PersistenceError error;
    std::optional<std::filesystem::path> movedAsideTo; // the damaged file, kept
    bool replacedWithFreshStore = false;
    std::int64_t carriedOverRows = 0; // rows still readable in the damaged file, now in the fresh one
    bool openedReadOnly = false;      // readable but not writable: loads work, saves are refused
    bool resolved = false;            // the store could be opened for writing later

    // What happened and what became of the file, for the log and the window.
    std::string description() const;
};

// One SQLite file: opened and migrated once, then one connection per thread.
// Only a file that SQLite finds damaged (or not a database), or a database
// without this schema's tables, is moved aside under a dated name and a fresh
// one created in its place. Any other failure (permissions, a read-only disk,
// I/O, a full disk) leaves the file as it is: it is opened read-only when it
// can be read, and otherwise the store is unavailable.
class DatabaseStore {
public:
    // The full integrity check reads every page: at open for small stores,
    // later (checkIntegrity() on a worker) for large ones.
    enum class IntegrityCheck { atOpen, deferred };

    DatabaseStore(std::filesystem::path file, DatabaseSchema schema,
                  IntegrityCheck check = IntegrityCheck::atOpen);
    ~DatabaseStore();
    DatabaseStore(const DatabaseStore&) = delete;
    DatabaseStore& operator=(const DatabaseStore&) = delete;

    const std::filesystem::path& file() const { return file_; }
    const std::string& storeName() const { return schema_.storeName; }
    bool isAvailable() const { return available_.load(); }
    // Available for reading only; every write transaction is refused.
    bool isReadOnly() const {
        return mode_.load() == SqliteConnection::OpenMode::readOnly ||
               mode_.load() == SqliteConnection::OpenMode::immutable;
    }
    const std::optional<StoreFailure>& openFailure() const { return failure_; }

    // A store only readable, or not created, for a cause that may pass (a
    // full disk, a permission put right) is opened for writing again, tried
    // at most once a second. True when it is writable now; wasReopened
    // tells whether this call made it so.
    bool reopenForWriting(bool* wasReopened = nullptr);

    // Reads every page; a damaged file is moved aside and replaced, and the
    // failure returned. Other threads' connections switch to the new file on
    // their next use.
    std::optional<StoreFailure> checkIntegrity();

    // The calling thread's connection, opened on first use. Throws
    // SqliteFailure when the store is unavailable.
    SqliteConnection& connection();

    // The calling thread's connection for one piece of work. While the store
    // is only readable, the connection closes when its last lease ends: the
    // connections of one process share the file's lock memory as the first
    // of them opened it, so a read-only one left open on an idle thread
    // would keep the file from being written again for the rest of the run.
    class Lease {
    public:
        explicit Lease(DatabaseStore& store);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        SqliteConnection& operator*() const { return *connection_; }
        SqliteConnection* operator->() const { return connection_; }

    private:
        DatabaseStore& store_;
        SqliteConnection* connection_;
    };

private:
    std::unique_ptr<SqliteConnection> openAndMigrate(bool checksIntegrity, SqliteConnection::OpenMode mode);
    void migrate(SqliteConnection& connection);
    // Throws notOurDatabase unless the file is empty or has the tables its version should.
    void requireOwnTables(SqliteConnection& connection, int version) const;
    // Moves the file aside and opens a fresh one with what can still be read
    // of it; fills in the failure.
    void replaceDamagedFile(StoreFailure& failure);
    void adoptConnection(std::unique_ptr<SqliteConnection> connection);
    void endLease(SqliteConnection* connection);

    std::filesystem::path file_;
    DatabaseSchema schema_;
    std::atomic<bool> available_{false};
    std::atomic<SqliteConnection::OpenMode> mode_{SqliteConnection::OpenMode::readWriteCreate};
    // The tables each version has: tablesByVersion_[n - 1] for version n.
    std::vector<std::set<std::string>> tablesByVersion_;
    std::optional<StoreFailure> failure_;
    std::mutex replaceMutex_;
    std::atomic<std::uint64_t> generation_{0}; // bumped when the file is replaced or reopened
    std::optional<std::chrono::steady_clock::time_point> lastReopenAttempt_;
    bool wasMissingAtOpen_ = false; // and could not be created
    std::uint64_t id_;
    LifetimeToken lifetime_;
};

} // namespace orvane

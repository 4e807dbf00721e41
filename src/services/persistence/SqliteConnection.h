#pragma once

#include "services/persistence/SqliteStatement.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;

namespace orvane {

// One SQLite connection, used by one thread at a time. Statements are
// prepared once per connection and reused.
class SqliteConnection {
public:
    // readOnly never writes to the file; immutable, for a file in a folder
    // that cannot be written (where SQLite cannot make its shared-memory
    // file), also assumes nobody else changes it.
    enum class OpenMode { readWriteCreate, readWrite, readOnly, immutable };

    // Throws SqliteFailure when the file cannot be opened or is not a
    // database. Nothing is written; every connection gets a busy timeout.
    SqliteConnection(const std::filesystem::path& file, OpenMode mode = OpenMode::readWriteCreate);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    static constexpr int busyTimeoutMilliseconds = 5000;

    // Write-ahead journalling (kept in the file) and its sync level, for a
    // connection that writes.
    void useWriteAheadLog();

    // Runs fixed SQL (no values; those go through statements).
    void execute(std::string_view sql);
    // The cached statement for this SQL, reset and with no bindings.
    SqliteStatement& statement(const std::string& sql);

    // True when SQLite can only read the file, whatever mode was asked for
    // (a file without write permission opens read-only).
    bool isReadOnly() const;

    int changes() const;
    std::int64_t lastInsertRowID() const;
    const std::filesystem::path& file() const { return file_; }
    sqlite3* handle() const { return db_; }

private:
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> statements_;
};

// BEGIN on construction, ROLLBACK on destruction unless commit() ran. A write
// transaction on a read-only connection is refused at once (readOnly).
class SqliteTransaction {
public:
    enum class Kind { read, write };
    SqliteTransaction(SqliteConnection& connection, Kind kind);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();
    void rollback();

private:
    SqliteConnection& connection_;
    bool open_ = true;
};

} // namespace orvane

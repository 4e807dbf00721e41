/*
 * Wraps a SQLite handle, its prepared statements and its transactions, turning SQLite error codes
 * into SqliteFailure. Statements are cached by their SQL text for the connection's lifetime, and a
 * transaction left without a commit is rolled back by its destructor.
 */
#include "services/SqliteConnection.h"

#include "services/SqliteFailure.h"

#include <sqlite3.h>

namespace orvane {

SqliteConnection::SqliteConnection(const std::filesystem::path& file, OpenMode mode) : file_(file) {
    // NOMUTEX drops SQLite's own locking of the handle, so two threads must not use one connection
    // at the same time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::readWriteCreate)
        flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite leaves the handle null when it could not allocate one; then only the code can be
        // described.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        // A failed open can still hand back a handle, and the destructor does not run for a
        // constructor that throws.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteFailure(PersistenceError::fromSqlite(rc, message));
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMilliseconds);
    try {
        // Reading the journal mode also proves the file is a database.
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=NORMAL");
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteConnection::~SqliteConnection() {
    statements_.clear(); // finalize before closing
    if (db_)
        sqlite3_close_v2(db_);
}

void SqliteConnection::execute(std::string_view sql) {
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string detail = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw SqliteFailure(PersistenceError::fromSqlite(rc, detail));
    }
}

SqliteStatement& SqliteConnection::statement(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.emplace(sql, std::make_unique<SqliteStatement>(db_, sql)).first;
    // Callers with the same SQL share one statement, so asking again ends a reading still in
    // progress.
    it->second->reset();
    return *it->second;
}

int SqliteConnection::changes() const { return sqlite3_changes(db_); }

std::int64_t SqliteConnection::lastInsertRowID() const { return sqlite3_last_insert_rowid(db_); }

SqliteTransaction::SqliteTransaction(SqliteConnection& connection, Kind kind) : connection_(connection) {
    // IMMEDIATE takes the write lock now, so what is read inside cannot be changed by another
    // writer before this one writes.
    connection_.execute(kind == Kind::write ? "BEGIN IMMEDIATE" : "BEGIN");
}

SqliteTransaction::~SqliteTransaction() {
    if (!open_)
        return;
    try {
        rollback();
    } catch (...) {
        // The connection rolls back on its own when it cannot.
    }
}

void SqliteTransaction::commit() {
    connection_.execute("COMMIT");
    // Cleared only after COMMIT succeeds, so a failed commit is still rolled back by the
    // destructor.
    open_ = false;
}

void SqliteTransaction::rollback() {
    // Cleared first, so the destructor does not repeat a rollback that threw.
    open_ = false;
    connection_.execute("ROLLBACK");
}

} // namespace orvane

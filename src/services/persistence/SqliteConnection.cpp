/*
 * Opens a SQLite file, runs SQL on it and scopes transactions. Opening reads the schema, so a
 * constructed connection has already answered one query. Fixed SQL goes through execute, while SQL
 * with values uses prepared statements that the connection owns and caches by their text. A
 * transaction only refers to its connection, which must outlive it.
 */
#include "services/persistence/SqliteConnection.h"

#include "services/persistence/SqliteFailure.h"

#include <sqlite3.h>

namespace orvane {

namespace {

// A file: URI for the path, every byte but the plainest escaped.
std::string immutableURI(const std::filesystem::path& file) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : file.string()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '.' || c == '-' || c == '_') {
            uri.push_back(static_cast<char>(c));
        } else {
            // Escaping keeps the path from being read as URI syntax: a '?' (0x3F) becomes %3F and
            // cannot start the query part early.
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xF];
        }
    }
    return uri + "?immutable=1";
}

} // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file, OpenMode mode) : file_(file) {
    int flags = SQLITE_OPEN_NOMUTEX;
    std::string name = file.string();
    switch (mode) {
    case OpenMode::readWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case OpenMode::readWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::readOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case OpenMode::immutable:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        name = immutableURI(file);
        break;
    }
    int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, so its message is copied
        // before the handle is closed.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteFailure(PersistenceError::fromSqlite(rc, message));
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMilliseconds);
    try {
        // Reading the schema proves the file is a database, and writes nothing.
        execute("SELECT count(*) FROM sqlite_master");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the handle is closed here.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

void SqliteConnection::useWriteAheadLog() {
    execute("PRAGMA journal_mode=WAL");
    execute("PRAGMA synchronous=NORMAL");
}

bool SqliteConnection::isReadOnly() const {
    return sqlite3_db_readonly(db_, "main") == 1;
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

// The map holds pointers, so a returned reference stays valid as more statements are added. Asking
// for the same SQL again returns the same object and resets it, which ends a read still in
// progress.
SqliteStatement& SqliteConnection::statement(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.emplace(sql, std::make_unique<SqliteStatement>(db_, sql)).first;
    it->second->reset();
    return *it->second;
}

int SqliteConnection::changes() const {
    return sqlite3_changes(db_);
}

std::int64_t SqliteConnection::lastInsertRowID() const {
    return sqlite3_last_insert_rowid(db_);
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection, Kind kind) : connection_(connection) {
    // Refused here with a plain reason rather than by the first write inside.
    if (kind == Kind::write && connection_.isReadOnly()) {
        open_ = false;
        throw SqliteFailure(PersistenceError{PersistenceError::Code::readOnly, SQLITE_READONLY,
                                             "the file was opened read-only"});
    }
    // IMMEDIATE takes the write lock now, waiting up to the 5000 ms busy timeout, instead of at
    // the first write.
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

// The flag is cleared only once COMMIT succeeds, so if it throws, the destructor still tries to
// roll back.
void SqliteTransaction::commit() {
    connection_.execute("COMMIT");
    open_ = false;
}

void SqliteTransaction::rollback() {
    // Cleared first, so a ROLLBACK that throws is not repeated by the destructor.
    open_ = false;
    connection_.execute("ROLLBACK");
}

} // namespace orvane

#include "services/persistence/DatabaseStore.h"

#include "platform/Localization.h"
#include "platform/Paths.h"
#include "services/persistence/SqliteFailure.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace orvane {

namespace {

std::atomic<std::uint64_t> nextStoreID{1};

struct CachedConnection {
    std::uint64_t storeID;
    std::uint64_t generation;
    LifetimeToken::Observer alive;
    std::unique_ptr<SqliteConnection> connection;
    int leases = 0; // a lease holds a reference to it: it stays open until the lease ends
};

// Connections of stores that have gone away are closed on the thread's next
// lookup (or when the thread ends).
std::vector<CachedConnection>& threadConnections() {
    thread_local std::vector<CachedConnection> connections;
    std::erase_if(connections, [](const CachedConnection& entry) { return !entry.alive.isAlive(); });
    return connections;
}

// Reads every page; the first problem found, if any.
std::optional<PersistenceError> integrityProblem(SqliteConnection& connection) {
    auto& check = connection.statement("PRAGMA quick_check(1)");
    std::optional<PersistenceError> problem;
    if (check.step() && check.string(0).value_or("") != "ok")
        problem = PersistenceError{PersistenceError::Code::databaseCorrupt, SQLITE_CORRUPT,
                                   check.string(0).value_or("integrity check failed")};
    check.reset();
    return problem;
}

void forgetThreadConnection(std::uint64_t storeID) {
    std::erase_if(threadConnections(), [&](const CachedConnection& entry) {
        return entry.storeID == storeID && entry.leases == 0;
    });
}

// Only these are reasons to move a file aside; anything else may pass (a
// full disk, a permission put right, a busy lock) and the file is kept as is.
bool isDamagedOrForeign(const PersistenceError& error) {
    return error.code == PersistenceError::Code::databaseCorrupt ||
           error.code == PersistenceError::Code::notOurDatabase;
}

std::filesystem::path withSuffix(const std::filesystem::path& file, const char* suffix) {
    return std::filesystem::path(file.string() + suffix);
}

std::set<std::string> tableNames(SqliteConnection& connection) {
    std::set<std::string> names;
    auto& select = connection.statement(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    while (select.step())
        names.insert(select.string(0).value_or(""));
    select.reset();
    return names;
}

int userVersion(SqliteConnection& connection) {
    return static_cast<int>(connection.statement("PRAGMA user_version").singleInteger());
}

// Changes still in the write-ahead log: an immutable connection would not see them.
bool hasUncheckpointedChanges(const std::filesystem::path& file) {
    std::error_code ec;
    auto size = std::filesystem::file_size(withSuffix(file, "-wal"), ec);
    return !ec && size > 0;
}

std::string quotedName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::vector<std::string> columnNames(sqlite3* db, const std::string& table) {
    std::vector<std::string> names;
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &info, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(info, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(info) == SQLITE_ROW)
            if (const auto* name = sqlite3_column_text(info, 0))
                names.emplace_back(reinterpret_cast<const char*>(name));
    }
    sqlite3_finalize(info);
    return names;
}

// The first rowid at or after a damaged stretch of a table whose seek no
// longer runs into the damage (probe: the table's "rowid >= ?1" seek), found
// by doubling the step and then halving back; none when nothing lies behind.
std::optional<std::int64_t> firstRowidBehindDamage(sqlite3_stmt* probe, std::int64_t failing) {
    const auto seekFails = [&](std::int64_t from) {
        sqlite3_reset(probe);
        sqlite3_bind_int64(probe, 1, from);
        const int rc = sqlite3_step(probe);
        return rc != SQLITE_ROW && rc != SQLITE_DONE;
    };
    std::int64_t good = failing;
    for (std::int64_t step = 1;; step *= 2) {
        if (step > std::numeric_limits<std::int64_t>::max() / 4 ||
            failing > std::numeric_limits<std::int64_t>::max() - step)
            return std::nullopt;
        if (!seekFails(failing + step)) {
            good = failing + step;
            break;
        }
        failing += step;
    }
    while (good - failing > 1) {
        const std::int64_t middle = failing + (good - failing) / 2;
        (seekFails(middle) ? failing : good) = middle;
    }
    sqlite3_reset(probe);
    sqlite3_bind_int64(probe, 1, good);
    std::optional<std::int64_t> found;
    if (sqlite3_step(probe) == SQLITE_ROW)
        found = sqlite3_column_int64(probe, 0);
    sqlite3_reset(probe);
    return found;
}

// Copies the rows of one table that the damaged file still gives, in the
// columns both files have, in rowid order; a damaged page is stepped over,
// so the rows behind it are kept too.
std::int64_t carryOverTable(sqlite3* damaged, sqlite3* fresh, const std::string& table) {
    const auto available = columnNames(damaged, table);
    std::string columns, placeholders;
    for (const auto& column : columnNames(fresh, table)) {
        if (std::find(available.begin(), available.end(), column) == available.end())
            continue;
        columns += ", " + quotedName(column);
        placeholders += placeholders.empty() ? "?" : ", ?";
    }
    if (columns.empty())
        return 0;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* probe = nullptr;
    sqlite3_stmt* insert = nullptr;
    std::int64_t copied = 0;
    const std::string from = " FROM " + quotedName(table) + " WHERE rowid >= ?1 ORDER BY rowid";
    if (sqlite3_prepare_v2(damaged, ("SELECT rowid" + columns + from).c_str(), -1, &select, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(damaged, ("SELECT rowid" + from + " LIMIT 1").c_str(), -1, &probe, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(fresh,
                           ("INSERT INTO " + quotedName(table) + " (" + columns.substr(2) + ") VALUES (" +
                            placeholders + ")")
                               .c_str(),
                           -1, &insert, nullptr) == SQLITE_OK) {
        const int count = sqlite3_column_count(select);
        std::optional<std::int64_t> start = std::numeric_limits<std::int64_t>::min();
        while (start) {
            sqlite3_reset(select);
            sqlite3_bind_int64(select, 1, *start);
            std::optional<std::int64_t> last;
            int rc;
            while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
                last = sqlite3_column_int64(select, 0);
                for (int i = 1; i < count; ++i)
                    sqlite3_bind_value(insert, i, sqlite3_column_value(select, i));
                if (sqlite3_step(insert) == SQLITE_DONE)
                    ++copied;
                sqlite3_reset(insert);
                sqlite3_clear_bindings(insert);
            }
            if (rc == SQLITE_DONE || (last && *last == std::numeric_limits<std::int64_t>::max()))
                break;
            start = firstRowidBehindDamage(probe, last ? *last + 1 : std::max<std::int64_t>(*start, 0));
        }
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(probe);
    sqlite3_finalize(select);
    return copied;
}

// What a damaged file still holds goes into the fresh one, table by table:
// one bad page costs the rows behind it, not the whole workspace or history.
// The damaged file is only read. Tables of derived data are left to their
// owner, who fills them from the rows.
sqlite3* openForReading(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

bool readsAsDatabase(sqlite3* db) {
    return sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) !=
           SQLITE_NOTADB;
}

std::uint32_t bigEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

std::uintmax_t sizeOf(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

// A file that is there but does not start as a database does, and one cut
// to nothing whose log is still there (SQLite throws that log away).
bool headerWrittenOver(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        return false;
    if (size == 0)
        return sizeOf(withSuffix(file, "-wal")) > 0;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in)
        return false;
    char magic[16] = {};
    const bool complete = std::fread(magic, 1, sizeof magic, in) == sizeof magic;
    std::fclose(in);
    return !complete || std::memcmp(magic, "SQLite format 3", sizeof magic) != 0;
}

// A file whose first bytes were written over reads as no database at all,
// though every page behind them is intact. A copy beside it gets a sound
// header (the page size the old one names, or the size this program uses),
// and its log, so those pages can be read; a file cut to nothing gets one
// page, and what is read is what its log holds. Nothing when the file is too
// short to hold a header.
std::optional<std::filesystem::path> copyWithSoundHeader(const std::filesystem::path& file) {
    constexpr std::size_t headerSize = 100;
    const auto size = sizeOf(file);
    const auto log = withSuffix(file, "-wal");
    const bool hasLog = sizeOf(log) > 0;
    if (size < 512 && !(size == 0 && hasLog))
        return std::nullopt;
    const auto copy = withSuffix(file, "-readable");
    std::error_code ec;
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        return std::nullopt;
    // The log names its page size, whatever became of the file's header.
    std::uint32_t logPageSize = 0;
    if (hasLog) {
        std::filesystem::copy_file(log, withSuffix(copy, "-wal"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (std::FILE* in = std::fopen(log.c_str(), "rb")) {
            unsigned char logHeader[12] = {};
            if (std::fread(logHeader, 1, sizeof logHeader, in) == sizeof logHeader)
                logPageSize = bigEndian(logHeader + 8, 4);
            std::fclose(in);
        }
    }
    std::FILE* out = std::fopen(copy.c_str(), "r+b");
    if (!out)
        return std::nullopt;
    unsigned char header[headerSize] = {};
    const bool read = size == 0 || std::fread(header, 1, headerSize, out) == headerSize;
    const auto soundPageSize = [&](std::uint32_t candidate) {
        return candidate >= 512 && candidate <= 65536 && (candidate & (candidate - 1)) == 0 &&
               size % candidate == 0;
    };
    std::uint32_t pageSize = bigEndian(header + 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    if (soundPageSize(logPageSize))
        pageSize = logPageSize;
    else if (!soundPageSize(pageSize))
        pageSize = 4096;
    std::memcpy(header, "SQLite format 3", 16);
    header[16] = static_cast<unsigned char>((pageSize == 65536 ? 1 : pageSize) >> 8);
    header[17] = static_cast<unsigned char>((pageSize == 65536 ? 1 : pageSize) & 0xFF);
    header[18] = header[19] = hasLog ? 2 : 1;
    header[20] = 0;
    header[21] = 64;
    header[22] = 32;
    header[23] = 32;
    // The page count and the free list are found again from the file itself.
    std::memset(header + 28, 0, 12);
    if (const auto format = bigEndian(header + 44, 4); format < 1 || format > 4)
        std::memcpy(header + 44, "\0\0\0\4", 4);
    if (const auto encoding = bigEndian(header + 56, 4); encoding < 1 || encoding > 3)
        std::memcpy(header + 56, "\0\0\0\1", 4);
    const auto pages = size / pageSize;
    if (bigEndian(header + 52, 4) > pages)
        std::memset(header + 52, 0, 4);
    if (bigEndian(header + 64, 4) > 1)
        std::memset(header + 64, 0, 4);
    bool written =
        read && std::fseek(out, 0, SEEK_SET) == 0 && std::fwrite(header, 1, headerSize, out) == headerSize;
    if (written && size == 0) {
        const std::vector<char> rest(pageSize - headerSize, 0);
        written = std::fwrite(rest.data(), 1, rest.size(), out) == rest.size();
    }
    std::fclose(out);
    if (!written) {
        for (const char* suffix : {"", "-wal"})
            std::filesystem::remove(withSuffix(copy, suffix), ec);
        return std::nullopt;
    }
    return copy;
}

std::int64_t carryOverReadableRows(SqliteConnection& fresh, const std::filesystem::path& damagedFile,
                                   const std::string& derivedTablePrefix) {
    // SQLite would throw away the log of a file cut to nothing, even reading it.
    const bool cutToNothing = sizeOf(damagedFile) == 0;
    sqlite3* damaged = cutToNothing ? nullptr : openForReading(damagedFile);
    if (!damaged && !cutToNothing)
        return 0;
    std::optional<std::filesystem::path> repairedCopy;
    if (cutToNothing || !readsAsDatabase(damaged)) {
        if (damaged)
            sqlite3_close_v2(damaged);
        damaged = nullptr;
        repairedCopy = copyWithSoundHeader(damagedFile);
        if (repairedCopy)
            damaged = openForReading(*repairedCopy);
    }
    const auto removeRepairedCopy = [&] {
        if (damaged)
            sqlite3_close_v2(damaged);
        std::error_code ignored;
        if (repairedCopy)
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(withSuffix(*repairedCopy, suffix), ignored);
    };
    if (!damaged) {
        removeRepairedCopy();
        return 0;
    }
    // A cut file names tables whose pages are gone: without this, none of
    // its tables could be read at all.
    sqlite3_exec(damaged, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    std::int64_t copied = 0;
    try {
        SqliteTransaction transaction(fresh, SqliteTransaction::Kind::write);
        const auto tables = tableNames(fresh);
        for (const auto& table : tables)
            if (derivedTablePrefix.empty() || !table.starts_with(derivedTablePrefix))
                copied += carryOverTable(damaged, fresh.handle(), table);
        // New change-log entries follow the ones the copied rows name.
        sqlite3_stmt* sequences = nullptr;
        if (sqlite3_prepare_v2(damaged, "SELECT name, seq FROM sqlite_sequence", -1, &sequences, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(sequences) == SQLITE_ROW) {
                const auto* name = sqlite3_column_text(sequences, 0);
                if (!name)
                    continue;
                const std::string table(reinterpret_cast<const char*>(name));
                const auto sequence = static_cast<std::int64_t>(sqlite3_column_int64(sequences, 1));
                auto& update =
                    fresh.statement("UPDATE sqlite_sequence SET seq = MAX(seq, ?2) WHERE name = ?1");
                update.bind(1, table).bind(2, sequence);
                update.run();
                if (fresh.changes() == 0 && tables.contains(table))
                    fresh.statement("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)")
                        .bind(1, table)
                        .bind(2, sequence)
                        .run();
            }
        }
        sqlite3_finalize(sequences);
        transaction.commit();
    } catch (const SqliteFailure&) {
        copied = 0; // the fresh file stays empty, as it would have been
    }
    removeRepairedCopy();
    return copied;
}

} // namespace

std::string StoreFailure::description() const {
    const std::string problemText = error.description();
    const TextArgument problem{"problem", problemText};
    const std::string whatFailed =
        storeName == "SessionState" ? tr("Workspace database: {problem}", {problem})
        : storeName == "History"    ? tr("History database: {problem}", {problem})
                                    : tr("{store}: {problem}", {{"store", storeName}, problem});
    std::string outcome;
    if (movedAsideTo) {
        const std::string keptAs = movedAsideTo->string();
        const TextArgument kept{"path", keptAs};
        outcome = !replacedWithFreshStore ? tr("The file was kept as {path}.", {kept})
                  : carriedOverRows > 0
                      ? tr("The file was kept as {path}, and what could still be read of it was carried "
                           "into a new one.",
                           {kept})
                      : tr("The file was kept as {path} and a new one was made.", {kept});
    } else if (openedReadOnly) {
        outcome = tr("It is shown read-only; nothing is written to {path}.", {{"path", file.string()}});
    } else {
        outcome = tr("Nothing was changed in {path}.", {{"path", file.string()}});
    }
    return whatFailed + " " + outcome;
}

DatabaseStore::DatabaseStore(std::filesystem::path file, DatabaseSchema schema, IntegrityCheck check)
    : file_(std::move(file)), schema_(std::move(schema)), id_(nextStoreID++) {
    {
        SqliteConnection scratch(":memory:");
        for (const auto& migration : schema_.migrations) {
            scratch.execute(migration);
            tablesByVersion_.push_back(tableNames(scratch));
        }
    }
    const bool checksIntegrity = check == IntegrityCheck::atOpen;
    // SQLite, opening such a file for writing, removes its log as it closes
    // it: the log's changes, the newest, go aside with the file instead.
    if (headerWrittenOver(file_)) {
        failure_ = StoreFailure{schema_.storeName, file_,
                                PersistenceError::fromSqlite(SQLITE_NOTADB, sqlite3_errstr(SQLITE_NOTADB)),
                                std::nullopt, false};
        replaceDamagedFile(*failure_);
        return;
    }
    try {
        adoptConnection(openAndMigrate(checksIntegrity, SqliteConnection::OpenMode::readWriteCreate));
        return;
    } catch (const SqliteFailure& failure) {
        failure_ = StoreFailure{schema_.storeName, file_, failure.error(), std::nullopt, false};
    }
    // A missing file that cannot be created has nothing to keep.
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) {
        wasMissingAtOpen_ = true;
        return;
    }
    if (isDamagedOrForeign(failure_->error)) {
        replaceDamagedFile(*failure_);
        return;
    }
    // The file may well be healthy: it stays untouched, and is read where it can be.
    for (auto mode : {SqliteConnection::OpenMode::readOnly, SqliteConnection::OpenMode::immutable}) {
        if (mode == SqliteConnection::OpenMode::immutable && hasUncheckpointedChanges(file_))
            break;
        try {
            adoptConnection(openAndMigrate(checksIntegrity, mode));
            mode_ = mode;
            failure_->openedReadOnly = true;
            return;
        } catch (const SqliteFailure& failure) {
            if (isDamagedOrForeign(failure.error())) {
                failure_->error = failure.error();
                replaceDamagedFile(*failure_);
                return;
            }
        }
    }
}

DatabaseStore::~DatabaseStore() = default;

void DatabaseStore::replaceDamagedFile(StoreFailure& failure) {
    const bool foreign = failure.error.code == PersistenceError::Code::notOurDatabase;
    std::string reason;
    auto aside = Paths::moveAside(file_, foreign ? "unrecognised" : "damaged", &reason);
    if (!aside) {
        failure.error.detail += (failure.error.detail.empty() ? "" : "; ") +
                                tr("it could not be moved aside: {reason}", {{"reason", reason}});
        return;
    }
    failure.movedAsideTo = aside;
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (std::filesystem::exists(withSuffix(file_, suffix), ignored))
            std::filesystem::rename(withSuffix(file_, suffix), withSuffix(*aside, suffix), ignored);
    }
    ++generation_;
    forgetThreadConnection(id_);
    mode_ = SqliteConnection::OpenMode::readWriteCreate;
    failure.openedReadOnly = false;
    try {
        auto fresh = openAndMigrate(false, SqliteConnection::OpenMode::readWriteCreate);
        if (failure.error.code == PersistenceError::Code::databaseCorrupt)
            failure.carriedOverRows = carryOverReadableRows(*fresh, *aside, schema_.derivedTablePrefix);
        adoptConnection(std::move(fresh));
        failure.replacedWithFreshStore = true;
    } catch (const SqliteFailure& error) {
        available_ = false;
        failure.error = error.error();
    }
}

bool DatabaseStore::reopenForWriting(bool* wasReopened) {
    if (wasReopened)
        *wasReopened = false;
    if (available_ && !isReadOnly())
        return true;
    // A damaged file that could not be moved aside stays as it is; so does
    // one that could not be read at all, since the window started without
    // what it holds and writing into it now would mix the two.
    if (!failure_ || isDamagedOrForeign(failure_->error) || (!available_ && !wasMissingAtOpen_))
        return false;
    std::lock_guard lock(replaceMutex_);
    if (available_ && !isReadOnly())
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (lastReopenAttempt_ && now - *lastReopenAttempt_ < std::chrono::seconds(1))
        return false;
    lastReopenAttempt_ = now;
    // This thread's read-only connection goes first: connections of one
    // process share the file's lock memory, opened read-only by the first.
    forgetThreadConnection(id_);
    std::unique_ptr<SqliteConnection> connection;
    try {
        connection = openAndMigrate(false, SqliteConnection::OpenMode::readWriteCreate);
        // Writable indeed, not only opened so: another connection of this
        // process may still hold the lock memory read-only.
        SqliteTransaction probe(*connection, SqliteTransaction::Kind::write);
        probe.rollback();
    } catch (const SqliteFailure&) {
        return false;
    }
    // Every thread's read-only connection gives way to a writable one.
    ++generation_;
    forgetThreadConnection(id_);
    mode_ = SqliteConnection::OpenMode::readWriteCreate;
    adoptConnection(std::move(connection));
    if (wasReopened)
        *wasReopened = true;
    return true;
}

std::optional<StoreFailure> DatabaseStore::checkIntegrity() {
    std::lock_guard lock(replaceMutex_);
    std::optional<PersistenceError> damage;
    try {
        damage = integrityProblem(*Lease(*this));
    } catch (const SqliteFailure& failure) {
        if (failure.error().code == PersistenceError::Code::databaseCorrupt)
            damage = failure.error();
    }
    if (!damage)
        return std::nullopt;
    StoreFailure failure{schema_.storeName, file_, *damage, std::nullopt, false};
    replaceDamagedFile(failure);
    return failure;
}

std::unique_ptr<SqliteConnection> DatabaseStore::openAndMigrate(bool checksIntegrity,
                                                                SqliteConnection::OpenMode mode) {
    auto connection = std::make_unique<SqliteConnection>(file_, mode);
    const bool writable =
        mode == SqliteConnection::OpenMode::readWriteCreate || mode == SqliteConnection::OpenMode::readWrite;
    // SQLite opens a file without write permission read-only without saying so.
    if (writable && connection->isReadOnly())
        throw SqliteFailure(PersistenceError{PersistenceError::Code::readOnly, SQLITE_READONLY,
                                             "the file cannot be written"});
    // Checked before anything is written: a file of another program is kept as it was.
    const int version = userVersion(*connection);
    requireOwnTables(*connection, version);
    if (writable) {
        // A new file holds nothing to lose: it is made without waiting for
        // the disk (a first start had waited for some sixteen syncs before
        // its page's request). What is written into it later syncs as ever.
        if (version == 0 && tableNames(*connection).empty()) {
            connection->execute("PRAGMA synchronous=OFF");
            connection->execute("PRAGMA journal_mode=WAL");
            migrate(*connection);
        }
        connection->useWriteAheadLog();
        migrate(*connection);
    }
    // A damaged page anywhere shows here rather than in a later save.
    if (checksIntegrity)
        if (auto problem = integrityProblem(*connection))
            throw SqliteFailure(*problem);
    return connection;
}

void DatabaseStore::requireOwnTables(SqliteConnection& connection, int version) const {
    auto present = tableNames(connection);
    if (version == 0) {
        if (!present.empty())
            throw SqliteFailure(PersistenceError{PersistenceError::Code::notOurDatabase, 0,
                                                 "unversioned, with tables of its own"});
        return;
    }
    if (tablesByVersion_.empty())
        return;
    const auto& expected =
        tablesByVersion_[static_cast<std::size_t>(std::min(version, schema_.currentVersion())) - 1];
    for (const auto& table : expected)
        if (!present.contains(table) &&
            (schema_.derivedTablePrefix.empty() || !table.starts_with(schema_.derivedTablePrefix)))
            throw SqliteFailure(
                PersistenceError{PersistenceError::Code::notOurDatabase, 0,
                                 "version " + std::to_string(version) + " without the table " + table});
}

void DatabaseStore::migrate(SqliteConnection& connection) {
    if (userVersion(connection) >= schema_.currentVersion())
        return;
    SqliteTransaction transaction(connection, SqliteTransaction::Kind::write);
    // Another connection may have migrated while this one waited for the lock.
    for (int from = userVersion(connection); from < schema_.currentVersion(); ++from)
        connection.execute(schema_.migrations[static_cast<std::size_t>(from)]);
    connection.execute("PRAGMA user_version = " + std::to_string(schema_.currentVersion()));
    transaction.commit();
}

void DatabaseStore::adoptConnection(std::unique_ptr<SqliteConnection> connection) {
    threadConnections().push_back({id_, generation_.load(), lifetime_.observer(), std::move(connection)});
    available_ = true;
}

SqliteConnection& DatabaseStore::connection() {
    if (!available_)
        throw SqliteFailure(
            failure_ ? failure_->error
                     : PersistenceError{PersistenceError::Code::storeUnavailable, SQLITE_CANTOPEN, ""});
    auto& connections = threadConnections();
    std::uint64_t generation = generation_.load();
    for (const auto& entry : connections)
        if (entry.storeID == id_ && entry.generation == generation)
            return *entry.connection;
    // The file was replaced or reopened: the ones left read the old one.
    std::erase_if(connections,
                  [&](const CachedConnection& entry) { return entry.storeID == id_ && entry.leases == 0; });
    auto mode = mode_.load();
    if (mode == SqliteConnection::OpenMode::readWriteCreate)
        mode = SqliteConnection::OpenMode::readWrite; // never re-create a file that went away
    auto connection = std::make_unique<SqliteConnection>(file_, mode);
    if (mode == SqliteConnection::OpenMode::readWrite)
        connection->useWriteAheadLog();
    connections.push_back({id_, generation, lifetime_.observer(), std::move(connection)});
    return *connections.back().connection;
}

DatabaseStore::Lease::Lease(DatabaseStore& store) : store_(store), connection_(&store.connection()) {
    for (auto& entry : threadConnections())
        if (entry.connection.get() == connection_)
            ++entry.leases;
}

DatabaseStore::Lease::~Lease() {
    store_.endLease(connection_);
}

void DatabaseStore::endLease(SqliteConnection* connection) {
    auto& connections = threadConnections();
    auto it = std::find_if(connections.begin(), connections.end(), [&](const CachedConnection& entry) {
        return entry.connection.get() == connection;
    });
    if (it == connections.end() || --it->leases > 0)
        return;
    if (isReadOnly() || it->generation != generation_.load())
        connections.erase(it);
}

} // namespace orvane

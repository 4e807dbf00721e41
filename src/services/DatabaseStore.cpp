/*
 * Opens one SQLite file, brings its schema up to date and gives each calling thread its own
 * connection. Connections sit in a thread-local list shared by all stores, so an entry carries the
 * store's id, the file generation it was opened under and a weak pointer that expires with the
 * store. When the file proves damaged it is renamed, the generation goes up and a fresh file is
 * migrated in its place. Other threads notice the new generation in connection() and reopen there,
 * so no thread ever touches another's list.
 */
#include "services/DatabaseStore.h"

#include "services/SqliteFailure.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <system_error>

namespace orvane {

namespace {

// Ids count up from 1 and are not reused, so a cached entry left by a destroyed store cannot match
// a later store for the same file.
std::atomic<std::uint64_t> nextStoreID{1};

struct CachedConnection {
    std::uint64_t storeID;
    std::uint64_t generation;
    // Watches the store's alive_ without keeping it, which lets a thread drop the entry without
    // touching a store that may be gone.
    std::weak_ptr<int> alive;
    std::unique_ptr<SqliteConnection> connection;
};

// Connections of stores that have gone away are closed on the thread's next
// lookup (or when the thread ends).
std::vector<CachedConnection>& threadConnections() {
    thread_local std::vector<CachedConnection> connections;
    std::erase_if(connections, [](const CachedConnection& entry) { return entry.alive.expired(); });
    return connections;
}

// Reads every page; the first problem found, if any.
std::optional<PersistenceError> integrityProblem(SqliteConnection& connection) {
    // The argument 1 stops the check at its first problem; a sound file yields the single row
    // "ok".
    auto& check = connection.statement("PRAGMA quick_check(1)");
    std::optional<PersistenceError> problem;
    if (check.step() && check.string(0).value_or("") != "ok")
        problem = PersistenceError{PersistenceError::Code::databaseCorrupt, SQLITE_CORRUPT,
                                   check.string(0).value_or("integrity check failed")};
    // The statement stays cached in the connection, so without the reset it could keep its read
    // open.
    check.reset();
    return problem;
}

void forgetThreadConnection(std::uint64_t storeID) {
    std::erase_if(threadConnections(), [&](const CachedConnection& entry) { return entry.storeID == storeID; });
}

// Codes not listed here, such as a busy file, leave the file where it is.
bool isDamagedOrUnopenable(const PersistenceError& error) {
    return error.code == PersistenceError::Code::databaseCorrupt ||
           error.code == PersistenceError::Code::storeUnavailable ||
           error.code == PersistenceError::Code::operationFailed;
}

std::filesystem::path withSuffix(const std::filesystem::path& file, const char* suffix) {
    return std::filesystem::path(file.string() + suffix);
}

} // namespace

DatabaseStore::DatabaseStore(std::filesystem::path file, DatabaseSchema schema, IntegrityCheck check)
    : file_(std::move(file)), schema_(std::move(schema)), id_(nextStoreID++) {
    try {
        adoptConnection(openAndMigrate(check == IntegrityCheck::atOpen));
        return;
    } catch (const SqliteFailure& failure) {
        // Kept even when the replacement below succeeds, so openFailure() can still report what
        // happened to the old file.
        failure_ = StoreFailure{schema_.storeName, file_, failure.error(), std::nullopt, false};
    }
    // A busy file belongs to someone else right now; it is not damaged. A
    // missing file that cannot be created has nothing to move aside.
    std::error_code ec;
    if (!isDamagedOrUnopenable(failure_->error) || !std::filesystem::exists(file_, ec))
        return;
    replaceDamagedFile(*failure_);
}

DatabaseStore::~DatabaseStore() = default;

void DatabaseStore::replaceDamagedFile(StoreFailure& failure) {
    std::error_code ec;
    auto aside = movedAsideName(file_);
    std::filesystem::rename(file_, aside, ec);
    // The file could not be moved, so it stays in place and the failure keeps movedAsideTo empty.
    if (ec)
        return;
    failure.movedAsideTo = aside;
    // The write-ahead log belongs to the old file. Left under its name, SQLite could try to apply
    // it to the fresh database.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (std::filesystem::exists(withSuffix(file_, suffix), ignored))
            std::filesystem::rename(withSuffix(file_, suffix), withSuffix(aside, suffix), ignored);
    }
    // Raised before the new file is opened, because adoptConnection() stamps its entry with the
    // current generation.
    ++generation_;
    forgetThreadConnection(id_);
    try {
        // A file just created needs no integrity check.
        adoptConnection(openAndMigrate(false));
        failure.replacedWithFreshStore = true;
    } catch (const SqliteFailure& error) {
        // From here connection() throws on every thread instead of opening the file.
        available_ = false;
        failure.error = error.error();
    }
}

std::optional<StoreFailure> DatabaseStore::checkIntegrity() {
    // Held through the replacement, so two checks at once cannot both move the file aside.
    std::lock_guard lock(replaceMutex_);
    std::optional<PersistenceError> damage;
    try {
        damage = integrityProblem(connection());
    } catch (const SqliteFailure& failure) {
        // Other failures, such as a lock held elsewhere, say nothing about damage and must not
        // cost the user the file.
        if (failure.error().code == PersistenceError::Code::databaseCorrupt)
            damage = failure.error();
    }
    if (!damage)
        return std::nullopt;
    StoreFailure failure{schema_.storeName, file_, *damage, std::nullopt, false};
    replaceDamagedFile(failure);
    return failure;
}

// If a step throws, the unique_ptr closes the connection before the caller's handler runs, so the
// file is no longer open here when it is renamed.
std::unique_ptr<SqliteConnection> DatabaseStore::openAndMigrate(bool checksIntegrity) {
    auto connection = std::make_unique<SqliteConnection>(file_);
    migrate(*connection);
    // A damaged page anywhere shows here rather than in a later save.
    if (checksIntegrity)
        if (auto problem = integrityProblem(*connection))
            throw SqliteFailure(*problem);
    return connection;
}

void DatabaseStore::migrate(SqliteConnection& connection) {
    auto version = [&] {
        auto& statement = connection.statement("PRAGMA user_version");
        int value = statement.step() ? static_cast<int>(statement.integer(0).value_or(0)) : 0;
        // Ends the read before the write transaction begins on this connection.
        statement.reset();
        return value;
    };
    // Answers the usual case without taking the write lock, and leaves a file of a newer version
    // alone.
    if (version() >= schema_.currentVersion())
        return;
    SqliteTransaction transaction(connection, SqliteTransaction::Kind::write);
    // Another connection may have migrated while this one waited for the lock.
    for (int from = version(); from < schema_.currentVersion(); ++from)
        connection.execute(schema_.migrations[static_cast<std::size_t>(from)]);
    // Part of the same transaction as the migrations, so a failed one rolls back both. With three
    // migrations and a file at version 1, the loop runs migrations[1] and migrations[2], then this
    // stores 3.
    connection.execute("PRAGMA user_version = " + std::to_string(schema_.currentVersion()));
    transaction.commit();
}

void DatabaseStore::adoptConnection(std::unique_ptr<SqliteConnection> connection) {
    // The connection that migrated the file goes on to serve this thread's later connection()
    // calls.
    threadConnections().push_back({id_, generation_.load(), alive_, std::move(connection)});
    available_ = true;
}

SqliteConnection& DatabaseStore::connection() {
    if (!available_)
        throw SqliteFailure(failure_ ? failure_->error
                                     : PersistenceError{PersistenceError::Code::storeUnavailable, SQLITE_CANTOPEN, ""});
    auto& connections = threadConnections();
    // Read once, before opening: if the file is replaced meanwhile, the new entry carries the old
    // number and is reopened on the next call.
    std::uint64_t generation = generation_.load();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (it->storeID != id_)
            continue;
        if (it->generation == generation)
            return *it->connection;
        connections.erase(it); // the file was replaced: this one reads the old one
        break;
    }
    // Opened without the create flag, so a file that has vanished is an error rather than an empty
    // database with no schema.
    connections.push_back({id_, generation, alive_,
                           std::make_unique<SqliteConnection>(file_, SqliteConnection::OpenMode::readWrite)});
    // The list owns connections through pointers, so a returned reference survives the list
    // growing, but not the removal of its entry.
    return *connections.back().connection;
}

std::filesystem::path DatabaseStore::movedAsideName(const std::filesystem::path& file) {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    // Fills a local buffer, unlike localtime, whose result is shared between threads.
    localtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &parts);
    // "History.db" becomes "History-damaged-" plus the time stamp plus ".db"; a second one within
    // the same second gets "-2" before the extension.
    auto base = file.parent_path() / (file.stem().string() + "-damaged-" + stamp);
    auto candidate = std::filesystem::path(base.string() + file.extension().string());
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(candidate, ec); ++n)
        candidate = std::filesystem::path(base.string() + "-" + std::to_string(n) + file.extension().string());
    return candidate;
}

} // namespace orvane

/*
 * Keeps users, sessions, sign-in attempts, accounts, codes and agent runs in one SQLite file
 * through a single connection. Opening checks the file's mark, switches it to WAL, creates the
 * tables and brings an older sessions table up to date before a call can use it. The calls then
 * fetch a cached prepared statement, bind values and step through the rows, and a statement must
 * reach its end or be finished before it is used again. Counters and single-use codes change and
 * are read back in one SQL statement, so connections sharing the file cannot both act on the same
 * old value.
 */
#include "SqliteCloudStorage.h"

#include <sqlite3.h>

#include <stdexcept>

namespace orvane::cloud {

namespace {

// "orvc" in the file header: tells our database from any other SQLite file.
constexpr int applicationID = 0x6f727663;

// Run at each opening, so everything is IF NOT EXISTS. That also leaves an existing sessions table
// as it is, which is why addLastUseColumn() follows. The UNIQUE user_id holds a user to one
// account.
const char* const schema = R"(
CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, is_anonymous INTEGER NOT NULL,
                                  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL,
                                     created_at INTEGER NOT NULL, last_used_at INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS sessions_by_user ON sessions (user_id);
CREATE TABLE IF NOT EXISTS intents (state TEXT PRIMARY KEY, linking_token_hash TEXT, host TEXT NOT NULL,
                                    expires_at INTEGER NOT NULL, tries INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS accounts (name TEXT PRIMARY KEY, password_hash TEXT NOT NULL,
                                     user_id TEXT NOT NULL UNIQUE, failed_tries INTEGER NOT NULL,
                                     locked_until INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS codes (code_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, linking_token_hash TEXT,
                                  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS runs (run_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, state TEXT NOT NULL,
                                 expires_at INTEGER NOT NULL);
)";

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

} // namespace

// Owns one prepared statement that is used again and again. Parameters count from 1 and result
// columns from 0, as in SQLite itself.
class SqliteCloudStorage::Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK)
            fail(db, "cannot prepare a statement");
    }
    ~Statement() { sqlite3_finalize(statement_); }

    Statement& bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may be gone before
        // step(). The explicit size keeps embedded zero bytes.
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, const std::optional<std::string>& text) {
        if (text)
            return bind(index, *text);
        sqlite3_bind_null(statement_, index);
        return *this;
    }
    Statement& bind(int index, std::int64_t number) {
        sqlite3_bind_int64(statement_, index, number);
        return *this;
    }

    // True while a row is there; the statement resets itself at the end.
    bool step() {
        int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW)
            return true;
        // Reset on failure as well as at the end, before the throw, so the cached statement is
        // ready for the next caller and holds no lock or old parameters.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        if (result != SQLITE_DONE)
            fail(db_, "cannot run a statement");
        return false;
    }
    void run() {
        while (step()) {
        }
    }
    // Ends a step() that returned true before the rows ran out.
    void finish() {
        // Without the reset the read transaction would stay open, and the next bind on this cached
        // statement would be refused. Column values have to be copied out before this.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    std::string text(int column) const {
        // The text is asked for before its size, because sqlite3_column_bytes() then counts the
        // bytes of that same UTF-8 form. NULL becomes an empty string here; optionalText() keeps
        // the two apart.
        auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return value ? std::string(value, sqlite3_column_bytes(statement_, column)) : std::string();
    }
    std::optional<std::string> optionalText(int column) const {
        if (sqlite3_column_type(statement_, column) == SQLITE_NULL)
            return std::nullopt;
        return text(column);
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

SqliteCloudStorage::SqliteCloudStorage(const std::filesystem::path& file) {
    // NOMUTEX leaves out SQLite's own locking of the connection, so one object must not be used by
    // two threads at the same time.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails. It carries the error
        // text, so the message is copied before the close; only a lack of memory leaves it null.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open the database " + file.string() + ": " + message);
    }
    try {
        // Set before the first statement: a lock held by another connection is then waited for, up
        // to 5 seconds, instead of failing at once.
        sqlite3_busy_timeout(db_, 5000);
        sqlite3_stmt* probe = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA application_id", -1, &probe, nullptr) != SQLITE_OK)
            fail(db_, file.string() + " is not a database the service can use");
        int id = sqlite3_step(probe) == SQLITE_ROW ? sqlite3_column_int(probe, 0) : 0;
        sqlite3_finalize(probe);
        // 0 is what SQLite reports when no mark was ever set, as in a new file, so it passes. This
        // check comes before anything is written, leaving another program's marked file unchanged.
        if (id != 0 && id != applicationID)
            throw std::runtime_error(file.string() + " belongs to another program; give the service a data "
                                                     "folder of its own");
        enterWAL();
        // In WAL mode a commit that reached the file survives the process
        // being killed; only a power cut can lose the last ones.
        execute("PRAGMA synchronous=NORMAL");
        execute(schema);
        addLastUseColumn();
        // The mark goes in last: if setup breaks off earlier, the file still reads 0 and the next
        // opening goes through the same repeatable steps.
        if (id == 0)
            execute(("PRAGMA application_id=" + std::to_string(applicationID)).c_str());
    } catch (...) {
        // The destructor does not run when a constructor throws, so the same clean-up is done
        // here.
        statements_.clear();
        sqlite3_close(db_);
        throw;
    }
}

// Turning a file to WAL needs it alone, and SQLite gives up at once rather
// than wait for its busy handler there: services opening a fresh file
// together try again until the first one has done it.
void SqliteCloudStorage::enterWAL() {
    for (int waited = 0;; waited += 20) {
        int result = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (result == SQLITE_OK)
            return;
        // The low byte is the primary result code: an extended code such as 517 (512 + 5) still
        // counts as SQLITE_BUSY, which is 5. Other errors fail at once; busy ones are retried
        // until 250 sleeps of 20 ms add up to 5 seconds.
        if ((result & 0xff) != SQLITE_BUSY || waited >= 5000)
            fail(db_, "cannot update the database");
        sqlite3_sleep(20);
    }
}

// Databases made before sessions kept their last use count from their creation.
void SqliteCloudStorage::addLastUseColumn() {
    auto present = [this] {
        bool found = false;
        sqlite3_stmt* columns = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA table_info(sessions)", -1, &columns, nullptr) != SQLITE_OK)
            fail(db_, "cannot read the sessions table");
        while (sqlite3_step(columns) == SQLITE_ROW)
            found = found || std::string(reinterpret_cast<const char*>(sqlite3_column_text(columns, 1))) ==
                                 "last_used_at";
        sqlite3_finalize(columns);
        return found;
    };
    // Looked at first without a lock, so opening an up-to-date database does not have to wait for
    // a writer here. The second look, under the write lock, is the one that decides.
    if (present())
        return;
    // Services started together on an earlier file: the first to hold it
    // changes it, the others find it changed. Together, so that no session
    // is ever left without its last use.
    execute("BEGIN IMMEDIATE");
    try {
        if (!present()) {
            execute("ALTER TABLE sessions ADD COLUMN last_used_at INTEGER NOT NULL DEFAULT 0");
            // The new column starts at 0, which would make old anonymous sessions look long unused
            // and due for removal.
            execute("UPDATE sessions SET last_used_at = created_at");
        }
        execute("COMMIT");
    } catch (...) {
        // Not through execute(), which could throw and hide the error that led here.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

SqliteCloudStorage::~SqliteCloudStorage() {
    // Statements go before the connection: sqlite3_close() refuses to close one that still has
    // unfinalized statements.
    statements_.clear();
    sqlite3_close(db_);
}

SqliteCloudStorage::Statement& SqliteCloudStorage::statement(const char* sql) {
    // The key is the pointer and not the text, so sql must be a string literal or live as long as
    // this object. If preparing throws, the slot stays empty and the next call tries again.
    auto& slot = statements_[sql];
    if (!slot)
        slot = std::make_unique<Statement>(db_, sql);
    return *slot;
}

void SqliteCloudStorage::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw std::runtime_error("cannot update the database: " + message);
    }
}

// Calls made inside work use the same connection and so join the transaction, but work must not
// start another, since SQLite does not nest BEGIN. A normal return commits, even one that reports
// false or nullopt; only an exception rolls back.
template <class Work> auto SqliteCloudStorage::transaction(Work&& work) {
    // IMMEDIATE takes the write lock up front, so two workers never deadlock
    // upgrading a read to a write.
    execute("BEGIN IMMEDIATE");
    try {
        auto result = work();
        execute("COMMIT");
        return result;
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteCloudStorage::checkReachable() {
    // count(*) gives a row whatever the table holds, so the answer is ignored: a database that
    // cannot be read shows itself by the exception.
    statement("SELECT count(*) FROM users WHERE id = ''").run();
}

void SqliteCloudStorage::createUser(const CloudUserRecord& user, UnixTime now) {
    statement("INSERT INTO users (id, is_anonymous, created_at) VALUES (?1, ?2, ?3)")
        .bind(1, user.id)
        .bind(2, std::int64_t{user.isAnonymous})
        .bind(3, now)
        .run();
}

void SqliteCloudStorage::createSession(const std::string& tokenHash, const std::string& userId,
                                       UnixTime now) {
    statement("INSERT INTO sessions (token_hash, user_id, created_at, last_used_at) VALUES (?1, ?2, ?3, ?3)")
        .bind(1, tokenHash)
        .bind(2, userId)
        .bind(3, now)
        .run();
}

std::optional<CloudUserRecord> SqliteCloudStorage::sessionUser(const std::string& tokenHash, UnixTime now) {
    auto& query = statement("SELECT u.id, u.is_anonymous, s.last_used_at FROM sessions s "
                            "JOIN users u ON u.id = s.user_id WHERE s.token_hash = ?1");
    if (!query.bind(1, tokenHash).step())
        return std::nullopt;
    CloudUserRecord user{query.text(0), query.integer(1) != 0};
    UnixTime lastUse = query.integer(2);
    // The read ends before the UPDATE below, which then starts from the current state of the file
    // instead of an older snapshot.
    query.finish();
    if (user.isAnonymous && lastUse <= anonymousSessionCutoff(now))
        return std::nullopt;
    // Saves a write on most lookups of a busy session. With a refresh of 3600 seconds, a last use
    // at 1000 stays as it is at 4600 and is renewed at 4601.
    if (lastUse < now - lastUseRefreshSeconds())
        statement("UPDATE sessions SET last_used_at = ?2 WHERE token_hash = ?1")
            .bind(1, tokenHash)
            .bind(2, now)
            .run();
    return user;
}

bool SqliteCloudStorage::deleteSession(const std::string& tokenHash) {
    statement("DELETE FROM sessions WHERE token_hash = ?1").bind(1, tokenHash).run();
    return sqlite3_changes(db_) > 0;
}

void SqliteCloudStorage::createIntent(const SignInIntentRecord& intent) {
    statement("INSERT INTO intents (state, linking_token_hash, host, expires_at, tries) "
              "VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, intent.state)
        .bind(2, intent.linkingTokenHash)
        .bind(3, intent.host)
        .bind(4, intent.expiresAt)
        .bind(5, std::int64_t{intent.tries})
        .run();
}

// An attempt past its expiresAt is still returned until purgeExpired() removes it.
std::optional<SignInIntentRecord> SqliteCloudStorage::intent(const std::string& state) {
    auto& query = statement("SELECT state, linking_token_hash, host, expires_at, tries FROM intents "
                            "WHERE state = ?1");
    if (!query.bind(1, state).step())
        return std::nullopt;
    SignInIntentRecord intent{query.text(0), query.optionalText(1), query.text(2), query.integer(3),
                              static_cast<int>(query.integer(4))};
    query.finish();
    return intent;
}

// Checks and counts in one statement, so parallel tries cannot pass the limit. With a limit of 5,
// a stored 4 becomes 5 and 5 is returned; the next call matches no row and returns 0, as does an
// unknown state.
int SqliteCloudStorage::takeIntentTry(const std::string& state, int limit) {
    auto& query =
        statement("UPDATE intents SET tries = tries + 1 WHERE state = ?1 AND tries < ?2 RETURNING tries");
    if (!query.bind(1, state).bind(2, std::int64_t{limit}).step())
        return 0;
    int tries = static_cast<int>(query.integer(0));
    // Stepped to the end rather than finished, so an error while the update commits is thrown and
    // not dropped.
    query.run();
    return tries;
}

void SqliteCloudStorage::deleteIntent(const std::string& state) {
    statement("DELETE FROM intents WHERE state = ?1").bind(1, state).run();
}

std::optional<CloudAccountRecord> SqliteCloudStorage::account(const std::string& name) {
    auto& query = statement("SELECT name, password_hash, user_id, failed_tries, locked_until FROM accounts "
                            "WHERE name = ?1");
    if (!query.bind(1, name).step())
        return std::nullopt;
    CloudAccountRecord account{query.text(0), query.text(1), query.text(2),
                               static_cast<int>(query.integer(3)), query.integer(4)};
    query.finish();
    return account;
}

std::optional<std::string> SqliteCloudStorage::accountName(const std::string& userId) {
    auto& query = statement("SELECT name FROM accounts WHERE user_id = ?1 ORDER BY name LIMIT 1");
    if (!query.bind(1, userId).step())
        return std::nullopt;
    std::string name = query.text(0);
    query.finish();
    return name;
}

// Account and user change together or not at all. The counters in the given record are ignored: a
// new account starts with no failed tries and no lock.
bool SqliteCloudStorage::createAccount(const CloudAccountRecord& account, AccountOwner owner, UnixTime now) {
    return transaction([&] {
        statement("INSERT INTO accounts (name, password_hash, user_id, failed_tries, locked_until) "
                  "VALUES (?1, ?2, ?3, 0, 0) ON CONFLICT DO NOTHING")
            .bind(1, account.name)
            .bind(2, account.passwordHash)
            .bind(3, account.userId)
            .run();
        // The conflict clause covers a taken name as well as a user who already has an account.
        // The count must be read before another statement replaces it.
        if (sqlite3_changes(db_) == 0)
            return false;
        if (owner == AccountOwner::newUser)
            createUser({account.userId, false}, now);
        else
            statement("UPDATE users SET is_anonymous = 0 WHERE id = ?1").bind(1, account.userId).run();
        return true;
    });
}

// Both CASEs see the values from before the update. With a limit of 5, a stored 3 becomes 4 and
// returns 4; a stored 4 goes back to 0, sets the lock and returns 5. An unknown name and an
// account still locked both give nullopt.
std::optional<int> SqliteCloudStorage::takeAccountTry(const std::string& name, UnixTime now, int limit,
                                                      UnixTime lockedUntil) {
    auto& query =
        statement("UPDATE accounts SET "
                  "failed_tries = CASE WHEN failed_tries + 1 >= ?3 THEN 0 ELSE failed_tries + 1 END, "
                  "locked_until = CASE WHEN failed_tries + 1 >= ?3 THEN ?4 ELSE locked_until END "
                  "WHERE name = ?1 AND locked_until <= ?2 RETURNING failed_tries, locked_until");
    if (!query.bind(1, name).bind(2, now).bind(3, std::int64_t{limit}).bind(4, lockedUntil).step())
        return std::nullopt;
    // The try that sets the lock has already put the counter back to 0, so the lock is what tells
    // it apart. This needs lockedUntil to be later than now.
    int tries = query.integer(1) > now ? limit : static_cast<int>(query.integer(0));
    query.run();
    return tries;
}

void SqliteCloudStorage::clearAccountTries(const std::string& name) {
    statement("UPDATE accounts SET failed_tries = 0, locked_until = 0 WHERE name = ?1").bind(1, name).run();
}

void SqliteCloudStorage::createCode(const std::string& codeHash, const SignInCodeRecord& code) {
    statement(
        "INSERT INTO codes (code_hash, user_id, linking_token_hash, expires_at) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, codeHash)
        .bind(2, code.userId)
        .bind(3, code.linkingTokenHash)
        .bind(4, code.expiresAt)
        .run();
}

std::optional<std::string> SqliteCloudStorage::exchangeCode(const std::string& codeHash,
                                                            const std::string& newTokenHash, UnixTime now) {
    return transaction([&]() -> std::optional<std::string> {
        // Deleting and reading at once makes the code single-use: a second exchange finds no row.
        // If a later step throws, the rollback brings the code back.
        auto& taken = statement(
            "DELETE FROM codes WHERE code_hash = ?1 RETURNING user_id, linking_token_hash, expires_at");
        if (!taken.bind(1, codeHash).step())
            return std::nullopt;
        SignInCodeRecord code{taken.text(0), taken.optionalText(1), taken.integer(2)};
        taken.run();
        // An expired code returns normally, so its deletion is committed.
        if (code.expiresAt <= now)
            return std::nullopt;
        if (code.linkingTokenHash)
            deleteSession(*code.linkingTokenHash);
        createSession(newTokenHash, code.userId, now);
        return code.userId;
    });
}

bool SqliteCloudStorage::saveRun(const AgentRunRecord& run) {
    // A run ID already held by another user fails the WHERE, so nothing changes and the result is
    // false. The same user's run gets the new state and expiry.
    statement("INSERT INTO runs (run_id, user_id, state, expires_at) VALUES (?1, ?2, ?3, ?4) "
              "ON CONFLICT (run_id) DO UPDATE SET state = excluded.state, expires_at = excluded.expires_at "
              "WHERE runs.user_id = excluded.user_id")
        .bind(1, run.runID)
        .bind(2, run.userId)
        .bind(3, run.state)
        .bind(4, run.expiresAt)
        .run();
    return sqlite3_changes(db_) > 0;
}

std::optional<AgentRunRecord> SqliteCloudStorage::run(const std::string& runID) {
    auto& query = statement("SELECT run_id, user_id, state, expires_at FROM runs WHERE run_id = ?1");
    if (!query.bind(1, runID).step())
        return std::nullopt;
    AgentRunRecord run{query.text(0), query.text(1), query.text(2), query.integer(3)};
    query.finish();
    return run;
}

void SqliteCloudStorage::purgeExpired(UnixTime now) {
    statement("DELETE FROM intents WHERE expires_at <= ?1").bind(1, now).run();
    statement("DELETE FROM codes WHERE expires_at <= ?1").bind(1, now).run();
    statement("DELETE FROM runs WHERE expires_at <= ?1").bind(1, now).run();
    UnixTime cutoff = anonymousSessionCutoff(now);
    statement("DELETE FROM sessions WHERE last_used_at <= ?1 AND user_id IN "
              "(SELECT id FROM users WHERE is_anonymous = 1)")
        .bind(1, cutoff)
        .run();
    // Comes after the sessions, whose removal is what leaves these users without one. The age
    // limit spares a user just made by createUser() whose session is not stored yet.
    statement("DELETE FROM users WHERE is_anonymous = 1 AND created_at <= ?1 AND NOT EXISTS "
              "(SELECT 1 FROM sessions WHERE sessions.user_id = users.id)")
        .bind(1, cutoff)
        .run();
}

} // namespace orvane::cloud

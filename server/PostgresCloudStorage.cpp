/*
 * Keeps users, sessions, sign-in intents, accounts, codes and agent runs in PostgreSQL over one
 * libpq connection. The record methods go through query(), which connects when needed and tries
 * once more after a lost connection; transaction() groups such calls and retries them only as a
 * whole. Both rest on execute(), which sends a statement and waits with a deadline, and on
 * connect(), which also makes the tables. A null connection_ means the next call must connect. The
 * connection state has no lock here, so calls on one object must not overlap.
 */
#include "PostgresCloudStorage.h"

#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <stdexcept>
#include <utility>

namespace orvane::cloud {

namespace {

// Any number that the service alone uses: it keeps two services that start
// together from making the tables at the same time.
constexpr const char* schemaLock = "SELECT pg_advisory_lock(7275830117)";
constexpr const char* schemaUnlock = "SELECT pg_advisory_unlock(7275830117)";

// Runs in this order on each new connection, so a statement must do no harm when repeated, and one
// that alters a table must follow the one that creates it. On a fresh database the sessions table
// already has last_used_at and the DO block does nothing.
const char* const schema[] = {
    "CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, is_anonymous BOOLEAN NOT NULL, "
    "created_at BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
    "created_at BIGINT NOT NULL, last_used_at BIGINT NOT NULL DEFAULT 0)",
    // Databases made before sessions kept their last use count from their creation.
    "DO $$ BEGIN "
    "IF NOT EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
    "AND table_name = 'sessions' AND column_name = 'last_used_at') THEN "
    "ALTER TABLE sessions ADD COLUMN last_used_at BIGINT NOT NULL DEFAULT 0; "
    "UPDATE sessions SET last_used_at = created_at; END IF; END $$",
    "CREATE INDEX IF NOT EXISTS sessions_by_user ON sessions (user_id)",
    "CREATE TABLE IF NOT EXISTS intents (state TEXT PRIMARY KEY, linking_token_hash TEXT, host TEXT NOT "
    "NULL, "
    "expires_at BIGINT NOT NULL, tries INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS accounts (name TEXT PRIMARY KEY, password_hash TEXT NOT NULL, "
    "user_id TEXT NOT NULL UNIQUE, failed_tries INTEGER NOT NULL, locked_until BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS codes (code_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
    "linking_token_hash TEXT, expires_at BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS runs (run_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, state TEXT NOT NULL, "
    "expires_at BIGINT NOT NULL)",
};

// Connection exceptions (08), shutdowns and restarts (57P), and a server
// that became read-only under an open connection (25006): the database is
// away, not the statement wrong.
bool isUnavailable(PGconn* connection, PGresult* result) {
    // Looked at first because a broken connection may leave no result, or one without an SQLSTATE.
    if (PQstatus(connection) == CONNECTION_BAD)
        return true;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // rfind with position 0 tests the start only: "57P01" counts as unavailable, "57014" does not.
    return state && (std::string(state).rfind("08", 0) == 0 || std::string(state).rfind("57P", 0) == 0 ||
                     std::string(state) == "25006");
}

// The server's refusals of a connection beyond its limits (SQLSTATE 53300,
// which libpq gives only as text for a connection).
bool isConnectionLimit(const std::string& message) {
    for (const char* said : {"too many connections", "too many clients", "connection slots are reserved"})
        if (message.find(said) != std::string::npos)
            return true;
    return false;
}

// Keeps a libpq message to one line for the exception text. Without a newline find() gives npos
// and the whole text stays; null gives an empty string. The copy also outlives the result or
// connection that owned the text.
std::string firstLine(const char* text) {
    std::string line = text ? text : "";
    return line.substr(0, line.find('\n'));
}

} // namespace

// Owns one PGresult and reads its cells, which arrive as text because execute() asks for result
// format 0. The row read must exist, so callers look at rows() first where a statement may return
// none.
class PostgresCloudStorage::Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    // Emptying the source leaves a single owner, so the result is cleared once; PQclear takes
    // null.
    Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    ~Result() { PQclear(result_); }

    int rows() const { return PQntuples(result_); }
    int affected() const {
        // libpq gives an empty string for commands that have no row count, and std::stoi would
        // throw on it.
        const char* count = PQcmdTuples(result_);
        return count && *count ? std::stoi(count) : 0;
    }
    std::string text(int row, int column) const { return PQgetvalue(result_, row, column); }
    std::optional<std::string> optionalText(int row, int column) const {
        // PQgetvalue returns an empty string for NULL, so only this test tells a missing value
        // from an empty one.
        if (PQgetisnull(result_, row, column))
            return std::nullopt;
        return text(row, column);
    }
    std::int64_t integer(int row, int column) const { return std::stoll(text(row, column)); }
    // PostgreSQL writes booleans as "t" and "f" in text format.
    bool boolean(int row, int column) const { return text(row, column) == "t"; }

private:
    PGresult* result_;
};

PostgresCloudStorage::PostgresCloudStorage(std::string connectionURL) : url_(std::move(connectionURL)) {
    connect();
}

PostgresCloudStorage::~PostgresCloudStorage() {
    PQfinish(connection_);
}

void PostgresCloudStorage::connect() {
    PQfinish(connection_);
    // Prepared statements belong to the session that made them; names kept from the old one would
    // be unknown to the new one.
    prepared_.clear();
    // The address's own settings come last and so win over these defaults.
    // A server that takes no writes (a standby after a failover, a database
    // turned read-only when its disk fills) is refused like one that is down,
    // and libpq tries the address's next host.
    const char* keywords[] = {"connect_timeout", "application_name", "target_session_attrs", "dbname",
                              nullptr};
    const char* values[] = {"5", "orvane-cloud", "read-write", url_.c_str(), nullptr};
    // The last argument makes libpq read dbname as a whole connection string, which is how the
    // address gets in. The two arrays run in parallel and end at the null keyword.
    connection_ = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(connection_) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the connection's own message.
        std::string message = firstLine(PQerrorMessage(connection_));
        PQfinish(connection_);
        connection_ = nullptr;
        if (isConnectionLimit(message))
            throw StorageConnectionLimit("the database takes no more connections: " + message);
        throw StorageUnavailable("cannot reach the database: " + message);
    }
    try {
        // Keeps PostgreSQL from sending a notice for each table or index that IF NOT EXISTS finds
        // already there.
        execute("SET client_min_messages = warning", {});
        // Taken before the first table statement and held through the last, so a second service
        // that starts meanwhile waits here and then finds the tables made.
        execute(schemaLock, {});
        for (const char* statement : schema)
            execute(statement, {});
        execute(schemaUnlock, {});
    } catch (...) {
        // Ending the session lets go of the schema lock: a connection kept
        // after a statement refused here would hold it, and every other
        // connection of every service would wait for it for good.
        PQfinish(connection_);
        connection_ = nullptr;
        prepared_.clear();
        throw;
    }
}

// The last result of the statement sent, waited for until the deadline: a
// server that stops answering (its host frozen, a lock held for good) is out
// of reach, not a call that waits for ever. Null when the time ran out.
PGresult* PostgresCloudStorage::awaitResult() {
    // Fixed once for the whole statement, so data that trickles in does not extend the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds_);
    PGresult* last = nullptr;
    for (;;) {
        while (PQisBusy(connection_)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                // A result already read is dropped here, since null is what tells execute() that
                // the time ran out.
                PQclear(last);
                return nullptr;
            }
            pollfd socket{PQsocket(connection_), POLLIN, 0};
            // The cast to milliseconds cuts off the fraction, so one is added: with 1.7 ms left
            // the poll waits up to 2 ms and not 1. A signal that interrupts it (EINTR) only leads
            // to another look at the deadline.
            if (poll(&socket, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR)
                break;
            if (!PQconsumeInput(connection_))
                break;
        }
        // libpq takes no new statement until PQgetResult has returned null, so results are read to
        // the end and only the last is kept.
        PGresult* next = PQgetResult(connection_);
        if (!next)
            return last;
        PQclear(last);
        last = next;
        // On a broken connection the error just read is the answer; there is nothing further to
        // wait for.
        if (PQstatus(connection_) == CONNECTION_BAD)
            return last;
    }
}

PostgresCloudStorage::Result PostgresCloudStorage::execute(const char* sql,
                                                           const std::vector<Parameter>& parameters) {
    // Points into the caller's strings, which live through the call. A parameter without a value
    // becomes a null pointer, which libpq sends as SQL NULL.
    std::vector<const char*> values;
    for (const auto& parameter : parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
    int count = static_cast<int>(values.size());
    bool timedOut = false;
    auto await = [&](int sent) -> PGresult* {
        // A statement that could not be sent is not a timeout: timedOut stays false and the
        // message is taken from the connection.
        if (!sent)
            return nullptr;
        PGresult* result = awaitResult();
        timedOut = !result;
        return result;
    };
    PGresult* raw = nullptr;
    if (parameters.empty()) {
        // Statements without parameters, such as BEGIN, COMMIT and the schema, are sent directly
        // and take no place in prepared_.
        raw = await(PQsendQueryParams(connection_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0));
    } else {
        // Each statement is parsed and planned once per connection, not on
        // every call: most of the database's work for a session look-up.
        auto found = prepared_.find(sql);
        if (found == prepared_.end()) {
            // Names count up with the map: s1 for the first statement of a connection, s2 for the
            // next. A failed preparation adds no entry, so its name is free for the next one.
            std::string name = "s" + std::to_string(prepared_.size() + 1);
            raw = await(PQsendPrepare(connection_, name.c_str(), sql, count, nullptr));
            if (PQresultStatus(raw) == PGRES_COMMAND_OK) {
                PQclear(raw);
                raw = nullptr;
                found = prepared_.emplace(sql, std::move(name)).first;
            }
        }
        // After a failed preparation found is still end() and raw holds that error, which the
        // common handling below then reports.
        if (found != prepared_.end())
            raw = await(PQsendQueryPrepared(connection_, found->second.c_str(), count, values.data(), nullptr,
                                            nullptr, 0));
    }
    ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return Result(raw);
    // Worked out, like the message, before raw is cleared and the connection closed, because both
    // read from them.
    bool unavailable = timedOut || isUnavailable(connection_, raw);
    std::string message = timedOut ? "it did not answer for " + std::to_string(waitSeconds_) + " seconds"
                                   : firstLine(raw ? PQresultErrorMessage(raw) : PQerrorMessage(connection_));
    PQclear(raw);
    // A statement the database refused leaves the connection open for the next call.
    if (!unavailable)
        throw std::runtime_error("database statement failed: " + message);
    // After a timeout the abandoned statement still occupies the connection, so it cannot be used
    // again. The null pointer makes query() or transaction() connect anew.
    PQfinish(connection_);
    connection_ = nullptr;
    throw StorageUnavailable("lost the database: " + message);
}

// Makes at most two attempts. Other errors than StorageUnavailable pass straight through, since a
// refused statement would be refused again.
PostgresCloudStorage::Result PostgresCloudStorage::query(const char* sql,
                                                         const std::vector<Parameter>& parameters) {
    // Inside a transaction a lost connection ends the transaction; only the
    // transaction as a whole may be tried again.
    for (int attempt = 0;; ++attempt) {
        try {
            if (!connection_)
                connect();
            return execute(sql, parameters);
        } catch (const StorageUnavailable&) {
            if (inTransaction_ || attempt > 0)
                throw;
        }
    }
}

// Runs work between BEGIN and COMMIT and returns its result. Work may run twice, so it should have
// no effects outside the database, and it must not start another transaction, whose COMMIT would
// end this one early. A result such as false or nullopt still commits; only an exception rolls
// back.
template <class Work> auto PostgresCloudStorage::transaction(Work&& work) {
    for (int attempt = 0;; ++attempt) {
        try {
            if (!connection_)
                connect();
            // Set before BEGIN, so that a query() inside work passes a lost connection up to here
            // and does not carry on alone on a new one.
            inTransaction_ = true;
            execute("BEGIN", {});
            auto result = work();
            execute("COMMIT", {});
            inTransaction_ = false;
            return result;
        } catch (const StorageUnavailable&) {
            // A connection lost before or during the transaction rolled it
            // back; one more go on a fresh connection.
            inTransaction_ = false;
            if (attempt > 0)
                throw;
        } catch (...) {
            inTransaction_ = false;
            // connect() may have thrown and left no connection. Otherwise ROLLBACK is needed, as
            // the session would stay in the failed transaction and refuse later statements.
            if (connection_)
                PQclear(PQexec(connection_, "ROLLBACK"));
            throw;
        }
    }
}

void PostgresCloudStorage::checkReachable() {
    // A connection opened before the server turned read-only still reads.
    if (query("SELECT current_setting('transaction_read_only')").text(0, 0) == "on") {
        // Dropped so that the next call goes through connect(), which asks for a server that takes
        // writes and can reach another host of the address.
        PQfinish(connection_);
        connection_ = nullptr;
        prepared_.clear();
        throw StorageUnavailable("the database takes no writes: it is read-only");
    }
}

void PostgresCloudStorage::createUser(const CloudUserRecord& user, UnixTime now) {
    query("INSERT INTO users (id, is_anonymous, created_at) VALUES ($1, $2, $3)",
          {user.id, user.isAnonymous ? "true" : "false", std::to_string(now)});
}

void PostgresCloudStorage::createSession(const std::string& tokenHash, const std::string& userId,
                                         UnixTime now) {
    query("INSERT INTO sessions (token_hash, user_id, created_at, last_used_at) VALUES ($1, $2, $3, $3)",
          {tokenHash, userId, std::to_string(now)});
}

// Finds the user by the token's hash and drops an anonymous session whose last use is at or before
// the cutoff, even if the purge has not removed it yet. Sessions of linked users do not expire
// here.
std::optional<CloudUserRecord> PostgresCloudStorage::sessionUser(const std::string& tokenHash, UnixTime now) {
    auto result = query("SELECT u.id, u.is_anonymous, s.last_used_at FROM sessions s "
                        "JOIN users u ON u.id = s.user_id WHERE s.token_hash = $1",
                        {tokenHash});
    if (result.rows() == 0)
        return std::nullopt;
    CloudUserRecord user{result.text(0, 0), result.boolean(0, 1)};
    UnixTime lastUse = result.integer(0, 2);
    if (user.isAnonymous && lastUse <= anonymousSessionCutoff(now))
        return std::nullopt;
    // Writes only when the stored time is old enough, so most look-ups in a busy session stay
    // reads. Were the interval 600 and now 10000, a last use of 9400 would be left and 9399
    // renewed.
    if (lastUse < now - lastUseRefreshSeconds())
        query("UPDATE sessions SET last_used_at = $2 WHERE token_hash = $1",
              {tokenHash, std::to_string(now)});
    return user;
}

bool PostgresCloudStorage::deleteSession(const std::string& tokenHash) {
    return query("DELETE FROM sessions WHERE token_hash = $1", {tokenHash}).affected() > 0;
}

void PostgresCloudStorage::createIntent(const SignInIntentRecord& intent) {
    query("INSERT INTO intents (state, linking_token_hash, host, expires_at, tries) VALUES ($1, $2, $3, $4, "
          "$5)",
          {intent.state, intent.linkingTokenHash, intent.host, std::to_string(intent.expiresAt),
           std::to_string(intent.tries)});
}

// Does not look at the expiry: until the purge an expired intent is still returned, with expiresAt
// for the caller to judge.
std::optional<SignInIntentRecord> PostgresCloudStorage::intent(const std::string& state) {
    auto result = query(
        "SELECT state, linking_token_hash, host, expires_at, tries FROM intents WHERE state = $1", {state});
    if (result.rows() == 0)
        return std::nullopt;
    return SignInIntentRecord{result.text(0, 0), result.optionalText(0, 1), result.text(0, 2),
                              result.integer(0, 3), static_cast<int>(result.integer(0, 4))};
}

// Counts a try and checks the limit in one statement, so parallel calls cannot both take the last
// one. With a limit of 5, a stored 4 becomes 5 and is returned; the next call matches no row and
// gets 0, as does an unknown state.
int PostgresCloudStorage::takeIntentTry(const std::string& state, int limit) {
    auto result =
        query("UPDATE intents SET tries = tries + 1 WHERE state = $1 AND tries < $2 RETURNING tries",
              {state, std::to_string(limit)});
    return result.rows() == 0 ? 0 : static_cast<int>(result.integer(0, 0));
}

void PostgresCloudStorage::deleteIntent(const std::string& state) {
    query("DELETE FROM intents WHERE state = $1", {state});
}

std::optional<CloudAccountRecord> PostgresCloudStorage::account(const std::string& name) {
    auto result = query("SELECT name, password_hash, user_id, failed_tries, locked_until FROM accounts "
                        "WHERE name = $1",
                        {name});
    if (result.rows() == 0)
        return std::nullopt;
    return CloudAccountRecord{result.text(0, 0), result.text(0, 1), result.text(0, 2),
                              static_cast<int>(result.integer(0, 3)), result.integer(0, 4)};
}

std::optional<std::string> PostgresCloudStorage::accountName(const std::string& userId) {
    auto result = query("SELECT name FROM accounts WHERE user_id = $1 ORDER BY name LIMIT 1", {userId});
    if (result.rows() == 0)
        return std::nullopt;
    return result.text(0, 0);
}

// Returns false when the name is taken or the user already has an account: ON CONFLICT without a
// target covers both unique columns. The insert comes first, so a conflict leaves the users table
// as it was.
bool PostgresCloudStorage::createAccount(const CloudAccountRecord& account, AccountOwner owner,
                                         UnixTime now) {
    return transaction([&] {
        auto inserted =
            query("INSERT INTO accounts (name, password_hash, user_id, failed_tries, locked_until) "
                  "VALUES ($1, $2, $3, 0, 0) ON CONFLICT DO NOTHING",
                  {account.name, account.passwordHash, account.userId});
        if (inserted.affected() == 0)
            return false;
        // createUser() runs through query() and so joins this transaction: the account and its
        // user appear together or not at all.
        if (owner == AccountOwner::newUser)
            createUser({account.userId, false}, now);
        else
            query("UPDATE users SET is_anonymous = false WHERE id = $1", {account.userId});
        return true;
    });
}

// Counts a try, and on reaching the limit sets the lock and starts the count again at 0. With a
// limit of 5, a stored 2 returns 3, while a stored 4 is reset to 0 and locked. An unknown name or
// an account still locked gives nullopt.
std::optional<int> PostgresCloudStorage::takeAccountTry(const std::string& name, UnixTime now, int limit,
                                                        UnixTime lockedUntil) {
    // The row lock of the update orders parallel tries, from any number of
    // services: each sees the count the one before it left.
    auto result = query("UPDATE accounts SET "
                        "failed_tries = CASE WHEN failed_tries + 1 >= $3 THEN 0 ELSE failed_tries + 1 END, "
                        "locked_until = CASE WHEN failed_tries + 1 >= $3 THEN $4 ELSE locked_until END "
                        "WHERE name = $1 AND locked_until <= $2 RETURNING failed_tries, locked_until",
                        {name, std::to_string(now), std::to_string(limit), std::to_string(lockedUntil)});
    if (result.rows() == 0)
        return std::nullopt;
    // The update matched only an account whose lock had run out, so a lock now in the future was
    // set by this very try. The stored count is 0 by then, hence limit is returned in its place.
    return result.integer(0, 1) > now ? limit : static_cast<int>(result.integer(0, 0));
}

void PostgresCloudStorage::clearAccountTries(const std::string& name) {
    query("UPDATE accounts SET failed_tries = 0, locked_until = 0 WHERE name = $1", {name});
}

void PostgresCloudStorage::createCode(const std::string& codeHash, const SignInCodeRecord& code) {
    query("INSERT INTO codes (code_hash, user_id, linking_token_hash, expires_at) VALUES ($1, $2, $3, $4)",
          {codeHash, code.userId, code.linkingTokenHash, std::to_string(code.expiresAt)});
}

// Trades a code for a new session. DELETE ... RETURNING takes and reads the code in one step, so
// of two parallel calls only one gets it.
std::optional<std::string> PostgresCloudStorage::exchangeCode(const std::string& codeHash,
                                                              const std::string& newTokenHash, UnixTime now) {
    return transaction([&]() -> std::optional<std::string> {
        auto taken =
            query("DELETE FROM codes WHERE code_hash = $1 RETURNING user_id, linking_token_hash, expires_at",
                  {codeHash});
        if (taken.rows() == 0)
            return std::nullopt;
        SignInCodeRecord code{taken.text(0, 0), taken.optionalText(0, 1), taken.integer(0, 2)};
        // Returning here still commits, so an expired code is used up too.
        if (code.expiresAt <= now)
            return std::nullopt;
        // The session that asked for the linking ends in the same transaction that opens the new
        // one.
        if (code.linkingTokenHash)
            deleteSession(*code.linkingTokenHash);
        createSession(newTokenHash, code.userId, now);
        return code.userId;
    });
}

// Inserts a run or updates the state and expiry of the same user's run. If the id belongs to
// another user, the WHERE leaves that row alone, no row is affected and the result is false.
bool PostgresCloudStorage::saveRun(const AgentRunRecord& record) {
    return query(
               "INSERT INTO runs (run_id, user_id, state, expires_at) VALUES ($1, $2, $3, $4) "
               "ON CONFLICT (run_id) DO UPDATE SET state = excluded.state, expires_at = excluded.expires_at "
               "WHERE runs.user_id = excluded.user_id",
               {record.runID, record.userId, record.state, std::to_string(record.expiresAt)})
               .affected() > 0;
}

std::optional<AgentRunRecord> PostgresCloudStorage::run(const std::string& runID) {
    auto result = query("SELECT run_id, user_id, state, expires_at FROM runs WHERE run_id = $1", {runID});
    if (result.rows() == 0)
        return std::nullopt;
    return AgentRunRecord{result.text(0, 0), result.text(0, 1), result.text(0, 2), result.integer(0, 3)};
}

// Deletes what has expired, with the same cutoff for anonymous sessions that sessionUser()
// applies.
void PostgresCloudStorage::purgeExpired(UnixTime now) {
    // A purge of a large table may take its time; it runs apart from any call.
    struct LongerWait {
        int& seconds;
        int kept;
        // Puts the usual wait back on every way out, also when a statement throws.
        ~LongerWait() { seconds = kept; }
    } longer{waitSeconds_, std::exchange(waitSeconds_, purgeWaitSeconds)};
    query("DELETE FROM intents WHERE expires_at <= $1", {std::to_string(now)});
    query("DELETE FROM codes WHERE expires_at <= $1", {std::to_string(now)});
    query("DELETE FROM runs WHERE expires_at <= $1", {std::to_string(now)});
    std::string cutoff = std::to_string(anonymousSessionCutoff(now));
    query("DELETE FROM sessions WHERE last_used_at <= $1 AND user_id IN "
          "(SELECT id FROM users WHERE is_anonymous)",
          {cutoff});
    // Comes after the sessions, whose removal is what leaves a user without any. The age test
    // spares a new user whose session has not been stored yet.
    query("DELETE FROM users WHERE is_anonymous AND created_at <= $1 AND NOT EXISTS "
          "(SELECT 1 FROM sessions WHERE sessions.user_id = users.id)",
          {cutoff});
}

} // namespace orvane::cloud

#pragma once

#include "CloudStorage.h"

#include <map>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace orvane::cloud {

// The store for a deployment of several services: one PostgreSQL database
// through libpq, one connection per worker. A lost connection is opened
// again on the next call; while the database is down every call fails with
// StorageUnavailable.
class PostgresCloudStorage final : public CloudStorage {
public:
    // Connects and makes the tables when they are missing; throws
    // StorageUnavailable when the database cannot be reached.
    explicit PostgresCloudStorage(std::string connectionURL);
    ~PostgresCloudStorage() override;
    PostgresCloudStorage(const PostgresCloudStorage&) = delete;
    PostgresCloudStorage& operator=(const PostgresCloudStorage&) = delete;

    void checkReachable() override;
    void createUser(const CloudUserRecord& user, UnixTime now) override;
    void createSession(const std::string& tokenHash, const std::string& userId, UnixTime now) override;
    std::optional<CloudUserRecord> sessionUser(const std::string& tokenHash, UnixTime now) override;
    bool deleteSession(const std::string& tokenHash) override;
    void createIntent(const SignInIntentRecord& intent) override;
    std::optional<SignInIntentRecord> intent(const std::string& state) override;
    int takeIntentTry(const std::string& state, int limit) override;
    void deleteIntent(const std::string& state) override;
    std::optional<CloudAccountRecord> account(const std::string& name) override;
    std::optional<std::string> accountName(const std::string& userId) override;
    bool createAccount(const CloudAccountRecord& account, AccountOwner owner, UnixTime now) override;
    std::optional<int> takeAccountTry(const std::string& name, UnixTime now, int limit,
                                      UnixTime lockedUntil) override;
    void clearAccountTries(const std::string& name) override;
    void createCode(const std::string& codeHash, const SignInCodeRecord& code) override;
    std::optional<std::string> exchangeCode(const std::string& codeHash, const std::string& newTokenHash,
                                            UnixTime now) override;
    bool saveRun(const AgentRunRecord& run) override;
    std::optional<AgentRunRecord> run(const std::string& runID) override;
    void purgeExpired(UnixTime now) override;

    // A parameter: text, or SQL NULL.
    using Parameter = std::optional<std::string>;
    class Result;

private:
    void connect();
    // Runs one statement, reconnecting once when the connection was lost
    // (a restarted database); throws StorageUnavailable while it is down.
    Result query(const char* sql, const std::vector<Parameter>& parameters = {});
    // One statement on the open connection; a lost connection is closed and
    // reported as StorageUnavailable.
    Result execute(const char* sql, const std::vector<Parameter>& parameters);
    pg_result* awaitResult();
    // Runs the work between BEGIN and COMMIT, reconnecting once before it
    // starts when the connection was lost.
    template <class Work> auto transaction(Work&& work);

    std::string url_;
    pg_conn* connection_ = nullptr;
    // The statements prepared on this connection: SQL text, name.
    std::map<const char*, std::string> prepared_;
    bool inTransaction_ = false;
    // How long a statement may go unanswered before the database counts as
    // out of reach.
    static constexpr int callWaitSeconds = 10;
    static constexpr int purgeWaitSeconds = 600;
    int waitSeconds_ = callWaitSeconds;
};

} // namespace orvane::cloud

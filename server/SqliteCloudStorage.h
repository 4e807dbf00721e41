#pragma once

#include "CloudStorage.h"

#include <filesystem>
#include <map>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane::cloud {

// The single-machine store: one SQLite file in WAL mode, so readers never
// wait for the writer and several connections (one per worker) share it.
class SqliteCloudStorage final : public CloudStorage {
public:
    // Opens (and on first use creates) the database; throws with a clear
    // text when the file cannot be opened or is not a database of ours.
    explicit SqliteCloudStorage(const std::filesystem::path& file);
    ~SqliteCloudStorage() override;
    SqliteCloudStorage(const SqliteCloudStorage&) = delete;
    SqliteCloudStorage& operator=(const SqliteCloudStorage&) = delete;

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

private:
    class Statement;
    Statement& statement(const char* sql);
    void execute(const char* sql);
    void enterWAL();
    void addLastUseColumn();
    template <class Work> auto transaction(Work&& work);

    sqlite3* db_ = nullptr;
    std::map<const char*, std::unique_ptr<Statement>> statements_;
};

} // namespace orvane::cloud

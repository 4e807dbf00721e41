#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvane::cloud {

// Seconds since the Unix epoch; the service's clock for expiries.
using UnixTime = std::int64_t;

struct CloudUserRecord {
    std::string id;
    bool isAnonymous = true;
};

// An attempt at the sign-in page, named by its state value.
struct SignInIntentRecord {
    std::string state;
    // The session to link the account to; absent for a plain sign-in.
    std::optional<std::string> linkingTokenHash;
    // The host the intent was made for; the page answers only there.
    std::string host;
    UnixTime expiresAt = 0;
    int tries = 0;
};

struct CloudAccountRecord {
    std::string name;
    std::string passwordHash;
    std::string userId;
    int failedTries = 0;
    UnixTime lockedUntil = 0;
};

// What a single-use code stands for until it is exchanged.
struct SignInCodeRecord {
    std::string userId;
    std::optional<std::string> linkingTokenHash;
    UnixTime expiresAt = 0;
};

// A browser-agent run between its steps.
struct AgentRunRecord {
    std::string runID;
    std::string userId;
    std::string state; // the planner's JSON
    UnixTime expiresAt = 0;
};

enum class AccountOwner { newUser, existingUser };

// The database cannot be reached (connection refused, lost, timed out): the
// call may work again later.
class StorageUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database answers but takes no more connections (its limit for the
// server, the role or the database reached): the calls of a worker without
// one fail while the others' go on.
class StorageConnectionLimit : public StorageUnavailable {
public:
    using StorageUnavailable::StorageUnavailable;
};

// Everything the service keeps. Token and code values never reach it, only
// their hashes. One instance serves one thread; operations that change more
// than one row are atomic.
class CloudStorage {
public:
    static constexpr std::int64_t defaultAnonymousSessionSeconds = 90LL * 24 * 60 * 60;

    virtual ~CloudStorage() = default;

    // An anonymous session unused for this long names no one any more.
    void setAnonymousSessionLifetime(std::int64_t seconds) { anonymousSessionSeconds_ = seconds; }

    // Answers when the database can be reached; throws StorageUnavailable when not.
    virtual void checkReachable() = 0;

    virtual void createUser(const CloudUserRecord& user, UnixTime now) = 0;
    virtual void createSession(const std::string& tokenHash, const std::string& userId, UnixTime now) = 0;
    // The session's user, or none when the hash names no session (or its
    // user is gone, or it is an anonymous one unused for too long). Counts
    // the session as used now.
    virtual std::optional<CloudUserRecord> sessionUser(const std::string& tokenHash, UnixTime now) = 0;
    // False when there was no such session.
    virtual bool deleteSession(const std::string& tokenHash) = 0;

    virtual void createIntent(const SignInIntentRecord& intent) = 0;
    virtual std::optional<SignInIntentRecord> intent(const std::string& state) = 0;
    // Takes one of the attempt's tries in one statement, before the password
    // is checked, so that parallel posts never check more than `limit`: the
    // tries so far, or 0 when none is left (or the attempt is unknown).
    virtual int takeIntentTry(const std::string& state, int limit) = 0;
    virtual void deleteIntent(const std::string& state) = 0;

    virtual std::optional<CloudAccountRecord> account(const std::string& name) = 0;
    // The name of the account a user signs in with; none for an anonymous user.
    virtual std::optional<std::string> accountName(const std::string& userId) = 0;
    // Creates the account and its user (or turns the existing user into a
    // linked one) together; false, changing nothing, when the name is taken.
    virtual bool createAccount(const CloudAccountRecord& account, AccountOwner owner, UnixTime now) = 0;
    // Takes one of the account's tries in one statement, before its password
    // is checked: the `limit`th try locks the account until lockedUntil.
    // The tries so far, or none while the account is locked (or unknown).
    virtual std::optional<int> takeAccountTry(const std::string& name, UnixTime now, int limit,
                                              UnixTime lockedUntil) = 0;
    // After a right password: no tries held, no lock.
    virtual void clearAccountTries(const std::string& name) = 0;

    virtual void createCode(const std::string& codeHash, const SignInCodeRecord& code) = 0;
    // Uses the code up, ends the session it linked (if any) and opens the
    // new session, all at once; the code's user, or none for an unknown,
    // used or expired code (which changes nothing).
    virtual std::optional<std::string> exchangeCode(const std::string& codeHash,
                                                    const std::string& newTokenHash, UnixTime now) = 0;

    // Creates or updates a run; false, changing nothing, when the run id
    // belongs to another user.
    virtual bool saveRun(const AgentRunRecord& run) = 0;
    virtual std::optional<AgentRunRecord> run(const std::string& runID) = 0;

    // Drops expired intents, codes and runs, and anonymous sessions (and
    // their users) unused for too long.
    virtual void purgeExpired(UnixTime now) = 0;

protected:
    // The last use of an anonymous session older than this ends it.
    UnixTime anonymousSessionCutoff(UnixTime now) const { return now - anonymousSessionSeconds_; }
    // A session's last use is written again only once it is this old, so
    // that reading a session is rarely a write.
    UnixTime lastUseRefreshSeconds() const {
        return anonymousSessionSeconds_ / 10 < 3600 ? anonymousSessionSeconds_ / 10 : 3600;
    }

private:
    std::int64_t anonymousSessionSeconds_ = defaultAnonymousSessionSeconds;
};

} // namespace orvane::cloud

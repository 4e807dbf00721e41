/*
 * Checks that the SQLite and PostgreSQL stores keep the same contract, by running one table of
 * behaviours against each through the CloudStorage interface. The test parameter pairs a back end
 * with an index into that table; the fixture opens a fresh store and the test body hands it to the
 * chosen check. Times are plain integers passed in by each check, so expiry and locking are tested
 * at exact boundaries without waiting. Separate tests cover the form of tokens and password
 * hashes, and the SQLite store's refusal of files that are not its own.
 */
#include "CloudTokens.h"
#include "PostgresCloudStorage.h"
#include "SqliteCloudStorage.h"

#include "server/PostgresTestDatabase.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>

using namespace orvane::cloud;
using namespace orvane::testing;

namespace {

enum class Backend { sqlite, postgresql };

// The result is dereferenced unchecked, so the token must be well formed, as newToken() makes it.
// The store is handed this hash as a session's or code's key, never the token itself.
std::string hashOf(const std::string& token) {
    return *CloudTokens::hash(token);
}

// One behaviour of the store, run against each back end.
struct StorageCase {
    // Becomes the end of the generated test name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Receives only the interface, so a check cannot depend on the back end. A failed ASSERT
    // inside returns from the check, not from the test that called it.
    std::function<void(CloudStorage&)> check;
};

const StorageCase storageCases[] = {
    {"SessionNamesItsUserUntilDeleted",
     [](CloudStorage& storage) {
         storage.createUser({"U1", true}, 100);
         std::string token = hashOf(CloudTokens::newToken());
         storage.createSession(token, "U1", 100);
         auto user = storage.sessionUser(token, 100);
         ASSERT_TRUE(user);
         EXPECT_EQ(user->id, "U1");
         EXPECT_TRUE(user->isAnonymous);
         EXPECT_FALSE(storage.sessionUser(hashOf(CloudTokens::newToken()), 100));
         EXPECT_TRUE(storage.deleteSession(token));
         EXPECT_FALSE(storage.sessionUser(token, 100));
         // The result tells whether a session was there to delete, so repeating the call is
         // harmless but answers false.
         EXPECT_FALSE(storage.deleteSession(token));
     }},
    {"SessionOfAMissingUserNamesNoOne",
     [](CloudStorage& storage) {
         std::string token = hashOf(CloudTokens::newToken());
         // Creating a session does not require its user to exist; the lookup is where a missing
         // user shows. Later checks use this to find out whether a user was made.
         storage.createSession(token, "nobody", 100);
         EXPECT_FALSE(storage.sessionUser(token, 100));
     }},
    {"AccountCreationLinksOrMakesItsUserAndRefusesATakenName",
     [](CloudStorage& storage) {
         storage.createUser({"anon", true}, 1);
         // With existingUser the account attaches to the user already stored, and that user stops
         // being anonymous. With newUser, below, the same call makes the user as well.
         EXPECT_TRUE(storage.createAccount({"ada", "hash-a", "anon", 0, 0}, AccountOwner::existingUser, 1));
         std::string token = hashOf(CloudTokens::newToken());
         storage.createSession(token, "anon", 1);
         EXPECT_FALSE(storage.sessionUser(token, 100)->isAnonymous);

         EXPECT_TRUE(storage.createAccount({"bob", "hash-b", "fresh", 0, 0}, AccountOwner::newUser, 1));
         std::string fresh = hashOf(CloudTokens::newToken());
         storage.createSession(fresh, "fresh", 1);
         ASSERT_TRUE(storage.sessionUser(fresh, 100));
         EXPECT_FALSE(storage.sessionUser(fresh, 100)->isAnonymous);

         // A taken name changes nothing: no user is made for it.
         EXPECT_FALSE(storage.createAccount({"ada", "other", "third", 0, 0}, AccountOwner::newUser, 1));
         std::string third = hashOf(CloudTokens::newToken());
         storage.createSession(third, "third", 1);
         EXPECT_FALSE(storage.sessionUser(third, 100));
         EXPECT_EQ(storage.account("ada")->passwordHash, "hash-a");
         EXPECT_FALSE(storage.account("nobody"));
     }},
    {"AccountTriesLockAtTheLimitUntilTheLockEnds",
     [](CloudStorage& storage) {
         ASSERT_TRUE(storage.createAccount({"ada", "h", "u", 0, 0}, AccountOwner::newUser, 1));
         EXPECT_EQ(storage.takeAccountTry("ada", 100, 3, 1000), 1);
         EXPECT_EQ(storage.takeAccountTry("ada", 100, 3, 1000), 2);
         // The last try locks at once, before its password is checked.
         EXPECT_EQ(storage.takeAccountTry("ada", 100, 3, 1000), 3);
         // The lock end is the last argument of the try that reached the limit: the third of
         // three, so 1000.
         EXPECT_EQ(storage.account("ada")->lockedUntil, 1000);
         // At 999 the lock still holds, so the try is refused with an empty result, and the later
         // end of 2000 is not taken over. At 1000 the lock is over and counting starts again at 1.
         EXPECT_FALSE(storage.takeAccountTry("ada", 999, 3, 2000));
         EXPECT_EQ(storage.takeAccountTry("ada", 1000, 3, 2000), 1);
         storage.clearAccountTries("ada");
         auto account = storage.account("ada");
         EXPECT_EQ(account->failedTries, 0);
         EXPECT_EQ(account->lockedUntil, 0);
         EXPECT_EQ(account->userId, "u");
         EXPECT_FALSE(storage.takeAccountTry("nobody", 100, 3, 1000));
     }},
    {"IntentCountsItsTriesAndGoes",
     [](CloudStorage& storage) {
         // The store keeps the linking hash as given, without looking for such a session, so any
         // text serves here.
         storage.createIntent({"state-1", std::string("linking"), "cloud.example:8443", 900, 0});
         storage.createIntent({"state-2", std::nullopt, "cloud.example", 900, 0});
         EXPECT_EQ(storage.takeIntentTry("state-1", 2), 1);
         EXPECT_EQ(storage.takeIntentTry("state-1", 2), 2);
         // A spent intent and an unknown one both answer 0. The refused try is not counted, which
         // is why tries is still 2 below.
         EXPECT_EQ(storage.takeIntentTry("state-1", 2), 0);
         EXPECT_EQ(storage.takeIntentTry("missing", 2), 0);
         auto first = storage.intent("state-1");
         ASSERT_TRUE(first);
         EXPECT_EQ(first->linkingTokenHash, "linking");
         EXPECT_EQ(first->host, "cloud.example:8443");
         EXPECT_EQ(first->tries, 2);
         EXPECT_FALSE(storage.intent("state-2")->linkingTokenHash);
         storage.deleteIntent("state-1");
         EXPECT_FALSE(storage.intent("state-1"));
     }},
    {"CodeIsExchangedOnceAndEndsTheSessionItLinked",
     [](CloudStorage& storage) {
         storage.createUser({"U", true}, 1);
         std::string anonymous = hashOf(CloudTokens::newToken());
         storage.createSession(anonymous, "U", 1);
         std::string code = hashOf(CloudTokens::newToken());
         // The code carries the hash of the session it replaces. Exchanging it opens a session for
         // the same user under the new hash and removes the old one.
         storage.createCode(code, {"U", anonymous, 500});
         std::string linked = hashOf(CloudTokens::newToken());
         EXPECT_EQ(storage.exchangeCode(code, linked, 100), "U");
         EXPECT_FALSE(storage.sessionUser(anonymous, 100));
         EXPECT_EQ(storage.sessionUser(linked, 100)->id, "U");
         // Used up: a second exchange opens nothing.
         std::string again = hashOf(CloudTokens::newToken());
         EXPECT_FALSE(storage.exchangeCode(code, again, 100));
         EXPECT_FALSE(storage.sessionUser(again, 100));
     }},
    {"ExpiredCodeOpensNoSession",
     [](CloudStorage& storage) {
         storage.createUser({"U", false}, 1);
         std::string code = hashOf(CloudTokens::newToken());
         storage.createCode(code, {"U", std::nullopt, 100});
         std::string token = hashOf(CloudTokens::newToken());
         // The expiry is the first moment at which the code no longer works: with an expiry of
         // 100, an exchange at 100 already fails.
         EXPECT_FALSE(storage.exchangeCode(code, token, 100));
         EXPECT_FALSE(storage.sessionUser(token, 100));
     }},
    {"RunIsUpdatedOnlyByItsOwnUser",
     [](CloudStorage& storage) {
         EXPECT_TRUE(storage.saveRun({"RUN", "U", "{\"steps\":1}", 500}));
         EXPECT_TRUE(storage.saveRun({"RUN", "U", "{\"steps\":2}", 600}));
         // A run belongs to the user who first saved it. Another user's save under the same id
         // returns false and leaves owner and state as they were.
         EXPECT_FALSE(storage.saveRun({"RUN", "intruder", "{}", 600}));
         auto run = storage.run("RUN");
         ASSERT_TRUE(run);
         EXPECT_EQ(run->userId, "U");
         EXPECT_EQ(run->state, "{\"steps\":2}");
         EXPECT_EQ(run->expiresAt, 600);
         // Purging includes the boundary: a run that expires at 600 is gone after a purge at 600.
         storage.purgeExpired(600);
         EXPECT_FALSE(storage.run("RUN"));
     }},
    {"AnAnonymousSessionUnusedForItsLifetimeEnds",
     [](CloudStorage& storage) {
         storage.setAnonymousSessionLifetime(100);
         storage.createUser({"A", true}, 1000);
         storage.createUser({"L", false}, 1000);
         std::string anonymous = hashOf(CloudTokens::newToken());
         std::string used = hashOf(CloudTokens::newToken());
         std::string linked = hashOf(CloudTokens::newToken());
         storage.createSession(anonymous, "A", 1000);
         storage.createSession(used, "A", 1000);
         storage.createSession(linked, "L", 1000);
         // Each use moves the end on.
         EXPECT_TRUE(storage.sessionUser(used, 1090));
         // With a lifetime of 100, the use at 1090 moves the end from 1100 to 1190, and this one
         // moves it to 1280. Without the first use, the session would have ended before 1180.
         EXPECT_TRUE(storage.sessionUser(used, 1180));
         EXPECT_FALSE(storage.sessionUser(anonymous, 1100));
         // The lifetime binds only anonymous users' sessions; this one belongs to a user with an
         // account.
         EXPECT_TRUE(storage.sessionUser(linked, 5000));
         storage.purgeExpired(1250);
         // The longer lifetime tells a purged session from one merely hidden as too old: at 1300
         // the unused session would be found again if the purge at 1250 had left it stored.
         storage.setAnonymousSessionLifetime(100000);
         EXPECT_FALSE(storage.sessionUser(anonymous, 1300));
         EXPECT_TRUE(storage.sessionUser(used, 1300));
         EXPECT_TRUE(storage.sessionUser(linked, 1300));
     }},
    {"PurgeDropsOnlyWhatExpired",
     [](CloudStorage& storage) {
         storage.createIntent({"old", std::nullopt, "h", 50, 0});
         storage.createIntent({"new", std::nullopt, "h", 500, 0});
         std::string oldCode = hashOf(CloudTokens::newToken());
         std::string newCode = hashOf(CloudTokens::newToken());
         storage.createUser({"U", false}, 1);
         storage.createCode(oldCode, {"U", std::nullopt, 50});
         storage.createCode(newCode, {"U", std::nullopt, 500});
         storage.purgeExpired(100);
         EXPECT_FALSE(storage.intent("old"));
         EXPECT_TRUE(storage.intent("new"));
         // A successful exchange shows that the unexpired code survived the purge.
         EXPECT_EQ(storage.exchangeCode(newCode, hashOf(CloudTokens::newToken()), 100), "U");
     }},
};

class CloudStorageTest : public ::testing::TestWithParam<std::tuple<Backend, std::size_t>> {
protected:
    // Runs before each case, so no data passes from one to the next. Skipping here also keeps the
    // test body from running, which matters because storage_ is still null then.
    void SetUp() override {
        if (std::get<0>(GetParam()) == Backend::sqlite) {
            storage_ = std::make_unique<SqliteCloudStorage>(env_.root() / "cloud.sqlite");
            return;
        }
        auto cluster = PostgresTestDatabase::clusterURL();
        if (!cluster)
            GTEST_SKIP() << "no PostgreSQL cluster (scripts/test starts one; set ORVANE_TEST_POSTGRESQL)";
        database_ = std::make_unique<PostgresTestDatabase>(*cluster);
        storage_ = std::make_unique<PostgresCloudStorage>(database_->url());
    }

    // Members are destroyed in reverse order: the store goes first, then the PostgreSQL database,
    // then the directory that holds the SQLite file. Reordering them would remove the ground from
    // under an open store.
    TestEnvironment env_;
    std::unique_ptr<PostgresTestDatabase> database_;
    std::unique_ptr<CloudStorage> storage_;
};

TEST_P(CloudStorageTest, Case) {
    storageCases[std::get<1>(GetParam())].check(*storage_);
}

// The range follows the table's size, so a new entry runs on both back ends without further
// registration. Names come out like SQLite_ExpiredCodeOpensNoSession.
INSTANTIATE_TEST_SUITE_P(BothBackends, CloudStorageTest,
                         ::testing::Combine(::testing::Values(Backend::sqlite, Backend::postgresql),
                                            ::testing::Range<std::size_t>(0, std::size(storageCases))),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Backend::sqlite ? "SQLite_"
                                                                                           : "PostgreSQL_") +
                                    storageCases[std::get<1>(info.param)].name;
                         });

TEST(CloudTokens, TokensAreRandomAndOnlyTheirOwnFormHashes) {
    std::string a = CloudTokens::newToken();
    std::string b = CloudTokens::newToken();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 43u);
    ASSERT_TRUE(CloudTokens::hash(a));
    EXPECT_EQ(CloudTokens::hash(a)->size(), 64u);
    EXPECT_EQ(CloudTokens::hash(a), CloudTokens::hash(a));
    EXPECT_NE(CloudTokens::hash(a), CloudTokens::hash(b));
    EXPECT_NE(CloudTokens::hash(a)->find_first_not_of("0123456789abcdef"), 0u);
    // Near misses of the accepted form: empty, one character short, one too long, the right length
    // with a character outside the alphabet, and a trailing newline. Each must give no hash at
    // all.
    for (const std::string& bad : {std::string(), a.substr(1), a + "A", std::string(42, 'A') + "*", a + "\n"})
        EXPECT_FALSE(CloudTokens::hash(bad)) << bad;
    EXPECT_TRUE(CloudTokens::sameHash(*CloudTokens::hash(a), *CloudTokens::hash(a)));
    EXPECT_FALSE(CloudTokens::sameHash(*CloudTokens::hash(a), *CloudTokens::hash(b)));
}

TEST(CloudTokens, PasswordsAreArgon2idHashes) {
    auto hash = CloudTokens::hashPassword("correct horse");
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(CloudTokens::verifyPassword("correct horse", *hash));
    EXPECT_FALSE(CloudTokens::verifyPassword("correct horsE", *hash));
    // A stored value that cannot be parsed counts as a failed check, not as an exception.
    EXPECT_FALSE(CloudTokens::verifyPassword("correct horse", "not a hash"));
}

TEST(SqliteCloudStorage, RefusesAFileOfAnotherProgramAndAFileThatIsNoDatabase) {
    TestEnvironment env;
    auto garbage = env.root() / "garbage.sqlite";
    writeFile(garbage, std::string(4096, 'x'));
    EXPECT_THROW(SqliteCloudStorage{garbage}, std::runtime_error);
    // Refusing the file must leave its bytes untouched, since it may be someone's data.
    EXPECT_EQ(readFile(garbage), std::string(4096, 'x'));

    auto other = env.root() / "other.sqlite";
    {
        // Builds a valid database marked with a foreign application id, which SQLite keeps in the
        // file itself. It is closed before the store opens it, so the refusal cannot come from a
        // lock.
        sqlite3* db = nullptr;
        sqlite3_open(other.c_str(), &db);
        sqlite3_exec(db, "PRAGMA application_id=42; CREATE TABLE t (x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Written out instead of EXPECT_THROW because the message matters too: it must name the cause.
    // FAIL() returns from the test and throws nothing the catch would take.
    try {
        SqliteCloudStorage storage(other);
        FAIL() << "opened another program's database";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("another program"), std::string::npos) << error.what();
    }
}

} // namespace

#include "platform/KeychainStore.h"
#include "platform/SecretServiceKeychain.h"
#include "services/cloud/AccountKeychain.h"

#include "support/KeychainWrites.h"
#include "support/MemoryKeychain.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <random>

using namespace orvane;
using namespace orvane::testing;

TEST(KeychainStore, ReadsBackTrimmedTextAndTreatsBlankOrBrokenValuesKindly) {
    ScopedMemoryKeychain keychain;
    KeychainStore item("app.orvane.Orvane.Tests", "item");
    EXPECT_EQ(item.read(), std::nullopt);

    ASSERT_EQ(saveItem(item, "token-value\n"), KeychainStatus::success);
    // Stored exactly as given, read back without the newline.
    EXPECT_EQ(keychain->fetch("app.orvane.Orvane.Tests", "item").bytes, "token-value\n");
    EXPECT_EQ(item.read(), "token-value");

    ASSERT_EQ(saveItem(item, " \n\t "), KeychainStatus::success);
    EXPECT_EQ(item.read(), std::nullopt);

    ASSERT_EQ(saveItem(item, "ab\xff"
                             "cd"),
              KeychainStatus::success);
    EXPECT_EQ(item.read(), "ab\xef\xbf\xbd"
                           "cd");

    // Items are told apart by service and account.
    KeychainStore other("app.orvane.Orvane.Tests", "other");
    EXPECT_EQ(other.read(), std::nullopt);
    EXPECT_EQ(removeItem(other), KeychainStatus::itemNotFound);
    EXPECT_EQ(removeItem(item), KeychainStatus::success);
    EXPECT_EQ(item.read(), std::nullopt);

    // A locked keyring keeps its item out of reach, and says so; an item that
    // is not there is no locked one.
    ASSERT_EQ(saveItem(item, "kept"), KeychainStatus::success);
    keychain->lock(/*userUnlocks=*/false);
    EXPECT_EQ(item.read(), std::nullopt);
    EXPECT_TRUE(item.reading().locked);
    EXPECT_FALSE(other.reading().locked);
    EXPECT_EQ(awaitKeychain<KeychainStatus>([&](auto done) { item.unlock(done); }),
              KeychainStatus::interactionNotAllowed);
    keychain->lock(/*userUnlocks=*/true);
    EXPECT_EQ(awaitKeychain<KeychainStatus>([&](auto done) { item.unlock(done); }), KeychainStatus::success);
    EXPECT_EQ(item.read(), "kept");
    EXPECT_FALSE(item.reading().locked);
}

TEST(AccountKeychain, KeepsTheSessionTokenAndTurnsRefusalsIntoAccountErrors) {
    ScopedMemoryKeychain keychain;
    EXPECT_EQ(AccountKeychain::service(), "app.orvane.Orvane.Account");
    EXPECT_EQ(AccountKeychain::accessToken(), std::nullopt);
    // Removing a token that is not there is no failure.
    EXPECT_TRUE(removeSessionToken());

    ASSERT_TRUE(saveSessionToken(" token "));
    EXPECT_EQ(keychain->fetch("app.orvane.Orvane.Account", "cloud-session").bytes, " token ");
    EXPECT_EQ(AccountKeychain::accessToken(), "token");

    keychain->failWith(KeychainStatus::unavailable);
    auto saved = saveSessionToken("newer");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), AccountError::keychainUnavailable());
    EXPECT_EQ(saved.error().errorDescription(), "Orvane could not save your session in the keyring.");
    EXPECT_FALSE(removeSessionToken());
    EXPECT_EQ(AccountKeychain::accessToken(), "token");
}

// A write is on its way to the keyring for a turn or more of the loop (a
// locked keyring's prompt may hold it): meanwhile the program reads what it
// wrote, and a refused write leaves what the keyring holds.
TEST(AccountKeychain, AWriteAnswersAtOnceAndARefusedOneLeavesTheStoredToken) {
    ScopedMemoryKeychain keychain;
    bool saved = false;
    AccountKeychain::save("signed in", [&](auto result) { saved = bool(result); });
    EXPECT_EQ(AccountKeychain::accessToken(), "signed in");
    EXPECT_FALSE(saved) << "no answer inside the call";
    ASSERT_TRUE(runMainLoopUntil([&] { return saved; }));
    AccountKeychain::remove();
    EXPECT_EQ(AccountKeychain::accessToken(), std::nullopt);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !keychain->fetch(AccountKeychain::service(), "cloud-session").bytes; }));

    ASSERT_TRUE(saveSessionToken("kept"));
    keychain->failWith(KeychainStatus::unavailable);
    std::optional<bool> refused;
    AccountKeychain::save("lost", [&](auto result) { refused = !result; });
    ASSERT_TRUE(runMainLoopUntil([&] { return refused.has_value(); }));
    EXPECT_TRUE(*refused);
    EXPECT_EQ(AccountKeychain::accessToken(), "kept");

    // A locked keyring: no token to read, and it says it is locked.
    keychain->failWith(KeychainStatus::success);
    keychain->lock(/*userUnlocks=*/true);
    EXPECT_EQ(AccountKeychain::accessToken(), std::nullopt);
    EXPECT_TRUE(AccountKeychain::isLocked());
    std::optional<bool> unlocked;
    AccountKeychain::unlock([&](bool result) { unlocked = result; });
    ASSERT_TRUE(runMainLoopUntil([&] { return unlocked.has_value(); }));
    EXPECT_TRUE(*unlocked);
    EXPECT_EQ(AccountKeychain::accessToken(), "kept");
}

// The start-up read answers until it ends or the program itself writes the
// token: a sign-in or sign-out during start-up is never answered with the old one.
TEST(AccountKeychain, StartupReadServesReadsUntilEndedOrWritten) {
    ScopedMemoryKeychain keychain;
    const std::string service = AccountKeychain::service();
    saveItem(KeychainStore(service, AccountKeychain::account), "first");
    AccountKeychain::beginStartupRead();
    EXPECT_EQ(AccountKeychain::accessToken(), "first");
    saveItem(KeychainStore(service, AccountKeychain::account), "changed elsewhere");
    EXPECT_EQ(AccountKeychain::accessToken(), "first");
    AccountKeychain::endStartupRead();
    EXPECT_EQ(AccountKeychain::accessToken(), "changed elsewhere");

    AccountKeychain::beginStartupRead();
    ASSERT_TRUE(saveSessionToken("signed in"));
    EXPECT_EQ(AccountKeychain::accessToken(), "signed in");
    AccountKeychain::beginStartupRead();
    ASSERT_TRUE(removeSessionToken());
    EXPECT_EQ(AccountKeychain::accessToken(), std::nullopt);
    AccountKeychain::endStartupRead();
}

namespace {

// The Secret Service of scripts/with-keyring (a throwaway gnome-keyring on
// a bus of the test's own); never the user's own keyring.
bool testKeyringRunning() {
    const char* marker = std::getenv("ORVANE_TEST_KEYRING");
    return marker && *marker;
}

int itemsNamed(const std::string& service, const std::string& account) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    GList* items =
        secret_service_search_sync(secrets, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    g_object_unref(secrets);
    g_hash_table_unref(attributes);
    return count;
}

} // namespace

TEST(SecretServiceKeychain, SavesReadsReplacesAndRemovesOnTheRealSecretService) {
    if (!testKeyringRunning())
        GTEST_SKIP() << "needs the test keyring of scripts/with-keyring";
    // The process's own backend, as the program uses it.
    KeychainBackend::install(nullptr);
    std::random_device random;
    std::string service = "app.orvane.Orvane.Tests." + std::to_string(random());
    KeychainStore item(service, "cloud-session");
    EXPECT_EQ(item.read(), std::nullopt);
    EXPECT_FALSE(item.reading().locked);
    EXPECT_EQ(removeItem(item), KeychainStatus::itemNotFound);

    ASSERT_EQ(saveItem(item, "first-token\n"), KeychainStatus::success);
    EXPECT_EQ(item.read(), "first-token");
    EXPECT_EQ(SecretServiceKeychain().fetch(service, "cloud-session").bytes, "first-token\n");
    EXPECT_EQ(awaitKeychain<KeychainStatus>([&](auto done) { item.unlock(done); }), KeychainStatus::success);

    // A second save replaces the value of the one item.
    ASSERT_EQ(saveItem(item, "second-token"), KeychainStatus::success);
    EXPECT_EQ(item.read(), "second-token");
    EXPECT_EQ(itemsNamed(service, "cloud-session"), 1);
    // Another account of the same service is another item.
    KeychainStore other(service, "openai-api-key");
    EXPECT_EQ(other.read(), std::nullopt);

    EXPECT_EQ(removeItem(item), KeychainStatus::success);
    EXPECT_EQ(item.read(), std::nullopt);
    EXPECT_EQ(itemsNamed(service, "cloud-session"), 0);
    EXPECT_EQ(removeItem(item), KeychainStatus::itemNotFound);
}

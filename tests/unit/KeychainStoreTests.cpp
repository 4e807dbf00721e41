#include "platform/KeychainStore.h"
#include "platform/SecretServiceKeychain.h"
#include "services/cloud/AccountKeychain.h"

#include "support/MemoryKeychain.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <random>

using namespace orvane;
using orvane::testing::ScopedMemoryKeychain;

TEST(KeychainStore, ReadsBackTrimmedTextAndTreatsBlankOrBrokenValuesKindly) {
    ScopedMemoryKeychain keychain;
    KeychainStore item("app.orvane.Orvane.Tests", "item");
    EXPECT_EQ(item.read(), std::nullopt);

    ASSERT_EQ(item.save("token-value\n"), KeychainStatus::success);
    // Stored exactly as given, read back without the newline.
    EXPECT_EQ(keychain->fetch("app.orvane.Orvane.Tests", "item"), "token-value\n");
    EXPECT_EQ(item.read(), "token-value");

    ASSERT_EQ(item.save(" \n\t "), KeychainStatus::success);
    EXPECT_EQ(item.read(), std::nullopt);

    ASSERT_EQ(item.save("ab\xff"
                        "cd"),
              KeychainStatus::success);
    EXPECT_EQ(item.read(), "ab\xef\xbf\xbd"
                           "cd");

    // Items are told apart by service and account.
    KeychainStore other("app.orvane.Orvane.Tests", "other");
    EXPECT_EQ(other.read(), std::nullopt);
    EXPECT_EQ(other.remove(), KeychainStatus::itemNotFound);
    EXPECT_EQ(item.remove(), KeychainStatus::success);
    EXPECT_EQ(item.read(), std::nullopt);
}

TEST(AccountKeychain, KeepsTheSessionTokenAndTurnsRefusalsIntoAccountErrors) {
    ScopedMemoryKeychain keychain;
    EXPECT_EQ(AccountKeychain::service(), "app.orvane.Orvane.Account");
    EXPECT_EQ(AccountKeychain::accessToken(), std::nullopt);
    // Removing a token that is not there is no failure.
    EXPECT_TRUE(AccountKeychain::remove());

    ASSERT_TRUE(AccountKeychain::save(" token "));
    EXPECT_EQ(keychain->fetch("app.orvane.Orvane.Account", "cloud-session"), " token ");
    EXPECT_EQ(AccountKeychain::accessToken(), "token");

    keychain->failWith(KeychainStatus::unavailable);
    auto saved = AccountKeychain::save("newer");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), AccountError::keychainUnavailable());
    EXPECT_EQ(saved.error().errorDescription(), "Orvane could not save your session in the keyring.");
    EXPECT_FALSE(AccountKeychain::remove());
    EXPECT_EQ(AccountKeychain::accessToken(), "token");
}

// The start-up read answers until it ends or the program itself writes the
// token: a sign-in or sign-out during start-up is never answered with the old one.
TEST(AccountKeychain, StartupReadServesReadsUntilEndedOrWritten) {
    ScopedMemoryKeychain keychain;
    const std::string service = AccountKeychain::service();
    keychain->store(service, AccountKeychain::account, "first");
    AccountKeychain::beginStartupRead();
    EXPECT_EQ(AccountKeychain::accessToken(), "first");
    keychain->store(service, AccountKeychain::account, "changed elsewhere");
    EXPECT_EQ(AccountKeychain::accessToken(), "first");
    AccountKeychain::endStartupRead();
    EXPECT_EQ(AccountKeychain::accessToken(), "changed elsewhere");

    AccountKeychain::beginStartupRead();
    ASSERT_TRUE(AccountKeychain::save("signed in"));
    EXPECT_EQ(AccountKeychain::accessToken(), "signed in");
    AccountKeychain::beginStartupRead();
    ASSERT_TRUE(AccountKeychain::remove());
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
    EXPECT_EQ(item.remove(), KeychainStatus::itemNotFound);

    ASSERT_EQ(item.save("first-token\n"), KeychainStatus::success);
    EXPECT_EQ(item.read(), "first-token");
    EXPECT_EQ(SecretServiceKeychain().fetch(service, "cloud-session"), "first-token\n");

    // A second save replaces the value of the one item.
    ASSERT_EQ(item.save("second-token"), KeychainStatus::success);
    EXPECT_EQ(item.read(), "second-token");
    EXPECT_EQ(itemsNamed(service, "cloud-session"), 1);
    // Another account of the same service is another item.
    KeychainStore other(service, "openai-api-key");
    EXPECT_EQ(other.read(), std::nullopt);

    EXPECT_EQ(item.remove(), KeychainStatus::success);
    EXPECT_EQ(item.read(), std::nullopt);
    EXPECT_EQ(itemsNamed(service, "cloud-session"), 0);
    EXPECT_EQ(item.remove(), KeychainStatus::itemNotFound);
}

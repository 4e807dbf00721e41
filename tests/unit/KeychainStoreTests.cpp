#include "platform/GObjectRef.h"
#include "platform/KeychainStore.h"
#include "platform/SecretServiceKeychain.h"
#include "services/cloud/AccountKeychain.h"

#include "support/KeychainWrites.h"
#include "support/MemoryKeychain.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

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

// A keyring locked at login (an automatic login opens none) holds the
// session all the same: the program says the keyring is locked and offers to
// open it, rather than taking the session for gone. The test runs again in
// children with a keyring of their own: one saves the item, the next starts
// that keyring locked, as the desktop's own start leaves it.
TEST(SecretServiceKeychain, AnItemInAKeyringLockedSinceItsStartReadsAsLocked) {
    if (!testKeyringRunning())
        GTEST_SKIP() << "needs the test keyring of scripts/with-keyring";
    const char* const stage = std::getenv("ORVANE_TEST_LOCKED_KEYRING_STAGE");
    KeychainStore item("app.orvane.Orvane.Tests.Locked", "cloud-session");
    if (stage && std::string(stage) == "save") {
        KeychainBackend::install(nullptr);
        ASSERT_EQ(saveItem(item, "kept"), KeychainStatus::success);
        EXPECT_EQ(item.read(), "kept");
        return;
    }
    if (stage && std::string(stage) == "read") {
        KeychainBackend::install(nullptr);
        EXPECT_EQ(item.read(), std::nullopt);
        EXPECT_TRUE(item.reading().locked);
        EXPECT_FALSE(KeychainStore("app.orvane.Orvane.Tests.Locked", "openai-api-key").reading().locked);
        return;
    }
    gchar* home = g_dir_make_tmp("orvane-locked-keyring-XXXXXX", nullptr);
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    ASSERT_TRUE(home && self);
    auto runStage = [&](const char* name, bool locked) {
        std::vector<std::string> arguments = {
            "dbus-run-session", "--", ORVANE_SOURCE_DIR "/scripts/with-keyring", self,
            "--gtest_filter=SecretServiceKeychain.AnItemInAKeyringLockedSinceItsStartReadsAsLocked"};
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        char** envp = g_get_environ();
        envp = g_environ_setenv(envp, "ORVANE_TEST_LOCKED_KEYRING_STAGE", name, TRUE);
        envp = g_environ_setenv(envp, "ORVANE_TEST_KEYRING_HOME", home, TRUE);
        envp = locked ? g_environ_setenv(envp, "ORVANE_TEST_KEYRING_LOCKED", "1", TRUE)
                      : g_environ_unsetenv(envp, "ORVANE_TEST_KEYRING_LOCKED");
        gchar* output = nullptr;
        gint status = -1;
        EXPECT_TRUE(g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output,
                                 nullptr, &status, nullptr));
        g_strfreev(envp);
        std::string said = output ? output : "";
        g_free(output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": " << said;
        EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << name << ": " << said;
    };
    runStage("save", false);
    runStage("read", true);
    std::filesystem::remove_all(home);
    g_free(home);
    g_free(self);
}

// A Secret Service whose start never ends, on a bus of the test's own that
// gives up starting it after four seconds (D-Bus's own wait, and the
// window's with it, is 25): a read while another waits on it, and once a
// read has timed out the next ones, ask nothing of the bus.
TEST(SecretServiceKeychain, AServiceThatTimedOutIsNotAskedAgainAtOnce) {
    // The keyring's calls go to the process's first session bus: the test
    // runs again in a child that has reached none.
    if (!std::getenv("ORVANE_TEST_STUCK_KEYRING")) {
        GLibString self(g_file_read_link("/proc/self/exe", nullptr));
        ASSERT_TRUE(self);
        std::string filter = "--gtest_filter=SecretServiceKeychain.AServiceThatTimedOutIsNotAskedAgainAtOnce";
        gchar* argv[] = {self.get(), filter.data(), nullptr};
        char** envp = g_environ_setenv(g_get_environ(), "ORVANE_TEST_STUCK_KEYRING", "1", TRUE);
        gchar* output = nullptr;
        gint status = -1;
        EXPECT_TRUE(g_spawn_sync(nullptr, argv, envp, G_SPAWN_DEFAULT, nullptr, nullptr, &output, nullptr,
                                 &status, nullptr));
        g_strfreev(envp);
        std::string said = output ? output : "";
        g_free(output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
        return;
    }
    GLibString folder(g_dir_make_tmp("orvane-stuck-keyring-XXXXXX", nullptr));
    ASSERT_TRUE(folder);
    const std::filesystem::path root(folder.get());
    std::filesystem::create_directories(root / "services");
    const std::string starts = (root / "starts").string();
    writeFile(root / "services" / "org.freedesktop.secrets.service",
              "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sh -c 'echo $$ >> " + starts +
                  "; exec sleep 60'\n");
    writeFile(root / "bus.conf",
              "<busconfig><type>session</type><listen>unix:tmpdir=" + root.string() +
                  "</listen><servicedir>" + (root / "services").string() +
                  "</servicedir><limit name=\"service_start_timeout\">4000</limit>"
                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
    const std::string config = "--config-file=" + (root / "bus.conf").string();
    gchar* argv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>(config.c_str()),
                     const_cast<gchar*>("--nofork"), const_cast<gchar*>("--print-address=1"), nullptr};
    GPid daemon = 0;
    gint out = -1;
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                         &daemon, nullptr, &out, nullptr, nullptr));
    std::string address;
    for (char c = 0; read(out, &c, 1) == 1 && c != '\n';)
        address += c;
    close(out);
    ASSERT_FALSE(address.empty());
    // This process has reached no session bus before: the keyring's calls go to this one.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);

    SecretServiceKeychain keychain;
    // A read while the first still waits on the service answers at once.
    std::atomic<bool> firstAnswered{false};
    std::thread first([&] {
        EXPECT_FALSE(keychain.fetch("app.orvane.Orvane.Tests", "item").bytes);
        firstAnswered = true;
    });
    g_usleep(2 * G_USEC_PER_SEC);
    EXPECT_FALSE(keychain.fetch("app.orvane.Orvane.Tests", "beside").bytes);
    EXPECT_FALSE(firstAnswered) << "the read beside the waiting one waited for the service too";
    first.join();
    EXPECT_FALSE(keychain.fetch("app.orvane.Orvane.Tests", "other").bytes);
    std::ifstream started(starts);
    std::vector<std::string> pids;
    for (std::string line; std::getline(started, line);)
        pids.push_back(line);
    EXPECT_EQ(pids.size(), 1u) << "a later read asked the bus to start the keyring again";
    for (const auto& pid : pids)
        kill(std::stoi(pid), SIGKILL);
    kill(daemon, SIGTERM);
    waitpid(daemon, nullptr, 0);
    g_spawn_close_pid(daemon);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

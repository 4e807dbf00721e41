#include "BuildConfig.h"
#include "app/OrvaneApplication.h"
#include "services/window/WindowSceneRegistry.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>

using namespace orvane;
using orvane::testing::EnvironmentTest;
using orvane::testing::readFile;
using orvane::testing::runMainLoopFor;
using orvane::testing::runMainLoopUntil;
using orvane::testing::writeFile;

namespace {

// Each test runs on a session bus of its own, so the program's single-instance
// registration meets only this test. GTK connects to the session bus as soon
// as it starts, so the test binary runs the test again in a child process that
// finds the private bus in its environment from the start.
class ApplicationProcessTest : public EnvironmentTest {
protected:
    static constexpr const char* childMarker = "ORVANE_TEST_ON_PRIVATE_BUS";

    // GLib keeps the temporary folder it first sees, and the test bus writes
    // its configuration there: it must not be the first test's own folder,
    // which is gone by the second test.
    static void SetUpTestSuite() { g_get_tmp_dir(); }

    // True in the parent, which has then run the test in the child.
    bool ranOnPrivateBus() {
        if (std::getenv(childMarker))
            return false;
        GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        // The private bus unsets DISPLAY; the program still needs the X server.
        const char* display = std::getenv("DISPLAY");
        std::string savedDisplay = display ? display : "";
        g_test_dbus_up(bus);
        if (!savedDisplay.empty())
            setenv("DISPLAY", savedDisplay.c_str(), 1);
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        char self[] = "/proc/self/exe";
        std::vector<char*> argv{self, filter.data(), nullptr};
        char** envp = g_get_environ();
        envp = g_environ_setenv(envp, childMarker, "1", TRUE);
        envp = g_environ_setenv(envp, "GTK_A11Y", "none", TRUE); // no accessibility bus here
        GPid pid = 0;
        GError* error = nullptr;
        bool started = g_spawn_async(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                     &pid, &error);
        g_strfreev(envp);
        EXPECT_TRUE(started) << (error ? error->message : "");
        if (error)
            g_error_free(error);
        if (started) {
            EXPECT_EQ(waitForExit(pid, 120), 0) << "the test failed on its private bus (output above)";
        }
        // Stop only: this process's own bus connection would hold a full
        // tear-down up.
        g_test_dbus_stop(bus);
        return true;
    }

    // Starts the real program with these arguments and extra variables.
    GPid launch(std::vector<std::string> arguments,
                std::vector<std::pair<std::string, std::string>> variables = {}) {
        std::vector<char*> argv{const_cast<char*>(ORVANE_EXECUTABLE)};
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        char** envp = g_get_environ();
        for (const auto& [name, value] : variables)
            envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
        GPid pid = 0;
        GError* error = nullptr;
        gboolean started = g_spawn_async(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                         nullptr, &pid, &error);
        g_strfreev(envp);
        EXPECT_TRUE(started) << (error ? error->message : "");
        if (error)
            g_error_free(error);
        return pid;
    }

    // The exit status, or -1 when the process did not end in time.
    static int waitForExit(GPid pid, double seconds) {
        int status = 0;
        bool ended = runMainLoopUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    static bool nameHasOwner(const char* name) {
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!connection)
            return false;
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
            nullptr, nullptr);
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        g_object_unref(connection);
        return owned;
    }
};

} // namespace

TEST_F(ApplicationProcessTest, AddressFromAnotherProcessLandsInANormalWindow) {
    if (ranOnPrivateBus())
        return;
    auto app = OrvaneApplication::create();
    ASSERT_TRUE(app->register_application());
    ASSERT_FALSE(app->is_remote());
    BrowserWindow& privateWindow = app->openWindow(true);
    privateWindow.present();

    // With only a private window open, a new normal window takes the address.
    EXPECT_EQ(waitForExit(launch({"https://example.com/first"}), 20), 0);
    BrowserWindow* normal = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            normal = app->frontmostNormalWindow();
            return normal && !normal->receivedExternalURLs().empty();
        },
        20));
    EXPECT_EQ(normal->receivedExternalURLs()[0].absoluteString(), "https://example.com/first");
    EXPECT_TRUE(privateWindow.receivedExternalURLs().empty());

    // A normal window exists now: it takes the next address too.
    privateWindow.present();
    EXPECT_EQ(waitForExit(launch({"orvane://welcome"}), 20), 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return normal->receivedExternalURLs().size() == 2; }, 20));
    EXPECT_EQ(normal->receivedExternalURLs()[1].absoluteString(), "orvane://welcome");
    EXPECT_EQ(app->browserWindows().size(), 2u);
    EXPECT_TRUE(privateWindow.receivedExternalURLs().empty());
    for (auto* window : app->browserWindows())
        window->close();
    app->shutdownWithoutRun();
}

TEST_F(ApplicationProcessTest, TestModeNeverTouchesTheUsersData) {
    if (ranOnPrivateBus())
        return;
    const auto userPreferences = env.configHome() / "Orvane/preferences.json";
    const std::string seeded = R"({"Orvane.SitePermissionOverrides":"{\"example.com\":{}}"})";
    writeFile(userPreferences, seeded);

    ASSERT_FALSE(nameHasOwner(ORVANE_APP_ID));
    GPid pid = launch({}, {{"ORVANE_UI_TESTING", "1"}});
    int status = 0;
    bool exited = false;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            exited = exited || waitpid(pid, &status, WNOHANG) == pid;
            return exited || nameHasOwner(ORVANE_APP_ID);
        },
        30));
    ASSERT_FALSE(exited) << "the program ended early";
    std::vector<std::filesystem::path> ownFolders;
    for (const auto& entry : std::filesystem::directory_iterator(env.tmp()))
        if (entry.path().filename().string().rfind("orvane-ui-testing-", 0) == 0)
            ownFolders.push_back(entry.path());
    ASSERT_EQ(ownFolders.size(), 1u);

    // Logging out ends the program without asking.
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, 20), 0);
    EXPECT_EQ(readFile(userPreferences), seeded);
    EXPECT_FALSE(std::filesystem::exists(env.dataHome() / "Orvane"));
    EXPECT_FALSE(std::filesystem::exists(ownFolders[0]));
}

TEST_F(ApplicationProcessTest, LaunchesWithAnAddressKeepOneWindowScene) {
    if (ranOnPrivateBus())
        return;
    orvane::testing::LocalHttpServer server;
    server.serve("/", "<title>page</title>");
    const auto scenes = WindowSceneRegistry::standardFile();
    for (const char* path : {"/?first", "/?second", "/?third"}) {
        GPid pid = launch({server.url(path)});
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return nameHasOwner(ORVANE_APP_ID) && std::filesystem::exists(scenes); }, 30));
        // The address is opened before the main loop runs, so before the signal.
        kill(pid, SIGTERM);
        ASSERT_EQ(waitForExit(pid, 20), 0);
        ASSERT_EQ(WindowSceneRegistry(scenes).scenes().size(), 1u) << "after " << path;
    }
}

namespace {

// The addresses of the tabs a workspace file holds (with its write-ahead log
// when one lies beside it).
std::vector<std::string> storedTabAddresses(const std::filesystem::path& file) {
    std::vector<std::string> addresses;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT urlString FROM PersistedBrowserTab", -1, &select, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(select) == SQLITE_ROW)
                if (const auto* text = sqlite3_column_text(select, 0))
                    addresses.emplace_back(reinterpret_cast<const char*>(text));
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return addresses;
}

int sessionRows(const std::filesystem::path& file) {
    int rows = 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM PersistedSessionState", -1, &select, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(select) == SQLITE_ROW)
            rows = sqlite3_column_int(select, 0);
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace

// An address handed over by a second launch is stored at once, so killing
// the program right after keeps it; a clean exit leaves each database whole
// in its own file, so a copy of that file alone holds the workspace.
TEST_F(ApplicationProcessTest, AHandoverIsKeptAtOnceAndAQuitLeavesWholeFiles) {
    if (ranOnPrivateBus())
        return;
    orvane::testing::LocalHttpServer server;
    server.serve("/handed", "<title>handed</title>");
    const std::string handed = server.url("/handed");
    const auto folder = env.dataHome() / "Orvane";
    const auto workspace = folder / "OrvaneSession.sqlite";
    auto contains = [](const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };

    // Up and running: its window has made its first save.
    GPid primary = launch({});
    ASSERT_TRUE(
        runMainLoopUntil([&] { return nameHasOwner(ORVANE_APP_ID) && sessionRows(workspace) > 0; }, 30));
    runMainLoopFor(0.5);
    EXPECT_EQ(waitForExit(launch({handed}), 20), 0);
    // Well within the autosave's wait.
    runMainLoopFor(0.1);
    kill(primary, SIGKILL);
    waitForExit(primary, 20);
    EXPECT_TRUE(contains(storedTabAddresses(workspace), handed)) << "the handed-over address was lost";

    primary = launch({});
    ASSERT_TRUE(runMainLoopUntil([&] { return nameHasOwner(ORVANE_APP_ID); }, 30));
    kill(primary, SIGTERM);
    ASSERT_EQ(waitForExit(primary, 20), 0);
    for (const char* name : {"OrvaneSession.sqlite-wal", "OrvaneHistory.sqlite-wal"}) {
        std::error_code missing;
        const auto size = std::filesystem::file_size(folder / name, missing);
        EXPECT_TRUE(missing || size == 0) << name << " still holds " << size << " bytes";
    }
    const auto copy = env.tmp() / "backup" / "OrvaneSession.sqlite";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(workspace, copy);
    EXPECT_TRUE(contains(storedTabAddresses(copy), handed)) << "a copy of the workspace file alone lacks it";
}

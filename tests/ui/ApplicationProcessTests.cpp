#include "BuildConfig.h"
#include "app/OrvaneApplication.h"
#include "support/TestEnvironment.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

using namespace orvane;
using orvane::testing::EnvironmentTest;
using orvane::testing::readFile;
using orvane::testing::runMainLoopUntil;
using orvane::testing::writeFile;

namespace {

// Each test gets a session bus of its own, so the program's single-instance
// registration meets only this test. It must come up before anything in the
// process connects to a bus (ctest runs every test in its own process).
class ApplicationProcessTest : public EnvironmentTest {
  protected:
    void SetUp() override {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        // The private bus unsets DISPLAY; the program still needs the X server.
        const char* display = std::getenv("DISPLAY");
        std::string saved = display ? display : "";
        const char* outer = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        std::string outerBus = outer ? outer : "";
        g_test_dbus_up(bus_);
        ASSERT_NE(outerBus, g_test_dbus_get_bus_address(bus_));
        ASSERT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), g_test_dbus_get_bus_address(bus_));
        if (!saved.empty())
            setenv("DISPLAY", saved.c_str(), 1);
    }
    void TearDown() override {
        // Stop only: GTK keeps its bus connection to the end of the process,
        // which a full tear-down would wait for.
        g_test_dbus_stop(bus_);
    }

    // Starts the real program with these arguments and extra variables.
    GPid launch(std::vector<std::string> arguments,
                std::vector<std::pair<std::string, std::string>> variables = {}) {
        std::vector<char*> argv{const_cast<char*>(ORVANE_EXECUTABLE)};
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        char** envp = g_get_environ();
        // The private bus has no accessibility bus to offer.
        envp = g_environ_setenv(envp, "GTK_A11Y", "none", TRUE);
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

  private:
    GTestDBus* bus_ = nullptr;
};

} // namespace

TEST_F(ApplicationProcessTest, AddressFromAnotherProcessLandsInANormalWindow) {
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
}

TEST_F(ApplicationProcessTest, TestModeNeverTouchesTheUsersData) {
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

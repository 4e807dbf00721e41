/*
 * Runs a test over again in a child process on a session bus of its own, and starts and reaps the
 * programs tests launch. The parent brings the bus up, spawns its own binary with a marker
 * variable and a filter naming the current test, and returns true once the child is done; the
 * child finds the marker, gets false and goes on into the test's body. Waiting polls from the main
 * loop, so the test's own GLib sources still run meanwhile.
 */
#include "uisupport/PrivateSessionBus.h"

#include "support/TestEnvironment.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>

namespace orvane::testing {

namespace {

constexpr const char* childMarker = "ORVANE_TEST_ON_PRIVATE_BUS";

} // namespace

bool ranOnPrivateBus(const std::string& serviceFolder) {
    // Without this check the child would start a bus and a child of its own, without end.
    if (std::getenv(childMarker))
        return false;
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    if (!serviceFolder.empty())
        g_test_dbus_add_service_dir(bus, serviceFolder.c_str());
    // The private bus unsets DISPLAY; the program still needs the X server.
    const char* display = std::getenv("DISPLAY");
    // A copy, since the pointer from getenv may not outlive the change to the environment.
    std::string savedDisplay = display ? display : "";
    g_test_dbus_up(bus);
    if (!savedDisplay.empty())
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char self[] = "/proc/self/exe";
    std::vector<char*> argv{self, filter.data(), nullptr};
    // Taken after the bus is up, so that the child inherits its address.
    char** envp = g_get_environ();
    envp = g_environ_setenv(envp, childMarker, "1", TRUE);
    envp = g_environ_setenv(envp, "GTK_A11Y", "none", TRUE); // no accessibility bus here
    GPid pid = 0;
    GError* error = nullptr;
    bool started =
        g_spawn_async(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error);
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

GPid launchProgram(std::vector<std::string> arguments,
                   std::vector<std::pair<std::string, std::string>> variables, std::string program) {
    if (program.empty())
        program = ORVANE_EXECUTABLE;
    // The pointers lead into the by-value parameters, which live until the spawn has returned.
    std::vector<char*> argv{program.data()};
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    char** envp = g_get_environ();
    for (const auto& [name, value] : variables)
        envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
    GPid pid = 0;
    GError* error = nullptr;
    gboolean started =
        g_spawn_async(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error);
    g_strfreev(envp);
    EXPECT_TRUE(started) << (error ? error->message : "");
    if (error)
        g_error_free(error);
    return pid;
}

int waitForExit(GPid pid, double seconds) {
    int status = 0;
    // With WNOHANG waitpid gives 0 while the child runs and its pid once it is reaped.
    bool ended = runMainLoopUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // -2 stands for an end by a signal, apart from the -1 of a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

} // namespace orvane::testing

#include "endpoints/TestCloudEndpoints.h"
#include "platform/DetachedTask.h"
#include "platform/KeychainStore.h"
#include "support/ClosedPort.h"
#include "support/MemoryKeychain.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <execinfo.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Two teardown faults that GTK and glibmm only warn about fail the test: a
// widget finalized with children still attached (they are left pointing at a
// freed parent), and a C++ wrapper asked for an object whose wrapper is gone.
GLogWriterOutput failOnTeardownWarnings(GLogLevelFlags level, const GLogField* fields, gsize count,
                                        gpointer data) {
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "MESSAGE") != 0 || fields[i].length != -1)
            continue;
        const auto* message = static_cast<const char*>(fields[i].value);
        if (g_str_has_prefix(message, "Finalizing ") && std::strstr(message, "still has children left")) {
            g_log_writer_default(level, fields, count, data);
            std::fprintf(stderr, "a widget was finalized with its children still attached\n");
            std::abort();
        }
        // A widget reached while its window is torn down; glibmm hands back null.
        if (std::strstr(message, "2nd C++ wrapper")) {
            g_log_writer_default(level, fields, count, data);
            std::fprintf(stderr, "a C++ wrapper was made for an object whose wrapper was deleted\n");
            std::abort();
        }
    }
    return g_log_writer_default(level, fields, count, data);
}

// A crash that comes once in many runs leaves no core on a CI machine: the
// test's name and the stack go to its output, to be read with addr2line.
char crashedTest[256] = "(before any test)";

class CrashNameListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        std::snprintf(crashedTest, sizeof crashedTest, "%s.%s", info.test_suite_name(), info.name());
    }
};

void writeCrashTrace(int signal) {
    const char* name = strsignal(signal);
    auto say = [](const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); };
    say("\n");
    say(name ? name : "a fatal signal");
    say(" in ");
    say(crashedTest);
    say(", the stack:\n");
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void traceCrashes() {
    // Loads the unwinder now: in the handler it could not allocate.
    void* frames[1];
    backtrace(frames, 1);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, writeCrashTrace);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CrashNameListener);
}

} // namespace

// Window tests: GTK must be initialised once, on the main thread, before any
// widget or web view is made.
int main(int argc, char** argv) {
    g_log_set_writer_func(failOnTeardownWarnings, nullptr, nullptr);
    // A GTK or GLib critical fails the test, however the binary is started; the
    // variable carries it into the programs and child runs a test starts.
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
    g_setenv("G_DEBUG", "fatal-criticals", FALSE);
    ::testing::InitGoogleTest(&argc, argv);
#if !defined(__SANITIZE_ADDRESS__)
    // A sanitizer build reports crashes itself, better.
    traceCrashes();
#endif
    // A window test reaches only a hosted service it starts itself; until it
    // does, the service cannot be reached. Tokens stay in this process, since
    // the window tests run side by side on one keyring.
    using namespace std::chrono_literals;
    orvane::testing::setCloudEndpoints(orvane::CloudEndpoints{
        "http://127.0.0.1:" + std::to_string(orvane::testing::closedPort()) + "/api", {}, 5s, 5s, 5s});
    orvane::KeychainBackend::install(std::make_shared<orvane::testing::MemoryKeychain>());
    // Listing the tests (ctest's discovery, also for a unit-only run) needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (!gtk_init_check()) {
        fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    // gtkmm's wrappers too, so a test may build gtkmm widgets before any
    // Gtk::Application exists.
    Gtk::init_gtkmm_internals();
    const int status = RUN_ALL_TESTS();
    // A test may end while a worker still reads (an image's text, a file).
    orvane::DetachedTask::finishBeforeExit();
    // The verdict is written: the process ends here, without the libraries'
    // exit-time teardown, in which a finished test's process now and then
    // stayed until ctest's limit.
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // The leak report a sanitizer build gives at exit, which this skips.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

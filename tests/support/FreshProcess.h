#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace orvane::testing {

// For a test of code that leans on what GLib keeps for the whole process
// (the XDG folders it reads once, and GIO's application registry built from
// them): earlier tests of the same program have already set that up for
// folders of their own, since deleted. Runs the current test again, alone,
// in a new process of this program, and reports its outcome here. True in
// that process, where the test goes on; false here, where it returns.
inline bool inFreshProcess() {
    constexpr const char* marker = "ORVANE_TEST_FRESH_PROCESS";
    if (g_getenv(marker))
        return true;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    gchar* program = g_file_read_link("/proc/self/exe", nullptr);
    gchar* argv[] = {program, const_cast<gchar*>(filter.c_str()), nullptr};
    gchar** environment = g_environ_setenv(g_get_environ(), marker, "1", TRUE);
    gchar* output = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv, environment, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                                  &output, nullptr, &status, &error);
    EXPECT_TRUE(ran) << (error ? error->message : "");
    EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr)) << (output ? output : "");
    g_clear_error(&error);
    g_free(output);
    g_strfreev(environment);
    g_free(program);
    return false;
}

} // namespace orvane::testing

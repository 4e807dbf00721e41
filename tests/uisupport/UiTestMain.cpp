#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

// Window tests: GTK must be initialised once, on the main thread, before any
// widget or web view is made.
int main(int argc, char** argv) {
    // A GTK or GLib critical fails the test, however the binary is started; the
    // variable carries it into the programs and child runs a test starts.
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
    g_setenv("G_DEBUG", "fatal-criticals", FALSE);
    ::testing::InitGoogleTest(&argc, argv);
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
    return RUN_ALL_TESTS();
}

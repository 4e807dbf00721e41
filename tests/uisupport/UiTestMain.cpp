#include <gtest/gtest.h>
#include <gtk/gtk.h>

// Window tests: GTK must be initialised once, on the main thread, before any
// widget or web view is made.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery, also for a unit-only run) needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (!gtk_init_check()) {
        fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}

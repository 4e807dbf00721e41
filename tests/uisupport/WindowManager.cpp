/*
 * Runs openbox as a child for as long as the object lives, and waits up to ten seconds for it to
 * take the display.
 */
#include "uisupport/WindowManager.h"

#include "support/TestEnvironment.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

namespace orvane::testing {

WindowManager::WindowManager() {
    const char* argv[] = {"openbox", "--sm-disable", nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                   G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid_, &error)) {
        g_clear_error(&error);
        // Zero tells the destructor that there is no process to end.
        pid_ = 0;
        return;
    }
    // A window manager says so on the root window.
    managing_ = runMainLoopUntil(
        [] {
            // grep finds a window id only once the property is set, so a status of 0 means a
            // manager is running.
            return std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0;
        },
        10);
}

WindowManager::~WindowManager() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Reaps the child, so openbox is gone before the destructor returns.
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
}

bool WindowManager::isInstalled() {
    return std::system("command -v openbox >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1") == 0;
}

} // namespace orvane::testing

/*
 * Prints start-up marks to stderr when an environment variable turns them on. Each mark subtracts
 * the process start, read from /proc, from the current boot clock, and adds the monotonic time and
 * heap use.
 */
#include "platform/StartupTrace.h"

#include <malloc.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace orvane::StartupTrace {

namespace {

// The process's start in the boot clock's milliseconds, as the kernel counts it.
double processStartMilliseconds() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The command name may itself hold spaces or parentheses, so fields are counted from the last
    // one.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // starttime is the 20th field after the command's closing parenthesis.
    const char* at = stat.c_str() + close + 2;
    // Nineteen skips lead from the 1st field to the 20th. At 100 ticks a second, 250 ticks become
    // 2500 ms.
    for (int field = 0; field < 19 && at; ++field) {
        at = std::strchr(at, ' ');
        if (at)
            ++at;
    }
    return at ? std::strtod(at, nullptr) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) : 0;
}

double milliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

// Decided once, at the first call; an empty value counts as off.
bool enabled() {
    static const bool on = [] {
        const char* value = std::getenv("ORVANE_STARTUP_TRACE");
        return value && *value;
    }();
    return on;
}

void mark(std::string_view what) {
    if (!enabled())
        return;
    // Read once; if it is 0, marks show time since boot.
    static const double start = processStartMilliseconds();
    const auto heap = mallinfo2();
    std::fprintf(stderr, "orvane start-up: %8.1f ms  at %.1f  heap %6.1f MiB  %.*s\n",
                 milliseconds(CLOCK_BOOTTIME) - start, milliseconds(CLOCK_MONOTONIC),
                 static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0),
                 static_cast<int>(what.size()), what.data());
}

} // namespace orvane::StartupTrace

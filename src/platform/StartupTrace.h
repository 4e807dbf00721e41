#pragma once

#include <string_view>

namespace orvane::StartupTrace {

// With ORVANE_STARTUP_TRACE set, each mark prints one line to stderr with the
// milliseconds since the process started, the monotonic clock's milliseconds
// (which line the marks up with the web processes' and a server's times, or
// `perf record -k monotonic`) and the heap in use; otherwise a mark costs a
// test of a flag.
bool enabled();
void mark(std::string_view what);

} // namespace orvane::StartupTrace

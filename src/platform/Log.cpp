/*
 * Sends each message to GLib's structured log and then to an optional sink, which setSink()
 * replaces under the same mutex that write() holds while calling it.
 */
#include "platform/Log.h"

#include "BuildConfig.h"

#include <glib.h>

#include <mutex>

namespace orvane::Log {

namespace {
std::mutex sinkMutex;
Sink& sink() {
    static Sink instance;
    return instance;
}
} // namespace

void write(Level level, std::string_view category, std::string_view message) {
    GLogLevelFlags flags = G_LOG_LEVEL_INFO;
    switch (level) {
    case Level::debug:
        flags = G_LOG_LEVEL_DEBUG;
        break;
    case Level::info:
        flags = G_LOG_LEVEL_INFO;
        break;
    case Level::warning:
        flags = G_LOG_LEVEL_WARNING;
        break;
    case Level::error:
        // GLib's CRITICAL means a programming error (and aborts under
        // fatal-criticals); a failure the program handles is a warning.
        flags = G_LOG_LEVEL_WARNING;
        break;
    }
    // The views need not end in a zero byte, but a field length of -1 makes GLib read up to one,
    // hence the copies.
    std::string cat(category), msg(message);
    const GLogField fields[] = {
        {"GLIB_DOMAIN", ORVANE_APP_ID, -1},
        {"ORVANE_CATEGORY", cat.c_str(), -1},
        {"MESSAGE", msg.c_str(), -1},
    };
    g_log_structured_array(flags, fields, G_N_ELEMENTS(fields));
    // Held while the sink runs, so a sink must not log or call setSink() itself: the mutex is not
    // recursive.
    std::lock_guard lock(sinkMutex);
    if (sink())
        sink()(level, cat, msg);
}

void failure(std::string_view action, std::string_view description) {
    std::string message = "Orvane failed to ";
    message += action;
    message += ": ";
    message += description;
    write(Level::error, "Storage", message);
}

void setSink(Sink newSink) {
    std::lock_guard lock(sinkMutex);
    sink() = std::move(newSink);
}

} // namespace orvane::Log

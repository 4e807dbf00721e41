/*
 * Converts between clock time points and the seconds that records store, by shifting the Unix
 * epoch to the reference date.
 */
#pragma once

#include <chrono>

namespace orvane {

using Date = std::chrono::system_clock::time_point;

// Records store dates as seconds since 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDateOffsetSeconds = 978307200.0;

inline double secondsSinceReferenceDate(Date date) {
    using namespace std::chrono;
    // Dates before 2001 come out negative: the Unix epoch itself gives -978307200.
    return duration<double>(date.time_since_epoch()).count() - kReferenceDateOffsetSeconds;
}

inline Date dateFromReferenceSeconds(double seconds) {
    using namespace std::chrono;
    return Date(
        duration_cast<system_clock::duration>(duration<double>(seconds + kReferenceDateOffsetSeconds)));
}

// Negative when `later` is in fact the earlier one.
inline double secondsBetween(Date earlier, Date later) {
    return std::chrono::duration<double>(later - earlier).count();
}

} // namespace orvane

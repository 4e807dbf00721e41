#pragma once

#include "platform/Date.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _GTimeZone GTimeZone;

namespace orvane {

// Days as a time zone counts them: where a day begins, and dates written in
// the user's locale.
class CalendarDays {
public:
    // The zone with that identifier ("Europe/Berlin"); the local one when empty.
    explicit CalendarDays(const std::string& timeZone = {});

    // False when the identifier names no zone; every answer is then empty.
    bool isValid() const { return zone_ != nullptr; }
    // Midnight that begins the day of date, daysBack calendar days earlier
    // (23 or 25 hours apart across a daylight-saving change).
    std::optional<Date> startOfDay(Date date, int daysBack = 0) const;
    // The date in the zone through a g_date_time_format() pattern.
    std::string format(Date date, const std::string& pattern) const;

private:
    std::shared_ptr<GTimeZone> zone_;
};

} // namespace orvane

/*
 * Answers calendar questions by moving a moment into the zone held in zone_ and asking GLib for
 * its local date. Each step that GLib refuses ends in an empty answer.
 */
#include "models/CalendarDays.h"

#include <glib.h>

namespace orvane {

namespace {

// A unique_ptr does not call its deleter for null, so a failed GLib result can go straight into a
// handle.
struct DateTimeUnref {
    void operator()(GDateTime* dateTime) const { g_date_time_unref(dateTime); }
};
using DateTimeHandle = std::unique_ptr<GDateTime, DateTimeUnref>;

DateTimeHandle inZone(Date date, GTimeZone* zone) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(date.time_since_epoch()).count();
    // Adds microseconds to the epoch, because this constructor takes whole seconds and would lose
    // the fraction.
    DateTimeHandle epoch(g_date_time_new_from_unix_utc(0));
    if (!epoch)
        return nullptr;
    DateTimeHandle instant(g_date_time_add(epoch.get(), micros));
    if (!instant)
        return nullptr;
    return DateTimeHandle(g_date_time_to_timezone(instant.get(), zone));
}

} // namespace

CalendarDays::CalendarDays(const std::string& timeZone) {
    GTimeZone* zone =
        timeZone.empty() ? g_time_zone_new_local() : g_time_zone_new_identifier(timeZone.c_str());
    // Copies of a CalendarDays share the zone, and the last one releases it. For an unknown
    // identifier zone_ stays null.
    if (zone)
        zone_.reset(zone, g_time_zone_unref);
}

std::optional<Date> CalendarDays::startOfDay(Date date, int daysBack) const {
    if (!zone_)
        return std::nullopt;
    DateTimeHandle local = inZone(date, zone_.get());
    if (!local)
        return std::nullopt;
    int year = 0, month = 0, day = 0;
    g_date_time_get_ymd(local.get(), &year, &month, &day);
    DateTimeHandle midnight(g_date_time_new(zone_.get(), year, month, day, 0, 0, 0));
    if (!midnight)
        return std::nullopt;
    // Both handles release what they hold, so zero days needs a second reference to midnight.
    // Otherwise the calendar date is moved, not a multiple of 24 hours.
    DateTimeHandle start(daysBack == 0 ? g_date_time_ref(midnight.get())
                                       : g_date_time_add_days(midnight.get(), -daysBack));
    if (!start)
        return std::nullopt;
    return Date(
        std::chrono::duration_cast<Date::duration>(std::chrono::seconds(g_date_time_to_unix(start.get()))));
}

std::string CalendarDays::format(Date date, const std::string& pattern) const {
    if (!zone_)
        return {};
    DateTimeHandle local = inZone(date, zone_.get());
    if (!local)
        return {};
    // GLib allocates this text, so it is copied and then freed with g_free.
    gchar* text = g_date_time_format(local.get(), pattern.c_str());
    if (!text)
        return {};
    std::string result(text);
    g_free(text);
    return result;
}

} // namespace orvane

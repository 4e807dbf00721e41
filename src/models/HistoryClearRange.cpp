/*
 * Gives each clearing period its raw value, title and start. startDate has three outcomes that
 * callers must tell apart: a date, an empty optional for no lower bound, and an error when the
 * start of a day cannot be found.
 */
#include "models/HistoryClearRange.h"

#include "models/CalendarDays.h"
#include "models/RawValueTable.h"
#include "platform/Localization.h"

namespace orvane {

namespace {

constexpr RawValueTable<HistoryClearRange, 4> rawValues{{{
    {HistoryClearRange::lastHour, "lastHour"},
    {HistoryClearRange::today, "today"},
    {HistoryClearRange::todayAndYesterday, "todayAndYesterday"},
    {HistoryClearRange::all, "all"},
}}};

std::string failure() {
    return tr("The start of the chosen period couldn’t be worked out, so nothing was cleared.");
}

} // namespace

std::string rawValue(HistoryClearRange range) {
    return rawValues.rawValue(range);
}

std::optional<HistoryClearRange> historyClearRangeFromRawValue(std::string_view text) {
    return rawValues.fromRawValue(text);
}

std::string title(HistoryClearRange range) {
    switch (range) {
    case HistoryClearRange::lastHour:
        return "Last Hour";
    case HistoryClearRange::today:
        return "Today";
    case HistoryClearRange::todayAndYesterday:
        return "Today and Yesterday";
    case HistoryClearRange::all:
        break;
    }
    return "All History";
}

tl::expected<std::optional<Date>, std::string> startDate(HistoryClearRange range, Date now,
                                                         const std::string& timeZone) {
    // The expected holds a value here and that value is an empty optional, so this is success
    // without a bound, not a failure.
    if (range == HistoryClearRange::all)
        return std::optional<Date>();
    // An hour is plain elapsed time, so this range needs no time zone and cannot fail in the
    // calendar.
    if (range == HistoryClearRange::lastHour)
        return std::optional<Date>(now - std::chrono::seconds(3600));
    // The offset is 0 for today and 1 for the range that reaches back to yesterday.
    auto start = CalendarDays(timeZone).startOfDay(now, range == HistoryClearRange::today ? 0 : 1);
    if (!start)
        return tl::unexpected(failure());
    return std::optional<Date>(*start);
}

} // namespace orvane

#pragma once

#include "platform/Date.h"

#include <tl/expected.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The periods offered when browsing data is cleared, newest first.
enum class HistoryClearRange { lastHour, today, todayAndYesterday, all };

inline constexpr std::array<HistoryClearRange, 4> allHistoryClearRanges = {
    HistoryClearRange::lastHour, HistoryClearRange::today, HistoryClearRange::todayAndYesterday,
    HistoryClearRange::all};

// "lastHour", "today", "todayAndYesterday", "all"; also the id.
std::string rawValue(HistoryClearRange range);
std::optional<HistoryClearRange> historyClearRangeFromRawValue(std::string_view text);
// "Last Hour", "Today", "Today and Yesterday", "All History" (not localised).
std::string title(HistoryClearRange range);

// Where a period begins: nullopt means no lower bound (all history). The
// days are those of the time zone with the given identifier (the local one
// when empty). A start that cannot be computed is an error, never "no bound":
// clearing must not widen to all history.
tl::expected<std::optional<Date>, std::string> startDate(HistoryClearRange range, Date now,
                                                         const std::string& timeZone = {});

} // namespace orvane

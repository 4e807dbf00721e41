#pragma once

#include "models/CalendarDays.h"
#include "models/HistoryVisit.h"

#include <string>
#include <vector>

namespace orvane {

// The visits of one day of the History view, in the order they were loaded.
struct HistorySection {
    Date date; // the day's first moment
    std::string title;
    std::vector<HistoryVisit> visits;

    // One section per day that holds visits, the latest day first.
    static std::vector<HistorySection> sections(const std::vector<HistoryVisit>& visits, Date now,
                                                const CalendarDays& calendar = CalendarDays());
    // "Last Visited Today" for today's date, else the day written out in
    // full ("Sunday, December 13, 2026"); there is no word for yesterday.
    static std::string sectionTitle(Date day, Date now, const CalendarDays& calendar = CalendarDays());
};

} // namespace orvane

/*
 * Groups visits into one section per calendar day, newest day first, keeping the given order of
 * the visits inside each section. A map from day to position in the result finds the section for
 * each visit, and titles are filled in after sorting.
 */
#include "models/HistorySection.h"

#include "platform/Localization.h"

#include <algorithm>
#include <unordered_map>

namespace orvane {

std::vector<HistorySection> HistorySection::sections(const std::vector<HistoryVisit>& visits, Date now,
                                                     const CalendarDays& calendar) {
    std::unordered_map<Date::rep, std::size_t> indexByDay;
    std::vector<HistorySection> result;
    for (const auto& visit : visits) {
        // A date the calendar cannot place still gets a day: its own moment.
        const Date day = calendar.startOfDay(visit.visitedAt()).value_or(visit.visitedAt());
        // emplace leaves an existing entry alone, so result.size() is stored only for a new day,
        // where it is the position push_back fills next.
        auto [found, inserted] = indexByDay.emplace(day.time_since_epoch().count(), result.size());
        if (inserted)
            result.push_back(HistorySection{day, {}, {}});
        result[found->second].visits.push_back(visit);
    }
    // Sorting makes the positions in indexByDay stale, so it has to wait until every visit is
    // placed.
    std::sort(result.begin(), result.end(),
              [](const HistorySection& a, const HistorySection& b) { return a.date > b.date; });
    for (auto& section : result)
        section.title = sectionTitle(section.date, now, calendar);
    return result;
}

std::string HistorySection::sectionTitle(Date day, Date now, const CalendarDays& calendar) {
    if (calendar.startOfDay(day) == calendar.startOfDay(now))
        return tr("Last Visited Today");
    // The translation decides the order of the fields and their separators.
    return calendar.format(day, tr("%A, %B %-d, %Y"));
}

} // namespace orvane

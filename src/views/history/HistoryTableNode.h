#pragma once

#include "models/HistorySection.h"
#include "models/HistoryVisit.h"

#include <glibmm/object.h>

#include <optional>
#include <variant>

namespace orvane::views {

// One row of the History table: a day, a visit, or the row that loads the
// next page when it comes on screen.
class HistoryTableNode : public Glib::Object {
public:
    enum class Kind { day, visit, pagination };

    static Glib::RefPtr<HistoryTableNode> day(const HistorySection& section);
    static Glib::RefPtr<HistoryTableNode> visit(const HistoryVisit& visit);
    // Made after count visits were loaded.
    static Glib::RefPtr<HistoryTableNode> loadMoreAfter(std::size_t count);

    Kind kind() const { return kind_; }
    // Day rows: the day's first moment, its title and its visits.
    Date date() const { return date_; }
    const std::string& title() const { return title_; }
    const std::vector<HistoryVisit>& dayVisits() const { return dayVisits_; }
    // Visit rows.
    const std::optional<HistoryVisit>& visitRecord() const { return visit_; }
    // Shows what the other shows: the same day with the same visits, or the
    // same visit. A paging row is never the same as another.
    bool sameRow(const HistoryTableNode& other) const;

private:
    HistoryTableNode() : Glib::ObjectBase(typeid(HistoryTableNode)) {}

    Kind kind_ = Kind::pagination;
    Date date_{};
    std::string title_;
    std::vector<HistoryVisit> dayVisits_;
    std::optional<HistoryVisit> visit_;
};

} // namespace orvane::views

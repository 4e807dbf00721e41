/*
 * Makes the rows of the History table and compares them, so that a rebuild can keep the unchanged
 * ones; a node left at its defaults is a paging row.
 */
#include "views/history/HistoryTableNode.h"

namespace orvane::views {

Glib::RefPtr<HistoryTableNode> HistoryTableNode::day(const HistorySection& section) {
    auto node = Glib::make_refptr_for_instance(new HistoryTableNode());
    node->kind_ = Kind::day;
    node->date_ = section.date;
    node->title_ = section.title;
    // A copy: the day can be opened later without asking the store.
    node->dayVisits_ = section.visits;
    return node;
}

Glib::RefPtr<HistoryTableNode> HistoryTableNode::visit(const HistoryVisit& visit) {
    auto node = Glib::make_refptr_for_instance(new HistoryTableNode());
    node->kind_ = Kind::visit;
    node->visit_ = visit;
    return node;
}

// A day compares its whole list of visits, so one visit more or less makes it a different row.
bool HistoryTableNode::sameRow(const HistoryTableNode& other) const {
    if (kind_ != other.kind_ || kind_ == Kind::pagination)
        return false;
    if (kind_ == Kind::visit)
        return visit_ == other.visit_;
    return date_ == other.date_ && title_ == other.title_ && dayVisits_ == other.dayVisits_;
}

Glib::RefPtr<HistoryTableNode> HistoryTableNode::loadMoreAfter(std::size_t) {
    // Each page makes a new node, so the row comes on screen anew.
    return Glib::make_refptr_for_instance(new HistoryTableNode());
}

} // namespace orvane::views

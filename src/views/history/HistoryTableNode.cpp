#include "views/history/HistoryTableNode.h"

namespace orvane::views {

Glib::RefPtr<HistoryTableNode> HistoryTableNode::day(const HistorySection& section) {
    auto node = Glib::make_refptr_for_instance(new HistoryTableNode());
    node->kind_ = Kind::day;
    node->date_ = section.date;
    node->title_ = section.title;
    node->dayVisits_ = section.visits;
    return node;
}

Glib::RefPtr<HistoryTableNode> HistoryTableNode::visit(const HistoryVisit& visit) {
    auto node = Glib::make_refptr_for_instance(new HistoryTableNode());
    node->kind_ = Kind::visit;
    node->visit_ = visit;
    return node;
}

Glib::RefPtr<HistoryTableNode> HistoryTableNode::loadMoreAfter(std::size_t) {
    // Each page makes a new node, so the row comes on screen anew.
    return Glib::make_refptr_for_instance(new HistoryTableNode());
}

} // namespace orvane::views

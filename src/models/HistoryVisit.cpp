/*
 * Hashes a visit from the same six fields that its equality compares.
 */
#include "models/HistoryVisit.h"

#include "models/HashCombine.h"

std::size_t std::hash<orvane::HistoryVisit>::operator()(const orvane::HistoryVisit& v) const noexcept {
    return orvane::hashValues(v.id(), v.title(), v.url(), v.tabID(), v.spaceID(), v.visitedAt());
}

#pragma once

#include "models/Uuid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace orvane {

// One record's share of an edit of a list: it came, went, changed its place
// among the others, or kept its place with other values in `fields` (see
// ItemFields.h).
struct ItemChange {
    enum class Kind { inserted, removed, moved, changed };
    Kind kind = Kind::changed;
    Uuid id;
    std::uint32_t fields = 0; // RecordFields

    friend bool operator==(const ItemChange&, const ItemChange&) = default;
};
using ItemChanges = std::vector<ItemChange>;

// Whether any change names a field of `mask`, or is more than a change of values.
inline bool touchesBeyond(const ItemChanges& changes, std::uint32_t mask) {
    return std::any_of(changes.begin(), changes.end(), [mask](const ItemChange& change) {
        return change.kind != ItemChange::Kind::changed || (change.fields & ~mask) != 0;
    });
}

// Whether any change may concern a field of `mask`: a record that came or
// went, or one whose values in `mask` changed.
inline bool touchesAny(const ItemChanges& changes, std::uint32_t mask) {
    return std::any_of(changes.begin(), changes.end(), [mask](const ItemChange& change) {
        return change.kind == ItemChange::Kind::inserted || change.kind == ItemChange::Kind::removed ||
               (change.fields & mask) != 0;
    });
}

// What turned `before` into `after`, records told apart by id: the removed
// first, then the inserted, the moved (the fewest that explain the new order
// of the records both hold) and the changed, each in the order of its list.
// `fieldsChanged(a, b)` names the fields in which two versions of a record differ.
template <typename Record, typename FieldsChanged>
ItemChanges listChanges(const std::vector<Record>& before, const std::vector<Record>& after,
                        FieldsChanged&& fieldsChanged) {
    ItemChanges changes;
    std::unordered_map<Uuid, std::size_t> beforeIndex, afterIndex;
    beforeIndex.reserve(before.size());
    afterIndex.reserve(after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        beforeIndex.emplace(before[i].id, i);
    for (std::size_t i = 0; i < after.size(); ++i)
        afterIndex.emplace(after[i].id, i);
    for (const auto& record : before)
        if (!afterIndex.contains(record.id))
            changes.push_back({ItemChange::Kind::removed, record.id, 0});
    // The records both hold, in the new order, with their old places.
    std::vector<std::size_t> kept; // indexes into `after`
    std::vector<std::size_t> oldPlaces;
    for (std::size_t i = 0; i < after.size(); ++i) {
        auto found = beforeIndex.find(after[i].id);
        if (found == beforeIndex.end()) {
            changes.push_back({ItemChange::Kind::inserted, after[i].id, 0});
            continue;
        }
        kept.push_back(i);
        oldPlaces.push_back(found->second);
    }
    // The longest run that kept its relative order stays; the rest moved.
    std::vector<std::size_t> tails, previous(oldPlaces.size(), SIZE_MAX);
    for (std::size_t k = 0; k < oldPlaces.size(); ++k) {
        auto place = std::lower_bound(tails.begin(), tails.end(), oldPlaces[k],
                                      [&](std::size_t t, std::size_t value) { return oldPlaces[t] < value; });
        const auto length = std::size_t(place - tails.begin());
        if (length > 0)
            previous[k] = tails[length - 1];
        if (place == tails.end())
            tails.push_back(k);
        else
            *place = k;
    }
    std::vector<bool> stays(oldPlaces.size(), false);
    for (std::size_t k = tails.empty() ? SIZE_MAX : tails.back(); k != SIZE_MAX; k = previous[k])
        stays[k] = true;
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (!stays[k])
            changes.push_back({ItemChange::Kind::moved, after[kept[k]].id, 0});
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const auto& record = after[kept[k]];
        if (auto fields = fieldsChanged(before[oldPlaces[k]], record))
            changes.push_back({ItemChange::Kind::changed, record.id, fields});
    }
    return changes;
}

} // namespace orvane

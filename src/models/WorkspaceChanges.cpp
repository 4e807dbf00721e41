#include "models/WorkspaceChanges.h"

#include <unordered_map>

namespace orvane {
namespace {

template <typename Record> std::unordered_map<Uuid, const Record*> byID(const std::vector<Record>& records) {
    std::unordered_map<Uuid, const Record*> index;
    for (const auto& record : records)
        index.try_emplace(record.id, &record);
    return index;
}

template <typename Record>
void diff(const std::vector<Record>* baseline, const std::vector<Record>& current,
          std::vector<Record>& changed, std::unordered_set<Uuid>& deleted) {
    std::unordered_map<Uuid, const Record*> before;
    if (baseline)
        before = byID(*baseline);
    std::unordered_set<Uuid> present;
    for (const auto& record : current) {
        present.insert(record.id);
        auto found = before.find(record.id);
        if (found == before.end() || !(*found->second == record))
            changed.push_back(record);
    }
    for (const auto& [id, record] : before)
        if (!present.contains(id))
            deleted.insert(id);
}

bool sameWindowState(const BrowserWindowState& a, const BrowserWindowState& b) {
    return a.activeSpaceID == b.activeSpaceID && a.activeTabID == b.activeTabID &&
           a.splitTabIDs == b.splitTabIDs && a.splitPaneRatios == b.splitPaneRatios &&
           a.splitLayout == b.splitLayout && a.isSplitViewEnabled == b.isSplitViewEnabled;
}

void copyWindowState(const BrowserWindowState& from, BrowserWindowState& to) {
    to.activeSpaceID = from.activeSpaceID;
    to.activeTabID = from.activeTabID;
    to.splitTabIDs = from.splitTabIDs;
    to.splitPaneRatios = from.splitPaneRatios;
    to.splitLayout = from.splitLayout;
    to.isSplitViewEnabled = from.isSplitViewEnabled;
}

// A tab's page is this window's own: another window navigating the same tab
// must not make this one load.
void keepNavigation(const BrowserTab& mine, BrowserTab& tab) {
    tab.url = mine.url;
    tab.title = mine.title;
    tab.faviconSymbol = mine.faviconSymbol;
    tab.faviconData = mine.faviconData;
}

template <typename Record> std::unordered_set<Uuid> idsOf(const std::vector<Record>& records) {
    std::unordered_set<Uuid> ids;
    for (const auto& record : records)
        ids.insert(record.id);
    return ids;
}

// Renumbering a list touches every record in it; that alone is no edit that
// should bring back a record another window deleted.
template <typename Record> Record withoutOrder(Record record) {
    if constexpr (requires { record.sortOrder; })
        record.sortOrder = 0;
    return record;
}

template <typename Record> bool editedBeyondOrder(const std::vector<Record>* baseline, const Record& mine) {
    if (!baseline)
        return true;
    for (const auto& before : *baseline)
        if (before.id == mine.id)
            return !(withoutOrder(before) == withoutOrder(mine));
    return true;
}

// One record list merged; adjust(mine, stored) lets a record of this window
// keep parts of its own in the stored version it takes.
template <typename Record, typename Adjust>
std::vector<Record> mergeRecords(const std::vector<Record>* baseline, const std::vector<Record>& current,
                                 const std::vector<Record>& changedHere,
                                 const std::unordered_set<Uuid>& deletedHere,
                                 const std::vector<Record>& stored,
                                 const std::unordered_set<Uuid>& deletedElsewhere, Adjust adjust) {
    const auto changed = idsOf(changedHere);
    const auto storedByID = byID(stored);
    std::vector<Record> merged;
    std::unordered_set<Uuid> present;
    for (const auto& mine : current) {
        present.insert(mine.id);
        auto found = storedByID.find(mine.id);
        if (changed.contains(mine.id) &&
            (!deletedElsewhere.contains(mine.id) || editedBeyondOrder(baseline, mine))) {
            merged.push_back(mine);
        } else if (found != storedByID.end()) {
            Record record = *found->second;
            adjust(mine, record);
            merged.push_back(std::move(record));
        } else if (!deletedElsewhere.contains(mine.id)) {
            merged.push_back(mine);
        }
    }
    for (const auto& record : stored)
        if (!present.contains(record.id) && !deletedHere.contains(record.id))
            merged.push_back(record);
    return merged;
}

} // namespace

WorkspaceChanges WorkspaceChanges::between(const std::optional<BrowserWindowState>& baseline,
                                           const BrowserWindowState& current) {
    WorkspaceChanges changes;
    diff(baseline ? &baseline->spaces : nullptr, current.spaces, changes.spaces, changes.deleted.spaces);
    diff(baseline ? &baseline->folders : nullptr, current.folders, changes.folders, changes.deleted.folders);
    diff(baseline ? &baseline->tabs : nullptr, current.tabs, changes.tabs, changes.deleted.tabs);
    changes.windowStateChanged = !baseline || !sameWindowState(*baseline, current);
    return changes;
}

void WorkspaceBaseline::adopt(std::optional<BrowserWindowState> state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
}

WorkspaceChanges WorkspaceBaseline::changesTo(const BrowserWindowState& current) const {
    std::lock_guard lock(mutex_);
    return WorkspaceChanges::between(state_, current);
}

BrowserWindowState WorkspaceBaseline::merge(const BrowserWindowState& current,
                                            const BrowserWindowState& stored,
                                            const WorkspaceDeletions& deletedElsewhere,
                                            const std::unordered_set<Uuid>& shownPages) {
    std::lock_guard lock(mutex_);
    const WorkspaceChanges unsaved = WorkspaceChanges::between(state_, current);
    BrowserWindowState baseline = stored;
    copyWindowState(current, baseline);
    auto sameRecord = [](const auto&, auto&) {};

    BrowserWindowState merged;
    merged.spaces = mergeRecords(state_ ? &state_->spaces : nullptr, current.spaces, unsaved.spaces,
                                 unsaved.deleted.spaces, stored.spaces, deletedElsewhere.spaces, sameRecord);
    merged.folders =
        mergeRecords(state_ ? &state_->folders : nullptr, current.folders, unsaved.folders,
                     unsaved.deleted.folders, stored.folders, deletedElsewhere.folders, sameRecord);
    const auto storedTabs = byID(stored.tabs);
    std::unordered_map<Uuid, const BrowserTab*> keptNavigation;
    merged.tabs =
        mergeRecords(state_ ? &state_->tabs : nullptr, current.tabs, unsaved.tabs, unsaved.deleted.tabs,
                     stored.tabs, deletedElsewhere.tabs, [&](const BrowserTab& mine, BrowserTab& tab) {
                         if (!shownPages.contains(mine.id))
                             return;
                         keepNavigation(mine, tab);
                         keptNavigation.emplace(mine.id, &mine);
                     });
    // The baseline holds the navigation kept here, so the next save does not
    // write it back over the other window's.
    for (auto& tab : baseline.tabs)
        if (auto kept = keptNavigation.find(tab.id); kept != keptNavigation.end())
            keepNavigation(*kept->second, tab);

    // Records of a Space that is gone go with it.
    const auto spaceIDs = idsOf(merged.spaces);
    std::erase_if(merged.folders, [&](const BrowserFolder& f) { return !spaceIDs.contains(f.spaceID); });
    std::erase_if(merged.tabs, [&](const BrowserTab& t) { return !spaceIDs.contains(t.spaceID); });
    copyWindowState(current, merged);
    state_ = std::move(baseline);
    return merged;
}

} // namespace orvane

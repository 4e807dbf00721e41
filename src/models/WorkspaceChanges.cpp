/*
 * Works out what a window changed since its last known stored state, and merges what other windows
 * stored into it. The baseline is the shared state behind both: a diff against it yields changed
 * and deleted records plus a mask of edited fields, and the merge uses that diff to decide, record
 * by record and field by field, which side wins. The merge then moves the baseline on to the
 * stored state, so edits not yet saved still show up in the next diff. Member tables drive the
 * comparing and copying of fields, and a mutex guards the baseline.
 */
#include "models/WorkspaceChanges.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace orvane {
namespace {

// The index points into the given vector, which must outlive it and not be resized meanwhile. For
// a duplicate id the first record wins.
template <typename Record> std::unordered_map<Uuid, const Record*> byID(const std::vector<Record>& records) {
    std::unordered_map<Uuid, const Record*> index;
    for (const auto& record : records)
        index.try_emplace(record.id, &record);
    return index;
}

template <typename Record>
void diff(const std::vector<Record>* baseline, const std::vector<Record>& current,
          std::vector<Record>& changed, std::unordered_set<Uuid>& deleted,
          std::unordered_map<Uuid, RecordFields>& editedFields) {
    // Without a baseline this stays empty, so every current record counts as changed, none as
    // deleted, and no edited fields are noted.
    std::unordered_map<Uuid, const Record*> before;
    if (baseline)
        before = byID(*baseline);
    std::unordered_set<Uuid> present;
    for (const auto& record : current) {
        present.insert(record.id);
        auto found = before.find(record.id);
        if (found == before.end()) {
            // A record new here gets no entry in editedFields; withEditedFields takes the missing
            // entry as a sign to use the whole record.
            changed.push_back(record);
        } else if (!(*found->second == record)) {
            changed.push_back(record);
            editedFields[record.id] = differingFields(*found->second, record);
        }
    }
    for (const auto& [id, record] : before)
        if (!present.contains(id))
            deleted.insert(id);
}

// Compares the same six fields that copyWindowState copies. Keep the two in step: a field compared
// but not copied would take the stored value in the merged baseline and could pass for a switch
// made here.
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
    // These four fields must match the navigation mask in WorkspaceBaseline::merge. The
    // favourite's own title, URL and icon are not among them and follow the stored tab.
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

// Renumbering a list or a page reporting its title touches a record; that
// alone is no edit that should bring back a record another window deleted.
template <typename Record>
bool editedBeyondBookkeeping(const std::vector<Record>* baseline, const Record& mine) {
    // With nothing to compare against, the record counts as edited, so it is kept rather than
    // lost.
    if (!baseline)
        return true;
    // For a tab whose title and sortOrder alone changed, masking out the bookkeeping bits leaves
    // 0, so it counts as unedited. A changed url leaves its bit set.
    for (const auto& before : *baseline)
        if (before.id == mine.id)
            return (differingFields(before, mine) & ~bookkeepingFields(mine)) != 0;
    // Not in the baseline means the record was created here.
    return true;
}

// Each stored field of a record with its member, in the stored order.
template <typename Field, typename Member> struct FieldMember {
    Field field;
    Member member;
};
// Lets the tables below name just the values and have both types deduced.
template <typename Field, typename Member> FieldMember(Field, Member) -> FieldMember<Field, Member>;

// The members differ in type, hence a tuple and not an array. The id has no row, as records are
// matched by it and it is never copied.
constexpr auto spaceMembers = std::tuple{
    FieldMember{SpaceField::name, &BrowserSpace::name},
    FieldMember{SpaceField::symbolName, &BrowserSpace::symbolName},
    FieldMember{SpaceField::themeColorHex, &BrowserSpace::themeColorHex},
    FieldMember{SpaceField::themeAuxiliaryColorHexes, &BrowserSpace::themeAuxiliaryColorHexes},
    FieldMember{SpaceField::themeAppearance, &BrowserSpace::themeAppearance},
    FieldMember{SpaceField::themeOpacity, &BrowserSpace::themeOpacity},
    FieldMember{SpaceField::themeTexture, &BrowserSpace::themeTexture},
    FieldMember{SpaceField::dataStoreID, &BrowserSpace::dataStoreID},
    FieldMember{SpaceField::createdAt, &BrowserSpace::createdAt},
};
constexpr auto folderMembers = std::tuple{
    FieldMember{FolderField::name, &BrowserFolder::name},
    FieldMember{FolderField::spaceID, &BrowserFolder::spaceID},
    FieldMember{FolderField::parentFolderID, &BrowserFolder::parentFolderID},
    FieldMember{FolderField::sortOrder, &BrowserFolder::sortOrder},
    FieldMember{FolderField::isExpanded, &BrowserFolder::isExpanded},
};
constexpr auto tabMembers = std::tuple{
    FieldMember{TabField::title, &BrowserTab::title},
    FieldMember{TabField::url, &BrowserTab::url},
    FieldMember{TabField::faviconSymbol, &BrowserTab::faviconSymbol},
    FieldMember{TabField::faviconData, &BrowserTab::faviconData},
    FieldMember{TabField::favoriteTitle, &BrowserTab::favoriteTitle},
    FieldMember{TabField::favoriteURL, &BrowserTab::favoriteURL},
    FieldMember{TabField::favoriteFaviconSymbol, &BrowserTab::favoriteFaviconSymbol},
    FieldMember{TabField::favoriteFaviconData, &BrowserTab::favoriteFaviconData},
    FieldMember{TabField::isFavorite, &BrowserTab::isFavorite},
    FieldMember{TabField::isPinned, &BrowserTab::isPinned},
    FieldMember{TabField::folderID, &BrowserTab::folderID},
    FieldMember{TabField::spaceID, &BrowserTab::spaceID},
    FieldMember{TabField::sortOrder, &BrowserTab::sortOrder},
    FieldMember{TabField::lastAccessedAt, &BrowserTab::lastAccessedAt},
    FieldMember{TabField::hasBeenActivated, &BrowserTab::hasBeenActivated},
    FieldMember{TabField::userOpenedFile, &BrowserTab::userOpenedFile},
};
// Stops the build when a table and its enum differ in size. It does not check that a row pairs a
// field with the right member, nor that no row is repeated.
static_assert(std::tuple_size_v<decltype(spaceMembers)> == std::size_t(SpaceField::count) &&
              std::tuple_size_v<decltype(folderMembers)> == std::size_t(FolderField::count) &&
              std::tuple_size_v<decltype(tabMembers)> == std::size_t(TabField::count));

// The argument only picks the overload, which lets the templates below find the table for their
// record type.
constexpr const auto& membersOf(const BrowserSpace&) {
    return spaceMembers;
}
constexpr const auto& membersOf(const BrowserFolder&) {
    return folderMembers;
}
constexpr const auto& membersOf(const BrowserTab&) {
    return tabMembers;
}

template <typename Record> RecordFields differing(const Record& a, const Record& b) {
    RecordFields fields = 0;
    // The fold visits each table row and sets that field's bit where the two members differ; equal
    // members add 0.
    std::apply(
        [&](const auto&... m) { ((fields |= a.*m.member != b.*m.member ? fieldBit(m.field) : 0), ...); },
        membersOf(a));
    return fields;
}

template <typename Record> void copyFields(const Record& from, Record& to, RecordFields fields) {
    // Both branches are cast to void because the assignments have different types, which the
    // conditional could not otherwise combine.
    std::apply(
        [&](const auto&... m) {
            ((fields & fieldBit(m.field) ? void(to.*m.member = from.*m.member) : void()), ...);
        },
        membersOf(from));
}

// One record list merged; adjust(mine, stored) lets a record of this window
// keep parts of its own in the stored version it takes.
// A record edited here and stored again elsewhere: the stored version with
// the fields edited here, so an edit of one field never writes back the
// other window's older values of the rest.
template <typename Record>
Record withEditedFields(const Record& mine, const Record& stored, const WorkspaceChanges& unsaved) {
    // No entry means the record was not in the baseline, so there are no single edits to carry
    // over and this window's version is taken whole.
    auto fields = unsaved.editedFields.find(mine.id);
    if (fields == unsaved.editedFields.end())
        return mine;
    // Say the baseline space has name "Work" and opacity 1. Renamed "Home" here and set to opacity
    // 0.5 elsewhere, it comes out as "Home" with 0.5. If both sides edited the same field, this
    // window's value wins.
    Record record = stored;
    copyFields(mine, record, fields->second);
    return record;
}

// Keeps this window's order for records it already has and appends the rest in stored order. A
// record found in the stored list is used whatever deletedElsewhere says; that set matters only
// for records the stored list lacks.
template <typename Record, typename Adjust>
std::vector<Record> mergeRecords(const std::vector<Record>* baseline, const std::vector<Record>& current,
                                 const std::vector<Record>& changedHere, const WorkspaceChanges& unsaved,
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
        // Changed here and still stored: the edited fields are laid over the stored version, then
        // adjust has the last word.
        if (changed.contains(mine.id) && found != storedByID.end()) {
            Record record = withEditedFields(mine, *found->second, unsaved);
            adjust(mine, record);
            merged.push_back(std::move(record));
        } else if (changed.contains(mine.id) &&
                   (!deletedElsewhere.contains(mine.id) || editedBeyondBookkeeping(baseline, mine))) {
            merged.push_back(mine);
        } else if (found != storedByID.end()) {
            // Unchanged here, so the stored version replaces this window's copy.
            Record record = *found->second;
            adjust(mine, record);
            merged.push_back(std::move(record));
        } else if (!deletedElsewhere.contains(mine.id)) {
            // Neither stored nor reported as deleted, so its absence is not taken as a deletion. A
            // record deleted elsewhere that has only bookkeeping changes here reaches no branch
            // and drops out.
            merged.push_back(mine);
        }
    }
    // What remains was stored by another window. A record deleted here but not yet saved as
    // deleted must not come back through this loop.
    for (const auto& record : stored)
        if (!present.contains(record.id) && !deletedHere.contains(record.id))
            merged.push_back(record);
    return merged;
}

} // namespace

RecordFields differingFields(const BrowserSpace& a, const BrowserSpace& b) {
    return differing(a, b);
}

RecordFields differingFields(const BrowserFolder& a, const BrowserFolder& b) {
    return differing(a, b);
}

RecordFields differingFields(const BrowserTab& a, const BrowserTab& b) {
    return differing(a, b);
}

// Nothing about a space is bookkeeping: any changed field, createdAt included, keeps it when
// another window has deleted it.
RecordFields bookkeepingFields(const BrowserSpace&) {
    return 0;
}

RecordFields bookkeepingFields(const BrowserFolder&) {
    return fieldBit(FolderField::sortOrder);
}

// The url is left out on purpose of the rule: a tab that went to another page here survives its
// deletion elsewhere, while one that only got a new title, icon, position or access time does not.
RecordFields bookkeepingFields(const BrowserTab&) {
    return fieldBit(TabField::title) | fieldBit(TabField::faviconSymbol) | fieldBit(TabField::faviconData) |
           fieldBit(TabField::sortOrder) | fieldBit(TabField::lastAccessedAt) |
           fieldBit(TabField::hasBeenActivated);
}

// An absent baseline is passed on as null lists, so the result holds the complete current state
// and marks the window state as changed.
WorkspaceChanges WorkspaceChanges::between(const std::optional<BrowserWindowState>& baseline,
                                           const BrowserWindowState& current) {
    WorkspaceChanges changes;
    diff(baseline ? &baseline->spaces : nullptr, current.spaces, changes.spaces, changes.deleted.spaces,
         changes.editedFields);
    diff(baseline ? &baseline->folders : nullptr, current.folders, changes.folders, changes.deleted.folders,
         changes.editedFields);
    diff(baseline ? &baseline->tabs : nullptr, current.tabs, changes.tabs, changes.deleted.tabs,
         changes.editedFields);
    changes.windowStateChanged = !baseline || !sameWindowState(*baseline, current);
    return changes;
}

// Adopting an empty state makes the next diff report everything as new.
void WorkspaceBaseline::adopt(std::optional<BrowserWindowState> state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
}

WorkspaceChanges WorkspaceBaseline::changesTo(const BrowserWindowState& current) const {
    // Held during the whole comparison, so that adopt or merge on another thread cannot replace
    // the state while it is being read.
    std::lock_guard lock(mutex_);
    return WorkspaceChanges::between(state_, current);
}

BrowserWindowState WorkspaceBaseline::merge(const BrowserWindowState& current,
                                            const BrowserWindowState& stored,
                                            const WorkspaceDeletions& deletedElsewhere,
                                            const std::unordered_set<Uuid>& shownPages) {
    std::lock_guard lock(mutex_);
    // Must be taken against the old baseline, before the stored state replaces it; otherwise the
    // other window's changes would look like edits made here.
    const WorkspaceChanges unsaved = WorkspaceChanges::between(state_, current);
    // The stored records become the baseline, but not this window's own
    // state: a switch made here and not yet saved must still be written.
    BrowserWindowState baseline = stored;
    if (state_)
        copyWindowState(*state_, baseline);
    // Spaces and folders keep no parts of their own once a stored version is taken.
    auto sameRecord = [](const auto&, auto&) {};

    BrowserWindowState merged;
    // Spaces with equal creation times keep the order that mergeRecords gave them, as the sort
    // below is stable.
    merged.spaces = mergeRecords(state_ ? &state_->spaces : nullptr, current.spaces, unsaved.spaces, unsaved,
                                 unsaved.deleted.spaces, stored.spaces, deletedElsewhere.spaces, sameRecord);
    // The strip's order lives in the creation times: a move made in either
    // window, saved there or still unsaved here, shows in this one.
    std::stable_sort(merged.spaces.begin(), merged.spaces.end(),
                     [](const BrowserSpace& a, const BrowserSpace& b) { return a.createdAt < b.createdAt; });
    merged.folders =
        mergeRecords(state_ ? &state_->folders : nullptr, current.folders, unsaved.folders, unsaved,
                     unsaved.deleted.folders, stored.folders, deletedElsewhere.folders, sameRecord);
    const auto storedTabs = byID(stored.tabs);
    // Points into current.tabs, which stays unchanged throughout this call.
    std::unordered_map<Uuid, const BrowserTab*> keptNavigation;
    merged.tabs = mergeRecords(state_ ? &state_->tabs : nullptr, current.tabs, unsaved.tabs, unsaved,
                               unsaved.deleted.tabs, stored.tabs, deletedElsewhere.tabs,
                               [&](const BrowserTab& mine, BrowserTab& tab) {
                                   // A tab whose page is not shown here simply follows the stored
                                   // navigation.
                                   if (!shownPages.contains(mine.id))
                                       return;
                                   keepNavigation(mine, tab);
                                   // Only tabs taken from a stored version get here; those are the
                                   // ones whose baseline needs the same correction below.
                                   keptNavigation.emplace(mine.id, &mine);
                               });
    // The baseline holds the navigation kept here, so the next save does not
    // write it back over the other window's; what this window navigated
    // itself and has not saved yet stays unsaved.
    constexpr RecordFields navigation = fieldBit(TabField::url) | fieldBit(TabField::title) |
                                        fieldBit(TabField::faviconSymbol) | fieldBit(TabField::faviconData);
    for (auto& tab : baseline.tabs)
        if (auto kept = keptNavigation.find(tab.id); kept != keptNavigation.end()) {
            auto edited = unsaved.editedFields.find(tab.id);
            BrowserTab shown = tab;
            keepNavigation(*kept->second, shown);
            // Say the baseline url was A and another window stored B. If this window still shows
            // A, its baseline entry becomes A and the next diff sees no url edit, so B is not
            // overwritten. If it went to C, the url bit is masked out, the baseline keeps B, and C
            // is still reported as unsaved.
            copyFields(shown, tab, navigation & ~(edited != unsaved.editedFields.end() ? edited->second : 0));
        }

    // Records of a Space that is gone go with it.
    const auto spaceIDs = idsOf(merged.spaces);
    // Only the merged state is pruned. The baseline keeps any such folders and tabs that are
    // stored, so a diff of the merged state against it lists them as deleted.
    std::erase_if(merged.folders, [&](const BrowserFolder& f) { return !spaceIDs.contains(f.spaceID); });
    std::erase_if(merged.tabs, [&](const BrowserTab& t) { return !spaceIDs.contains(t.spaceID); });
    // The selection and split view come from this window alone. The baseline has the older values,
    // so a switch not yet saved still differs from it.
    copyWindowState(current, merged);
    // Has to come last, since the merges above read the lists of the old state through pointers.
    state_ = std::move(baseline);
    return merged;
}

} // namespace orvane

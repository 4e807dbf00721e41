#pragma once

#include "models/BrowserWindowState.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvane {

// Ids of records removed from a workspace.
struct WorkspaceDeletions {
    std::unordered_set<Uuid> spaces{};
    std::unordered_set<Uuid> folders{};
    std::unordered_set<Uuid> tabs{};

    bool isEmpty() const { return spaces.empty() && folders.empty() && tabs.empty(); }
    friend bool operator==(const WorkspaceDeletions&, const WorkspaceDeletions&) = default;
};

// The stored fields of each record, one bit each, in the order they are
// stored; a save writes only the fields its window changed.
using RecordFields = std::uint32_t;
enum class SpaceField : int {
    name,
    symbolName,
    themeColorHex,
    themeAuxiliaryColorHexes,
    themeAppearance,
    themeOpacity,
    themeTexture,
    dataStoreID,
    createdAt,
    count
};
enum class FolderField : int { name, spaceID, parentFolderID, sortOrder, isExpanded, count };
enum class TabField : int {
    title,
    url,
    faviconSymbol,
    faviconData,
    favoriteTitle,
    favoriteURL,
    favoriteFaviconSymbol,
    favoriteFaviconData,
    isFavorite,
    isPinned,
    folderID,
    spaceID,
    sortOrder,
    lastAccessedAt,
    hasBeenActivated,
    userOpenedFile,
    count
};
template <typename Field> constexpr RecordFields fieldBit(Field field) {
    return RecordFields(1) << int(field);
}
template <typename Field> constexpr RecordFields allFields() {
    return fieldBit(Field::count) - 1;
}

RecordFields differingFields(const BrowserSpace& a, const BrowserSpace& b);
RecordFields differingFields(const BrowserFolder& a, const BrowserFolder& b);
RecordFields differingFields(const BrowserTab& a, const BrowserTab& b);

// Fields a window changes by itself, without the user editing the record: its
// order in a renumbered list and, for a tab, what its page reported and when
// it was last shown. Such a change alone never brings back a record that
// another window removed.
RecordFields bookkeepingFields(const BrowserSpace&);
RecordFields bookkeepingFields(const BrowserFolder&);
RecordFields bookkeepingFields(const BrowserTab&);

// What a window changed in its workspace since it last loaded or saved it:
// the records it added or edited, the records it removed, and whether its own
// active Space, tab or split group changed. Loading flags do not count.
struct WorkspaceChanges {
    std::vector<BrowserSpace> spaces{};
    std::vector<BrowserFolder> folders{};
    std::vector<BrowserTab> tabs{};
    WorkspaceDeletions deleted{};
    bool windowStateChanged = false;
    // For each edited record that the baseline holds, the fields edited; a
    // record missing here is new to this window and written whole.
    std::unordered_map<Uuid, RecordFields> editedFields{};

    bool isEmpty() const {
        return spaces.empty() && folders.empty() && tabs.empty() && deleted.isEmpty() && !windowStateChanged;
    }
    static WorkspaceChanges between(const std::optional<BrowserWindowState>& baseline,
                                    const BrowserWindowState& current);
};

// What one window last loaded from or saved to the shared workspace, so that
// its saves write only its own changes and the saves of other windows can be
// laid under them. Safe to use from the save worker and the main loop.
class WorkspaceBaseline {
public:
    void adopt(std::optional<BrowserWindowState> state);
    WorkspaceChanges changesTo(const BrowserWindowState& current) const;

    // The stored workspace (written by other windows too) merged into this
    // window's: records this window changed since the baseline win (over a
    // deletion elsewhere only when changed in more than their order); records
    // it removed stay removed; records removed elsewhere go (only when named
    // in deletedElsewhere, never because they are missing); records new
    // elsewhere arrive. The window keeps its own active Space, tab, split
    // group and, for the tabs whose pages it shows, their navigation
    // (address, title, icon): another window's navigation must not make it
    // load. Its other tabs take the stored navigation, titles of pages
    // loaded elsewhere included. The stored workspace becomes the baseline,
    // so the window's unsaved changes stay unsaved.
    BrowserWindowState merge(const BrowserWindowState& current, const BrowserWindowState& stored,
                             const WorkspaceDeletions& deletedElsewhere,
                             const std::unordered_set<Uuid>& shownPages = {});

private:
    mutable std::mutex mutex_;
    std::optional<BrowserWindowState> state_;
};

} // namespace orvane

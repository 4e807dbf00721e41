#pragma once

#include "models/BrowserTab.h"
#include "models/Uuid.h"

#include <optional>

namespace orvane {

// A placement bucket, the unit sort orders count in: the favorites of the
// window, or one Space's pinned tabs, one folder's tabs or its regular tabs.
class TabPlacement {
public:
    static TabPlacement favorites() { return {Uuid(), true, false, std::nullopt}; }
    static TabPlacement pinned(const Uuid& spaceID) { return {spaceID, false, true, std::nullopt}; }
    static TabPlacement folder(const Uuid& spaceID, const Uuid& folderID) {
        return {spaceID, false, true, folderID};
    }
    static TabPlacement regular(const Uuid& spaceID) { return {spaceID, false, false, std::nullopt}; }
    // The bucket the tab's own flags file it in.
    static TabPlacement of(const BrowserTab& tab) {
        return {tab.spaceID, tab.isFavorite, tab.isPinned, tab.folderID};
    }

    // Favorites are the window's: their Space does not count.
    bool contains(const BrowserTab& tab) const {
        if (isFavorite_)
            return tab.isFavorite;
        return !tab.isFavorite && tab.spaceID == spaceID_ && tab.isPinned == isPinned_ &&
               tab.folderID == folderID_;
    }
    const Uuid& spaceID() const { return spaceID_; }
    bool isFavorite() const { return isFavorite_; }
    bool isPinned() const { return isPinned_; }
    const std::optional<Uuid>& folderID() const { return folderID_; }

    friend bool operator==(const TabPlacement&, const TabPlacement&) = default;

private:
    TabPlacement(const Uuid& spaceID, bool isFavorite, bool isPinned, const std::optional<Uuid>& folderID)
        : spaceID_(spaceID), isFavorite_(isFavorite), isPinned_(isPinned), folderID_(folderID) {}
    Uuid spaceID_;
    bool isFavorite_;
    bool isPinned_;
    std::optional<Uuid> folderID_;
};

} // namespace orvane

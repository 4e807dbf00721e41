/*
 * Pairs a section kind with the folder it names and keeps the two consistent: the constructor is
 * private, so a placement starts from one of the four factories, and only the folder one supplies
 * an id.
 */
#pragma once

#include "models/Uuid.h"

#include <optional>

namespace orvane {

// The sidebar section a tab is in or is dropped into.
class SidebarTabDropPlacement {
public:
    enum class Kind { folder, favorites, pinned, regular };

    static SidebarTabDropPlacement folder(const Uuid& folderID) { return {Kind::folder, folderID}; }
    static SidebarTabDropPlacement favorites() { return {Kind::favorites, std::nullopt}; }
    static SidebarTabDropPlacement pinned() { return {Kind::pinned, std::nullopt}; }
    static SidebarTabDropPlacement regular() { return {Kind::regular, std::nullopt}; }

    Kind kind() const { return kind_; }
    // Set only for a folder.
    const std::optional<Uuid>& folderID() const { return folderID_; }

    // Two folder placements are equal only when their ids match too.
    friend bool operator==(const SidebarTabDropPlacement&, const SidebarTabDropPlacement&) = default;

private:
    SidebarTabDropPlacement(Kind kind, std::optional<Uuid> folderID) : kind_(kind), folderID_(folderID) {}
    Kind kind_;
    std::optional<Uuid> folderID_;
};

} // namespace orvane

#pragma once

#include "models/SidebarTabDropEdge.h"
#include "models/SidebarTabDropPlacement.h"
#include "models/Uuid.h"

#include <optional>

namespace orvane {

// Where a dragged tab would land in the sidebar.
struct SidebarTabDropIndicator {
    SidebarTabDropPlacement placement;
    std::optional<Uuid> targetTabID; // the row the position refers to
    SidebarTabDropEdge edge = SidebarTabDropEdge::before;

    friend bool operator==(const SidebarTabDropIndicator&, const SidebarTabDropIndicator&) = default;
};

} // namespace orvane

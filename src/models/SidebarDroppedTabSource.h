#pragma once

#include "models/SidebarTabDropPlacement.h"
#include "models/Uuid.h"

namespace orvane {

// A tab just dropped and the sidebar section it came from.
struct SidebarDroppedTabSource {
    Uuid tabID;
    SidebarTabDropPlacement placement;

    friend bool operator==(const SidebarDroppedTabSource&, const SidebarDroppedTabSource&) = default;
};

} // namespace orvane

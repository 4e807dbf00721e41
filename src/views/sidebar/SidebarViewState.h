#pragma once

#include "models/Uuid.h"

#include <optional>

namespace orvane::views {

// The view state one sidebar's pieces share for the sidebar's life: the
// pointer's hovers, the Space label's drop highlight, a row's height.
struct SidebarViewState {
    bool isHoveringNewTab = false;
    // One flag for every address pill.
    bool isHoveringAddressPill = false;
    bool isHoveringSplitGroup = false;
    // The tab whose split chip Return chose: its new chip takes the keyboard.
    std::optional<Uuid> splitChipKeepingFocus;
    bool isSpaceDropTargeted = false;
    // A made row's height, which the blanks standing for rows not made yet take.
    int rowHeight = 32;
};

} // namespace orvane::views

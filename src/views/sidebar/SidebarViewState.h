#pragma once

namespace orvane::views {

// The view state one sidebar's pieces share for the sidebar's life: the
// pointer's hovers, the Space label's drop highlight, a row's height.
struct SidebarViewState {
    bool isHoveringNewTab = false;
    // One flag for every address pill.
    bool isHoveringAddressPill = false;
    bool isHoveringSplitGroup = false;
    bool isSpaceDropTargeted = false;
    // A made row's height, which the blanks standing for rows not made yet take.
    int rowHeight = 32;
};

} // namespace orvane::views

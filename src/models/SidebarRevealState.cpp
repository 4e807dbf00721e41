/*
 * Applies a toggle or a pointer move to the sidebar flags. A toggle that hides the sidebar also
 * blocks the hover reveal until the pointer has moved past 48 points; after that the left edge
 * works again.
 */
#include "models/SidebarRevealState.h"

namespace orvane {

void SidebarRevealState::toggle() {
    if (isSidebarVisible) {
        isSidebarVisible = false;
        isSidebarHoverRevealed = false;
        isSidebarRevealSuppressed = true;
    } else {
        isSidebarVisible = true;
        isSidebarHoverRevealed = false;
        isSidebarRevealSuppressed = false;
    }
}

bool SidebarRevealState::pointerMoved(double x) {
    if (isSidebarVisible)
        return false;
    if (isSidebarRevealSuppressed) {
        // The same move never also reveals.
        if (x > suppressionRelease) {
            isSidebarRevealSuppressed = false;
            return true;
        }
        return false;
    }
    if (x <= revealEdge) {
        if (isSidebarHoverRevealed)
            return false;
        isSidebarHoverRevealed = true;
        return true;
    }
    // Between 10 and 340 points the flag keeps its value, so a revealed sidebar stays while the
    // pointer crosses it.
    if (isSidebarHoverRevealed && x > hideDistance) {
        isSidebarHoverRevealed = false;
        return true;
    }
    return false;
}

} // namespace orvane

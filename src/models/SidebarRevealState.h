#pragma once

namespace orvane {

// The window root's three sidebar flags and the pointer rule that reveals a
// hidden sidebar at the window's left edge and hides it again once the
// pointer has gone well into the content.
struct SidebarRevealState {
    static constexpr double revealEdge = 10;
    static constexpr double hideDistance = 340;
    static constexpr double suppressionRelease = 48;

    bool isSidebarVisible = true;        // pinned open
    bool isSidebarHoverRevealed = false; // shown by the pointer
    bool isSidebarRevealSuppressed = false;

    bool isPresented() const { return isSidebarVisible || isSidebarHoverRevealed; }
    bool isOverlaying() const { return isSidebarHoverRevealed && !isSidebarVisible; }

    // The sidebar toggle.
    void toggle();
    // A pointer move at x points from the window's left edge; true when a flag changed.
    bool pointerMoved(double x);

    friend bool operator==(const SidebarRevealState&, const SidebarRevealState&) = default;
};

} // namespace orvane

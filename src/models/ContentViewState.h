#pragma once

#include "models/ContentAreaGeometry.h"
#include "models/MiniPlayerLayout.h"
#include "models/SidebarRevealState.h"

#include <cstddef>
#include <optional>
#include <string>

namespace orvane {

// What the close-tab command does in a window.
enum class TabCloseOutcome { hideHistory, closeTab, closeWindow };

// The view state a browser window's layers share (sidebar placement,
// assistant sidebar, History, sign-out card) and the rules that change it.
// Deferred steps remember a generation and do nothing once it has moved on.
struct ContentViewState : SidebarRevealState {
    static constexpr double sidebarWidth = 234;
    static constexpr double sidebarDividerWidth = 0;
    static constexpr double sidebarTotalWidth = sidebarWidth + sidebarDividerWidth;
    static constexpr double defaultAISidebarWidth = 540;
    static constexpr double minimumAISidebarWidth = 360;
    static constexpr double maximumAISidebarWidth = 720;
    bool isAISidebarVisible = false;
    bool isAISidebarMounted = false;
    bool isAISidebarReservingWebLayout = false;
    bool isHistoryPresented = false;
    double reservedAISidebarInset = 0;
    double aiSidebarSlideMaskInset = 0;
    int aiSidebarTransitionGeneration = 0;
    bool isSignOutConfirmationPresented = false;
    // Where and how large the floating mini player shows, for the window's lifetime; never saved.
    std::optional<Point> miniPlayerOrigin;
    MiniPlayerLayout::Size miniPlayerExpandedSize = MiniPlayerLayout::initialExpandedSize;
    std::optional<double> aiSidebarResizeStartWidth;
    double aiSidebarWidth = defaultAISidebarWidth;
    // What the assistant panel publishes for window tests in test mode (its
    // summary while shown, empty otherwise); kept for the window's lifetime.
    std::string aiSidebarUITestingState;

    // The docked sidebar's strip; a sidebar only revealed by the pointer floats.
    double dockedSidebarInset() const { return isSidebarVisible ? sidebarTotalWidth : 0; }
    double shownAISidebarWidth() const { return clampedAISidebarWidth(aiSidebarWidth); }
    double aiSidebarInset() const { return isAISidebarMounted ? shownAISidebarWidth() : 0; }

    static double clampedAISidebarWidth(double width);

    // Docks a hidden sidebar the way the toggle does; nothing when docked.
    void dockSidebar();

    void openAISidebar();
    // The generation the closing's deferred steps must still find; none when
    // nothing was open.
    std::optional<int> closeAISidebar();
    // The panel leaves the window once the page has painted at its new width.
    void finishAISidebarClose(int generation);
    void resizeAISidebar(double currentWidth, double translation);
    void endAISidebarResize();

    static TabCloseOutcome closeTabOrWindow(bool isHistoryPresented, std::size_t visibleTabCount);
};

} // namespace orvane

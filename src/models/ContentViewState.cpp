/*
 * Moves the assistant sidebar between open, closing and closed, tracks a drag of its edge, and
 * picks what the close-tab command does. Closing takes two steps: closeAISidebar hides the panel
 * and returns a generation, and finishAISidebarClose unmounts it only while that generation is
 * current. Opening or closing again advances the counter, so a late finish does nothing.
 */
#include "models/ContentViewState.h"

#include <algorithm>

namespace orvane {

double ContentViewState::clampedAISidebarWidth(double width) {
    return std::clamp(width, minimumAISidebarWidth, maximumAISidebarWidth);
}

void ContentViewState::dockSidebar() {
    if (!isSidebarVisible)
        toggle();
}

void ContentViewState::openAISidebar() {
    if (isAISidebarVisible)
        return;
    ++aiSidebarTransitionGeneration;
    reservedAISidebarInset = clampedAISidebarWidth(aiSidebarWidth);
    isAISidebarReservingWebLayout = true;
    isAISidebarMounted = true;
    isAISidebarVisible = true;
    aiSidebarSlideMaskInset = 0;
}

std::optional<int> ContentViewState::closeAISidebar() {
    if (!isAISidebarVisible)
        return std::nullopt;
    const int generation = ++aiSidebarTransitionGeneration;
    aiSidebarResizeStartWidth.reset();
    isAISidebarVisible = false;
    isAISidebarReservingWebLayout = false;
    aiSidebarSlideMaskInset = clampedAISidebarWidth(aiSidebarWidth);
    return generation;
}

void ContentViewState::finishAISidebarClose(int generation) {
    if (generation != aiSidebarTransitionGeneration)
        return;
    isAISidebarMounted = false;
    aiSidebarSlideMaskInset = 0;
}

void ContentViewState::resizeAISidebar(double currentWidth, double translation) {
    // The first call of a drag fixes the start, so the translation is measured from there and not
    // added again to a width already resized.
    const double start = aiSidebarResizeStartWidth.value_or(currentWidth);
    if (!aiSidebarResizeStartWidth)
        aiSidebarResizeStartWidth = currentWidth;
    // A negative translation widens the panel: from a start of 540, -100 gives 640, while -300
    // gives 840 and is clamped to 720.
    aiSidebarWidth = clampedAISidebarWidth(start - translation);
    // The reserved inset stays put until the drag ends, so the mask takes the excess: 640 against
    // 540 gives 100, a narrower panel 0.
    aiSidebarSlideMaskInset = std::max(aiSidebarWidth - reservedAISidebarInset, 0.0);
}

void ContentViewState::endAISidebarResize() {
    aiSidebarResizeStartWidth.reset();
    reservedAISidebarInset = clampedAISidebarWidth(aiSidebarWidth);
    aiSidebarSlideMaskInset = 0;
}

TabCloseOutcome ContentViewState::closeTabOrWindow(bool historyPresented, std::size_t visibleTabCount) {
    if (historyPresented)
        return TabCloseOutcome::hideHistory;
    return visibleTabCount >= 2 ? TabCloseOutcome::closeTab : TabCloseOutcome::closeWindow;
}

} // namespace orvane

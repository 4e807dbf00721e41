/*
 * Turns the sidebar's fixed measures into the insets that keep the pages clear of what sits above
 * and below them. The functions hold no state: the caller passes the favorites height and which
 * bottom rows are shown. Changing a height or the spacing here moves the insets built from it.
 */
#pragma once

#include <cstddef>

namespace orvane {

// The sidebar's fixed measures in points and the rules derived from them.
struct SidebarLayout {
    static constexpr double width = 234;
    static constexpr double leadingInset = 9;
    static constexpr double trailingInset = 9;
    static constexpr double windowControlsWidth = 70;
    static constexpr double spaceLabelToPinnedGap = 3;
    static constexpr double pinnedSectionSpacing = 8;
    static constexpr double sidebarTopPadding = 8;
    static constexpr double sidebarBottomPadding = 10;
    static constexpr double sidebarVerticalSpacing = 12;
    static constexpr double sidebarHeaderHeight = 34;
    static constexpr double sidebarAddressHeight = 40;
    static constexpr double spaceSwitcherHeight = 32;
    static constexpr double updateBannerHeight = 38;

    // Where the pages' content and the favorites start below the top.
    static constexpr double spaceSwipeTopInset = sidebarTopPadding + sidebarHeaderHeight +
                                                 sidebarVerticalSpacing + sidebarAddressHeight +
                                                 sidebarVerticalSpacing;

    // One column per favorite up to four.
    static std::size_t essentialColumnCount(std::size_t favoriteCount) {
        if (favoriteCount < 1)
            return 1;
        return favoriteCount < 4 ? favoriteCount : 4;
    }

    // The favorites height and a 10 point gap count only when there is a section: a height of 50
    // gives 106 + 50 + 10 = 166, a height of 0 gives 106.
    static double spaceContentTopInset(double favoritesSectionHeight) {
        return favoritesSectionHeight > 0 ? spaceSwipeTopInset + favoritesSectionHeight + 10
                                          : spaceSwipeTopInset;
    }

    // A shown row adds its height and one spacing: 10 with neither, 54 with the switcher, 60 with
    // the banner, 104 with both.
    static double spaceSwipeBottomInset(bool showsSpaceSwitcher, bool hasAvailableUpdate) {
        double inset = sidebarBottomPadding;
        if (showsSpaceSwitcher)
            inset += spaceSwitcherHeight + sidebarVerticalSpacing;
        if (hasAvailableUpdate)
            inset += updateBannerHeight + sidebarVerticalSpacing;
        return inset;
    }
};

} // namespace orvane

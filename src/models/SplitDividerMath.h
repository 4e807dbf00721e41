#pragma once

#include "models/Rect.h"
#include "models/SplitViewLayout.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace orvane {

// Resizing split panes by dragging the divider between pane i and pane i + 1.
// Lengths are the panes' shares of the row along the split axis.
namespace SplitDividerMath {

inline constexpr double minimumPaneLengthLimit = 160;

// Pane widths without the lanes of the outer panes (horizontal) or heights
// (vertical); nothing for the grid, which has no dividers.
std::vector<double> paneLengths(SplitViewLayout layout, const std::vector<Rect>& frames, double leadingLane,
                                double trailingLane);
// The smaller of 160 points and the mean length.
double minimumPaneLength(const std::vector<double>& lengths);
// The part of a translation the divider may move. A pane already shorter than
// the minimum cannot shrink further, yet the range always holds 0, so such a
// divider stays on its gap instead of jumping.
double clampedTranslation(double translation, std::size_t dividerIndex, const std::vector<double>& lengths,
                          double minimum);
// The lengths after a released drag; nothing when nothing moves.
std::optional<std::vector<double>> committedLengths(double translation, std::size_t dividerIndex,
                                                    const std::vector<double>& lengths, double minimum);

} // namespace SplitDividerMath
} // namespace orvane

/*
 * Turns pane frames into lengths along the split axis and limits how far a divider may move
 * between two neighbours. The same lengths and minimum feed both the clamped translation and the
 * commit, so a released drag ends where the clamped one stood. A commit changes two panes by
 * opposite amounts and so keeps the total.
 */
#include "models/SplitDividerMath.h"

#include <algorithm>
#include <numeric>

namespace orvane::SplitDividerMath {

std::vector<double> paneLengths(SplitViewLayout layout, const std::vector<Rect>& frames, double leadingLane,
                                double trailingLane) {
    std::vector<double> lengths;
    if (layout == SplitViewLayout::grid)
        return lengths;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (layout == SplitViewLayout::vertical) {
            lengths.push_back(frames[i].height);
            continue;
        }
        double length = frames[i].width;
        // A single pane is both first and last and loses both lanes.
        if (i == 0)
            length -= leadingLane;
        if (i + 1 == frames.size())
            length -= trailingLane;
        lengths.push_back(length);
    }
    return lengths;
}

double minimumPaneLength(const std::vector<double>& lengths) {
    double sum = std::accumulate(lengths.begin(), lengths.end(), 0.0);
    // Counting at least one pane makes an empty list yield 0 instead of dividing by zero.
    double count = static_cast<double>(std::max<std::size_t>(lengths.size(), 1));
    return std::min(minimumPaneLengthLimit, sum / count);
}

namespace {

struct Range {
    double lo;
    double hi;
};

// Shrinking a pane stops at the minimum, but never past its current length.
std::optional<Range> allowedRange(std::size_t i, const std::vector<double>& lengths, double minimum) {
    // Adding to i rather than subtracting from the size avoids unsigned wrap on an empty list.
    if (i + 1 >= lengths.size())
        return std::nullopt;
    // Lengths 300 and 100 with minimum 160 give -140 to 0: the divider can only move towards the
    // first pane.
    Range range{std::min(minimum - lengths[i], 0.0), std::max(lengths[i + 1] - minimum, 0.0)};
    return range;
}

} // namespace

double clampedTranslation(double translation, std::size_t dividerIndex, const std::vector<double>& lengths,
                          double minimum) {
    auto range = allowedRange(dividerIndex, lengths, minimum);
    if (!range)
        return 0;
    return std::clamp(translation, range->lo, range->hi);
}

std::optional<std::vector<double>> committedLengths(double translation, std::size_t dividerIndex,
                                                    const std::vector<double>& lengths, double minimum) {
    double d = clampedTranslation(translation, dividerIndex, lengths, minimum);
    // An invalid divider index also gives 0, so this return guards the indexing below.
    if (d == 0)
        return std::nullopt;
    std::vector<double> result = lengths;
    result[dividerIndex] += d;
    result[dividerIndex + 1] -= d;
    return result;
}

} // namespace orvane::SplitDividerMath

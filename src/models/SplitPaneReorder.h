#pragma once

#include "models/ContentAreaGeometry.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace orvane {

// Where a pane dragged by its grip lands, and what the drag overlay draws.
namespace SplitPaneReorder {

// A move to another place, or to one side of the whole split.
struct Move {
    std::size_t target = 0;
    std::optional<SplitTabDropSide> edge;
    friend bool operator==(const Move&, const Move&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A pane's covered sides plus the margin: positive sides grow by the padding.
InterfaceStrips adornmentInsets(InterfaceStrips paneInsets, double surfacePadding);
// The drop at a point; nothing outside every pane.
std::optional<Move> move(Point point, const std::vector<Rect>& frames, double spacing);
// The row without the outer panes' adornment insets.
Rect visibleRowFrame(const std::vector<Rect>& frames, const std::vector<InterfaceStrips>& adornments);
// A pane's frame without its adornment insets.
Rect paneVisibleFrame(const Rect& frame, InterfaceStrips adornment);
// The highlight of a drop at a point while pane `source` is dragged; nothing
// over no pane or over the centre of the dragged pane itself.
std::optional<Rect> highlightFrame(Point point, std::size_t source, const std::vector<Rect>& frames,
                                   double spacing, const std::vector<InterfaceStrips>& adornments);
// The tab card under the pointer: at most 200 x 150, at least 120 x 84.
Size cardSize(const Rect& sourceFrame);

} // namespace SplitPaneReorder
} // namespace orvane

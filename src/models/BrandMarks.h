#pragma once

#include "models/Rect.h"
#include "models/VectorPath.h"

#include <string>
#include <vector>

namespace orvane::BrandMarks {

// sRGB components from 0 to 1.
struct MarkColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const MarkColor&, const MarkColor&) = default;
};

inline constexpr MarkColor white{1, 1, 1, 1};
inline constexpr MarkColor redditOrange{1.0, 0.27, 0.05, 1};
// The Amazon mark has no colour of its own; the palette fills it with this.
inline constexpr MarkColor amazonOrange{1.0, 0.6, 0.0, 1};

// The Amazon outline as path data on the 24-unit canvas: the smile, the
// letter, the letter's hole and the arrow's hook, each a closed subpath.
const std::string& amazonPathText();
VectorPath amazonPath(const Rect& rect);

struct ColoredPath {
    VectorPath path;
    MarkColor color;
};
// The four pieces of the Google G in drawing order (blue, green, yellow,
// red), fitted into the rectangle.
std::vector<ColoredPath> googleGPaths(const Rect& rect);

// One piece of the Reddit mark, resolved to the rectangle it is drawn in
// (within a square of `size` at the origin). A circle takes the smaller side
// of its frame; a capsule is rounded by half its height and turned about its
// centre.
struct RedditPiece {
    enum class Shape { circle, capsule };
    Shape shape = Shape::circle;
    MarkColor fill;
    Rect rect;
    double rotationDegrees = 0;
};
// The disc only when not selected, then the face; a selected mark is all
// white for a highlighted background.
std::vector<RedditPiece> redditPieces(bool isSelected, double size);

} // namespace orvane::BrandMarks

#include "models/BrandMarks.h"

#include "models/SVGPathData.h"

#include <algorithm>

namespace orvane::BrandMarks {
namespace {

// Each later subpath starts with a move relative to the start of the one
// closed before it; the last arc writes its flags run into the end point.
constexpr const char* amazonText =
    // the smile along the bottom
    "M.045 18.02C3.6 20.1 7.5 21.05 11.8 21.05C15.1 21.05 18.2 20.25 21.1 18.65"
    "A.6 .6 0 0 1 21.96 19.2C19 21.1 15.6 22.29 11.8 22.29C7.4 22.29 3.3 20.9 .1 18.5"
    "A.35 .35 0 01.045 18.02z"
    // the letter above it
    "m6.565-6.218C6.61 14.3 8.2 15.86 10.4 15.86C11.9 15.86 13.2 15.2 14.3 14.1"
    "c.5.7 1 1.3 1.6 1.7l3.06-2.6C18.3 12.5 17.9 11.7 17.9 10.6V5.6"
    "C17.9 3 15.9 1.1 12.5 1.1C9.6 1.1 7.6 2.4 7 4.8l3.2.4C10.5 4.1 11.3 3.6 12.4 3.6"
    "c1.3 0 1.9.7 1.9 2v1.5C10 7.1 6.61 8.4 6.61 11.802z"
    // the hole in the letter, wound the other way
    "m3.753-.438C10.363 9.9 11.9 8.76 14.24 8.76V11C14.24 12.4 13.3 13.24 12 13.24"
    "C11 13.24 10.363 12.5 10.363 11.364z"
    // the hook at the smile's right end
    "m9.162 7.027a8.094 8.094 0 011.612-.24C21.9 17.9 23.1 17.4 23.6 17.7"
    "C24 17.9 24 18.7 23.8 19.5C23.5 20.6 22.9 21.5 22.1 21.95C21.9 22.05 21.8 21.9 21.9 21.7"
    "C22.3 20.8 22.8 19.4 22.4 18.9C22 18.5 20.7 18.6 19.7 18.75C19.48 18.78 19.48 18.5 19.525 18.391z";

constexpr const char* googleBlue = "M22.56 12.25C22.56 11.47 22.49 10.72 22.36 10L12 10L12 14.26L17.92 14.26"
                                   "C17.66 15.63 16.88 16.79 15.71 17.57L15.71 20.34L19.28 20.34"
                                   "C21.36 18.42 22.56 15.6 22.56 12.25Z";
constexpr const char* googleGreen = "M12 23c2.97 0 5.46-.98 7.28-2.66l-3.57-2.77c-.98.66-2.23 1.06-3.71 1.06"
                                    "-2.86 0-5.29-1.93-6.16-4.53H2.18v2.84C3.99 20.53 7.7 23 12 23z";
constexpr const char* googleYellow = "M5.84 14.09c-.22-.66-.35-1.36-.35-2.09c0-.73.13-1.43.35-2.09V7.07H2.18"
                                     "C1.43 8.55 1 10.22 1 12c0 1.78.43 3.45 1.18 4.93l2.85-2.22.81-.62z";
constexpr const char* googleRed = "M12 5.38c1.62 0 3.06.56 4.21 1.64l3.15-3.15C17.45 2.09 14.97 1 12 1"
                                  "C7.7 1 3.99 3.47 2.18 7.07l3.66 2.84c.87-2.6 3.3-4.53 6.16-4.53z";

} // namespace

const std::string& amazonPathText() {
    static const std::string text = amazonText;
    return text;
}

VectorPath amazonPath(const Rect& rect) {
    return SVGPathData(amazonPathText()).path(rect);
}

std::vector<ColoredPath> googleGPaths(const Rect& rect) {
    return {
        {SVGPathData(googleBlue).path(rect), {0.26, 0.52, 0.96, 1}},
        {SVGPathData(googleGreen).path(rect), {0.20, 0.66, 0.33, 1}},
        {SVGPathData(googleYellow).path(rect), {0.98, 0.74, 0.02, 1}},
        {SVGPathData(googleRed).path(rect), {0.92, 0.26, 0.21, 1}},
    };
}

std::vector<RedditPiece> redditPieces(bool isSelected, double size) {
    using Shape = RedditPiece::Shape;
    const MarkColor markColor = isSelected ? white : redditOrange;
    auto piece = [size](Shape shape, MarkColor fill, double width, double height, double dx, double dy,
                        double rotation = 0) {
        double w = width * size;
        double h = height * size;
        if (shape == Shape::circle)
            w = h = std::min(w, h);
        const double centreX = size / 2 + dx * size;
        const double centreY = size / 2 + dy * size;
        return RedditPiece{shape, fill, {centreX - w / 2, centreY - h / 2, w, h}, rotation};
    };
    std::vector<RedditPiece> pieces;
    if (!isSelected)
        pieces.push_back(piece(Shape::circle, redditOrange, 0.92, 0.92, 0, 0));
    pieces.push_back(piece(Shape::circle, white, 0.54, 0.42, 0, 0.08));           // head
    pieces.push_back(piece(Shape::circle, markColor, 0.08, 0.08, -0.14, 0.06));   // left eye
    pieces.push_back(piece(Shape::circle, markColor, 0.08, 0.08, 0.14, 0.06));    // right eye
    pieces.push_back(piece(Shape::capsule, markColor, 0.18, 0.035, 0, 0.17));     // mouth
    pieces.push_back(piece(Shape::capsule, white, 0.25, 0.07, 0.11, -0.16, -28)); // antenna stalk
    pieces.push_back(piece(Shape::circle, white, 0.12, 0.12, 0.24, -0.27));       // antenna ball
    pieces.push_back(piece(Shape::circle, white, 0.15, 0.15, -0.32, 0.08));       // left ear
    pieces.push_back(piece(Shape::circle, white, 0.15, 0.15, 0.32, 0.08));        // right ear
    return pieces;
}

} // namespace orvane::BrandMarks

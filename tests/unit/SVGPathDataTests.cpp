// Path data for drawn marks and the marks built from it: what each text
// draws, and where parsing stops.

#include "models/BrandMarks.h"
#include "models/SVGPathData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace orvane;

namespace {

// "M1,2 L3,4 C... Z": a compact spelling of a path to compare against.
std::string describe(const VectorPath& path) {
    std::ostringstream out;
    auto point = [&](PathPoint p) {
        // Rounding to three decimals hides floating-point noise, and the stream drops trailing
        // zeros, so 0.2 and 5 print just as the expected texts spell them.
        out << std::round(p.x * 1000) / 1000 << "," << std::round(p.y * 1000) / 1000;
    };
    for (const auto& e : path.elements()) {
        // The position is still 0 before the first element, so the text gets no leading space.
        if (out.tellp() > 0)
            out << " ";
        switch (e.kind) {
        case PathElement::Kind::move:
            out << "M";
            point(e.point);
            break;
        case PathElement::Kind::line:
            out << "L";
            point(e.point);
            break;
        case PathElement::Kind::curve:
            out << "C";
            point(e.control1);
            out << " ";
            point(e.control2);
            out << " ";
            point(e.point);
            break;
        case PathElement::Kind::close:
            out << "Z";
            break;
        }
    }
    return out.str();
}

std::size_t count(const VectorPath& path, PathElement::Kind kind) {
    std::size_t n = 0;
    for (const auto& e : path.elements())
        n += e.kind == kind;
    return n;
}

// Twice the signed area of the polygon through a subpath's end points; its
// sign is the winding direction.
std::vector<double> subpathAreas(const VectorPath& path) {
    std::vector<double> areas;
    std::vector<PathPoint> points;
    // Ends the subpath gathered so far. With no points it adds nothing, so the first move of a
    // path does not record an empty area.
    auto flush = [&] {
        if (points.empty())
            return;
        double area = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto& a = points[i];
            // The index wraps round, so the last point joins the first and the polygon is closed
            // even without a close element.
            const auto& b = points[(i + 1) % points.size()];
            // The shoelace sum: the square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2,
            // twice its area, and the reverse order gives -2.
            area += a.x * b.y - b.x * a.y;
        }
        areas.push_back(area);
        points.clear();
    };
    for (const auto& e : path.elements()) {
        // Flushing has to come before the move's own point is stored, or that point would join the
        // previous subpath.
        if (e.kind == PathElement::Kind::move)
            flush();
        // Curves count by their end point alone, so the size is approximate; the tests use only
        // the sign.
        if (e.kind != PathElement::Kind::close)
            points.push_back(e.point);
    }
    // No move follows the last subpath, so it is ended here.
    flush();
    return areas;
}

} // namespace

TEST(SVGPathDataTest, ReadsEachCommandAndStopsAtTheFirstUnreadableToken) {
    struct Case {
        const char* text;
        const char* drawn;
    };
    // Some rows traced: in "m1 1 2 2z l1 0" the spare pair is a relative line to 3,3, the close
    // returns to 1,1 and the last line ends at 2,1. In "1010 10" the arc flags take one character
    // each, 1 and 0, leaving 10 10 as the end point. In "1.5.5" the second dot starts a new
    // number. A command short of numbers draws nothing, as "L5" shows.
    const Case cases[] = {
        // implicit lines after a move, absolute and relative
        {"M1 2 3 4", "M1,2 L3,4"},
        {"m1 1 2 2z l1 0", "M1,1 L3,3 Z L2,1"},
        {"M0 0 L1 1 2 2 3 3", "M0,0 L1,1 L2,2 L3,3"},
        {"M0 0 H5 7", "M0,0 L5,0 L7,0"},
        {"M1 1 h2 3", "M1,1 L3,1 L6,1"},
        {"M1 1 V4 v2", "M1,1 L1,4 L1,6"},
        {"M0 0 C1 1 2 2 3 3", "M0,0 C1,1 2,2 3,3"},
        {"M0 0 c1 1 2 2 3 3 1 1 2 2 3 3", "M0,0 C1,1 2,2 3,3 C4,4 5,5 6,6"},
        // arcs become straight lines; flags are single characters
        {"M0 0A5 5 0 1010 10", "M0,0 L10,10"},
        {"M0 0a5 5 0 0 1 4 4 5 5 0 0 1 4 4", "M0,0 L4,4 L8,8"},
        {"M0 0a5 5 0 0110 10", "M0,0 L10,10"},
        {"M0 0a5 5 0 1.0 1 4 4", "M0,0"},
        {"M0 0a5 5 0 2 1 4 4", "M0,0"},
        {"M0 0a5 5 0 0 1 4", "M0,0"},
        // numbers
        {"M-1-2", "M-1,-2"},
        {"M1.5.5", "M1.5,0.5"},
        {"M5. .5", "M5,0.5"},
        {"M1e3 +2E-1", "M1000,0.2"},
        {"M1,,2", "M1,2"},
        {"M1\n\t2", "M1,2"},
        {"M1e 2", ""},
        {"M1e+ 2", ""},
        // unsupported letters and stray text end the path, keeping what came before
        {"M0 0 Q1 1 2 2", "M0,0"},
        {"M0 0 L1 1 S1 1 2 2", "M0,0 L1,1"},
        {"1 2 L3 4", ""},
        {"", ""},
        {"  ,", ""},
        {"M0 0 L5 x 7", "M0,0"},
        {"M0 0 L5", "M0,0"},
        // a close takes no numbers: they end the path instead of closing again
        {"M0 0 L1 1 Z 5 5", "M0,0 L1,1 Z"},
        {"M0 0 L1 1 Z M2 2", "M0,0 L1,1 Z M2,2"},
        // digits of other scripts are numbers that do not convert
        {"M0 0 L\u0661 2 L3 4", "M0,0 L3,4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(SVGPathData(c.text).canvasPath()), c.drawn) << '"' << c.text << '"';
}

TEST(SVGPathDataTest, FitsTheCanvasIntoARectangleCentred) {
    // The canvas is 24 by 24 and is scaled by the smaller of the two ratios. For 48 by 24 that is
    // 1, with (48 - 24) / 2 = 12 left on each side. For 12 by 30 at 10,20 it is 0.5, and y starts
    // at 20 + (30 - 12) / 2 = 29. With no width the scale is 0 and both points fall on the centre.
    const SVGPathData full("M0 0 L24 24");
    EXPECT_EQ(describe(full.path({0, 0, 48, 24})), "M12,0 L36,24");
    EXPECT_EQ(describe(full.path({10, 20, 12, 30})), "M10,29 L22,41");
    EXPECT_EQ(describe(full.path({0, 0, 0, 24})), "M0,12 L0,12");
}

TEST(BrandMarksTest, AmazonMarkIsFourClosedPiecesWithTheHoleWoundBackwards) {
    const auto path = SVGPathData(BrandMarks::amazonPathText()).canvasPath();
    EXPECT_EQ(count(path, PathElement::Kind::move), 4u);
    EXPECT_EQ(count(path, PathElement::Kind::close), 4u);
    std::vector<PathPoint> starts;
    for (const auto& e : path.elements())
        if (e.kind == PathElement::Kind::move)
            starts.push_back(e.point);
    // Stops the test here if the count is off, since the loop below indexes four starts.
    ASSERT_EQ(starts.size(), 4u);
    const PathPoint expected[] = {{0.045, 18.02}, {6.61, 11.802}, {10.363, 11.364}, {19.525, 18.391}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(starts[i].x, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(starts[i].y, expected[i].y, 1e-9) << i;
    }
    const auto areas = subpathAreas(path);
    ASSERT_EQ(areas.size(), 4u);
    // The product is negative only when the two pieces wind in opposite directions and neither
    // area is zero. Under the nonzero rule their windings then cancel where they overlap.
    EXPECT_LT(areas[1] * areas[2], 0) << "the hole stays empty under either fill rule";
    const auto bounds = path.pointBounds();
    EXPECT_GE(bounds.x, 0);
    EXPECT_LE(bounds.x + bounds.width, 24);
    EXPECT_GE(bounds.y, 1);
    EXPECT_LE(bounds.y + bounds.height, 22.3);

    // Fitted into a wide rectangle it keeps its proportions, centred.
    const auto fitted = BrandMarks::amazonPath({0, 0, 96, 48});
    // The scale is min(96 / 24, 48 / 24) = 2, so the mark is 48 wide and sits (96 - 48) / 2 = 24
    // from the left, with no offset in y.
    EXPECT_NEAR(fitted.elements().front().point.x, 24 + 0.045 * 2, 1e-9);
    EXPECT_NEAR(fitted.elements().front().point.y, 18.02 * 2, 1e-9);
}

TEST(BrandMarksTest, GoogleGIsFourColouredClosedPieces) {
    // The rectangle matches the 24 by 24 canvas, so scale 1 and offset 0 leave the coordinates as
    // written and the starts can be compared exactly.
    const auto pieces = BrandMarks::googleGPaths({0, 0, 24, 24});
    ASSERT_EQ(pieces.size(), 4u);
    struct Expected {
        PathPoint start;
        std::size_t curves, lines;
        BrandMarks::MarkColor color;
    };
    // The order of the rows is the order of the returned pieces, as both are read by the same
    // index.
    const Expected expected[] = {
        {{22.56, 12.25}, 3, 5, {0.26, 0.52, 0.96, 1}},
        {{12, 23}, 4, 3, {0.20, 0.66, 0.33, 1}},
        {{5.84, 14.09}, 4, 4, {0.98, 0.74, 0.02, 1}},
        {{12, 5.38}, 4, 2, {0.92, 0.26, 0.21, 1}},
    };
    // Grows into the union of the four pieces' bounds, to show that together they span the
    // expected box.
    Rect all{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& path = pieces[i].path;
        EXPECT_EQ(path.elements().front().point, expected[i].start) << i;
        EXPECT_EQ(count(path, PathElement::Kind::curve), expected[i].curves) << i;
        EXPECT_EQ(count(path, PathElement::Kind::line), expected[i].lines) << i;
        EXPECT_EQ(count(path, PathElement::Kind::close), 1u) << i;
        EXPECT_EQ(pieces[i].color, expected[i].color) << i;
        const auto b = path.pointBounds();
        // The first piece seeds the union; starting from the zero rectangle would pin its left and
        // top edges to 0.
        if (i == 0)
            all = b;
        // The right and bottom edges are taken before x and y move, because they are worked out
        // from the old origin and size.
        const double right = std::max(all.x + all.width, b.x + b.width);
        const double bottom = std::max(all.y + all.height, b.y + b.height);
        all.x = std::min(all.x, b.x);
        all.y = std::min(all.y, b.y);
        all.width = right - all.x;
        all.height = bottom - all.y;
    }
    EXPECT_NEAR(all.x, 1, 1e-9);
    EXPECT_NEAR(all.y, 1, 1e-9);
    EXPECT_NEAR(all.x + all.width, 22.56, 1e-9);
    EXPECT_NEAR(all.y + all.height, 23, 1e-9);
    EXPECT_EQ(describe(pieces[0].path),
              "M22.56,12.25 C22.56,11.47 22.49,10.72 22.36,10 L12,10 L12,14.26 L17.92,14.26 "
              "C17.66,15.63 16.88,16.79 15.71,17.57 L15.71,20.34 L19.28,20.34 C21.36,18.42 22.56,15.6 "
              "22.56,12.25 Z");
}

TEST(BrandMarksTest, RedditMarkIsWhiteOnOrangeOrAllWhiteWhenSelected) {
    using Shape = BrandMarks::RedditPiece::Shape;
    // At size 100 the measures read as percentages: a width of 92 leaves (100 - 92) / 2 = 4 at the
    // left.
    const auto plain = BrandMarks::redditPieces(false, 100);
    ASSERT_EQ(plain.size(), 9u);
    EXPECT_EQ(plain[0].fill, BrandMarks::redditOrange);
    EXPECT_NEAR(plain[0].rect.width, 92, 1e-9);
    EXPECT_NEAR(plain[0].rect.x, 4, 1e-9);
    // The head is a circle across the smaller side of its wider frame.
    EXPECT_EQ(plain[1].shape, Shape::circle);
    EXPECT_NEAR(plain[1].rect.width, 42, 1e-9);
    EXPECT_NEAR(plain[1].rect.height, 42, 1e-9);
    // The head's centre lies 8 below the middle at 50, and half its height of 42 is 21, so its top
    // is at 37.
    EXPECT_NEAR(plain[1].rect.y, 50 + 8 - 21, 1e-9);
    EXPECT_EQ(plain[2].fill, BrandMarks::redditOrange);
    EXPECT_EQ(plain[5].shape, Shape::capsule);
    EXPECT_EQ(plain[5].rotationDegrees, -28);

    const auto selected = BrandMarks::redditPieces(true, 100);
    // One piece fewer than the plain mark, and no orange piece is left.
    EXPECT_EQ(selected.size(), 8u);
    for (const auto& piece : selected)
        EXPECT_EQ(piece.fill, BrandMarks::white);

    // Size 0 must give empty rectangles, not negative ones.
    for (const auto& piece : BrandMarks::redditPieces(false, 0)) {
        EXPECT_EQ(piece.rect.width, 0);
        EXPECT_EQ(piece.rect.height, 0);
    }
}

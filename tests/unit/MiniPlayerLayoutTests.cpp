#include "models/MiniPlayerLayout.h"
#include "models/MiniPlayerProgress.h"
#include "models/MiniPlayerResizeEdge.h"
#include "services/pages/MediaCommandScripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvane;
using namespace orvane::MiniPlayerLayout;
using Edge = MiniPlayerResizeEdge;

namespace {

TEST(MiniPlayerLayoutTest, SizeKeepsSixteenByNineInsideTheArea) {
    struct Case {
        double requested;
        Size available;
        Size expected;
    };
    const Case cases[] = {
        {430, {1200, 800}, {430, 241.875}},     {100, {1200, 800}, {360, 202.5}},
        {900, {1200, 800}, {760, 427.5}},       {430, {300, 200}, {280, 157.5}},
        {430, {1000, 95}, {80 * 16.0 / 9, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        auto size = clampedExpandedSize({c.requested, 1}, c.available);
        EXPECT_NEAR(size.width, c.expected.width, 1e-9);
        EXPECT_NEAR(size.height, c.expected.height, 1e-9);
    }
    // The first showing in a 1200 x 800 area sits in the bottom-leading corner.
    auto size = clampedExpandedSize(initialExpandedSize, {1200, 800});
    auto origin = defaultOrigin(size, {1200, 800});
    EXPECT_DOUBLE_EQ(origin.x, 10);
    EXPECT_DOUBLE_EQ(origin.y, 548.125);
    // Past an edge it stops 10 points short; too small an area sticks to the top left.
    auto dragged = clampedOrigin({-50, 2000}, size, {1200, 800});
    EXPECT_DOUBLE_EQ(dragged.x, 10);
    EXPECT_DOUBLE_EQ(dragged.y, 548.125);
    auto cramped = clampedOrigin({90, 90}, {280, 157.5}, {200, 100});
    EXPECT_DOUBLE_EQ(cramped.x, 10);
    EXPECT_DOUBLE_EQ(cramped.y, 10);
}

TEST(MiniPlayerLayoutTest, ResizingKeepsTheOppositeSideInPlace) {
    const Size available{1200, 800};
    const Point start{300, 300};
    const Size size{430, 241.875};
    struct Case {
        Edge edge;
        double tx, ty;
        double width; // the new width
        bool keepsRight, keepsBottom;
    };
    const Case cases[] = {
        {Edge::top, 0, -9, 446, false, true},
        {Edge::leading, -100, 0, 530, true, false},
        {Edge::bottom, 0, 9, 446, false, false},
        {Edge::trailing, -200, 0, 360, false, false},     // the smallest width
        {Edge::bottomTrailing, 20, 9, 450, false, false}, // the horizontal 20 beats 16
        {Edge::topLeading, -16, -9, 446, true, true},     // a tie: the horizontal one
        {Edge::topTrailing, 5, -18, 462, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(MiniPlayerResizeEdges::rawValue(c.edge));
        auto result = MiniPlayerResizeEdges::resize(c.edge, start, size, c.tx, c.ty, available);
        EXPECT_NEAR(result.size.width, c.width, 1e-9);
        EXPECT_NEAR(result.size.height, c.width * 9 / 16, 1e-9);
        if (c.keepsRight)
            EXPECT_NEAR(result.origin.x + result.size.width, start.x + size.width, 1e-9);
        else
            EXPECT_DOUBLE_EQ(result.origin.x, start.x);
        if (c.keepsBottom)
            EXPECT_NEAR(result.origin.y + result.size.height, start.y + size.height, 1e-9);
        else
            EXPECT_DOUBLE_EQ(result.origin.y, start.y);
    }
}

TEST(MiniPlayerLayoutTest, EdgesHaveTheirNamesHandlesAndCursors) {
    const Size player{400, 225};
    struct Case {
        Edge edge;
        const char* raw;
        Rect handle;
        const char* cursor;
    };
    const Case cases[] = {
        {Edge::top, "top", {0, 0, 400, 10}, "ns-resize"},
        {Edge::bottom, "bottom", {0, 215, 400, 10}, "ns-resize"},
        {Edge::leading, "leading", {0, 0, 10, 225}, "ew-resize"},
        {Edge::trailing, "trailing", {390, 0, 10, 225}, "ew-resize"},
        {Edge::topLeading, "topLeading", {0, 0, 18, 18}, "nwse-resize"},
        {Edge::topTrailing, "topTrailing", {382, 0, 18, 18}, "nesw-resize"},
        {Edge::bottomLeading, "bottomLeading", {0, 207, 18, 18}, "nesw-resize"},
        {Edge::bottomTrailing, "bottomTrailing", {382, 207, 18, 18}, "nwse-resize"},
    };
    ASSERT_EQ(std::size(cases), MiniPlayerResizeEdges::allCases.size());
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(MiniPlayerResizeEdges::allCases[index], c.edge);
        EXPECT_EQ(MiniPlayerResizeEdges::rawValue(c.edge), c.raw);
        EXPECT_EQ(MiniPlayerResizeEdges::fromRawValue(c.raw), c.edge);
        EXPECT_EQ(MiniPlayerResizeEdges::isCorner(c.edge), index >= 4);
        EXPECT_EQ(MiniPlayerResizeEdges::handleFrame(c.edge, player), c.handle);
        EXPECT_STREQ(MiniPlayerResizeEdges::cursorName(c.edge), c.cursor);
    }
    for (const char* text : {"Top", "topleading", "", "left"})
        EXPECT_EQ(MiniPlayerResizeEdges::fromRawValue(text), std::nullopt) << text;
}

TEST(MiniPlayerLayoutTest, MorphsGrowFromAUsablePageFrameElseFadeInPlace) {
    const Size available{1200, 800};
    const Rect resting{10, 548.125, 430, 241.875};
    const Rect shrunk{10 + 34.4, 548.125 + 19.35, 361.2, 203.175};
    struct Case {
        const char* name;
        std::optional<Rect> page;
        bool isFallback;
    };
    const Case cases[] = {
        {"a page video", Rect{100, 80, 640, 360}, false},
        {"no frame", std::nullopt, true},
        {"a full-screen video", Rect{0, 0, 1200, 700}, true},
        {"mostly above the area", Rect{100, -300, 640, 360}, true},
        {"an empty frame", Rect{100, 80, 0, 360}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = morphTarget(c.page, resting, available);
        EXPECT_EQ(target.isFallback, c.isFallback);
        const Rect expected = c.isFallback ? shrunk : *c.page;
        EXPECT_NEAR(target.frame.x, expected.x, 1e-9);
        EXPECT_NEAR(target.frame.y, expected.y, 1e-9);
        EXPECT_NEAR(target.frame.width, expected.width, 1e-9);
        EXPECT_NEAR(target.frame.height, expected.height, 1e-9);
    }
}

TEST(MiniPlayerLayoutTest, ProgressFillsAndSeeksOnlyWithAUsableDuration) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double current;
        std::optional<double> scrubbed;
        double duration;
        double progress;
    };
    const Case cases[] = {
        {30, {}, 60, 0.5}, {30, 45.0, 60, 0.75}, {90, {}, 60, 1},  {-4, {}, 60, 0},  {30, {}, 0, 0},
        {30, {}, -5, 0},   {30, {}, nan, 0},     {30, {}, inf, 0}, {nan, {}, 60, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MiniPlayerProgress::progress(c.current, c.scrubbed, c.duration), c.progress)
            << c.current << " of " << c.duration;
    EXPECT_EQ(MiniPlayerProgress::seekTime(0, 200, 60), 0.0);
    EXPECT_EQ(MiniPlayerProgress::seekTime(200, 200, 60), 60.0);
    EXPECT_EQ(MiniPlayerProgress::seekTime(-30, 200, 60), 0.0);
    EXPECT_EQ(MiniPlayerProgress::seekTime(250, 200, 60), 60.0);
    EXPECT_EQ(MiniPlayerProgress::seekTime(50, 200, 60), 15.0);
    EXPECT_EQ(MiniPlayerProgress::seekTime(50, 0, 60), std::nullopt);
    EXPECT_EQ(MiniPlayerProgress::seekTime(50, 200, inf), std::nullopt);
    EXPECT_EQ(MiniPlayerProgress::seekTime(50, 200, 0), std::nullopt);
}

TEST(MiniPlayerLayoutTest, SpringsSettleOnTheirTarget) {
    for (MiniPlayerSpring spring :
         {MiniPlayerSpring{0.42, 0.85}, MiniPlayerSpring{0.4, 0.86}, MiniPlayerSpring{0.3, 1}}) {
        EXPECT_EQ(spring.value(0), 0);
        EXPECT_NEAR(spring.value(spring.settlingSeconds()), 1, 1e-3);
        EXPECT_LT(spring.settlingSeconds(), 1);
    }
}

TEST(MiniPlayerLayoutTest, SeekScriptsSpliceTheShortestNumberText) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{15, "15.0"},   {-15, "-15.0"},  {0.1, "0.1"},
                          {12.5, "12.5"}, {1e21, "1e+21"}, {0, "0.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(MediaCommandScripts::numberLiteral(c.value), c.text);
    EXPECT_NE(MediaCommandScripts::seekByScript(-15).find("media.currentTime + (-15.0)"), std::string::npos);
    EXPECT_NE(MediaCommandScripts::seekToScript(42).find("const target = 42.0;"), std::string::npos);
    // Below 0 and not-a-number seek to the start.
    for (double time : {-3.0, std::nan("")})
        EXPECT_NE(MediaCommandScripts::seekToScript(time).find("const target = 0.0;"), std::string::npos);
}

} // namespace

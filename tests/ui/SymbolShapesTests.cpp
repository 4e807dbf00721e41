// The bundled icons' drawings kept in the cache folder: a kept drawing is
// read instead of the SVG, a kept file that cannot be read is drawn again and
// replaced, a start without kept drawings loads the SVG renderer ahead on a
// worker, and an image on screen keeps what it drew in the user's cache and
// is drawn in its text colour.

#include "platform/BundledResources.h"
#include "support/TestEnvironment.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/SymbolShapes.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gsk/gsk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

using namespace orvane;
using namespace orvane::views;
using namespace orvane::testing;
namespace fs = std::filesystem;

namespace {

// Gives the SVG text that symbolShapeFile needs to name a kept drawing. Both value() calls throw
// when there is nothing to return, so a misspelt symbol fails the test at once.
std::string svgOf(const std::string& symbol) {
    return bundledResourceText(SymbolImage::resourcePath(symbol).value()).value();
}

// A PNG of a square that every pixel of covers fully.
void writeFullSquare(const fs::path& file, int pixels) {
    // Four bytes per pixel with alpha last, so the loop starts at 3 and steps by 4: black pixels,
    // all opaque.
    std::vector<guint8> rgba(std::size_t(pixels * pixels) * 4, 0);
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    // The last argument is the length of a row in bytes, 64 for 16 pixels. The texture holds its
    // own reference to the bytes, so both are released below.
    GdkTexture* texture =
        gdk_memory_texture_new(pixels, pixels, GDK_MEMORY_R8G8B8A8, bytes, std::size_t(pixels) * 4);
    ASSERT_TRUE(gdk_texture_save_to_png(texture, file.c_str()));
    g_object_unref(texture);
    g_bytes_unref(bytes);
}

// Needs a shape with at least one pixel, since both iterators are dereferenced. A fully covered
// square fails this as surely as a blank one, because some pixel has to be exactly 0.
bool partlyCovered(const SymbolShape& shape) {
    const auto [low, high] = std::minmax_element(shape.coverage.begin(), shape.coverage.end());
    return *low == 0 && *high > 200;
}

// Worked out before main runs, so resourcePath is called here with no TestEnvironment in place.
// This is the resource path drawSymbolShape takes, while svgOf takes the bare symbol name.
const std::string xmark = SymbolImage::resourcePath("xmark").value();

TEST(SymbolShapesTest, ADrawingIsKeptAndReadBackInsteadOfTheSvg) {
    TestEnvironment env;
    const fs::path folder = env.root() / "symbols";
    const auto drawn = drawSymbolShape(xmark, 16, folder);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->width, 16);
    // Coverage holds one value per pixel, 256 for this size.
    EXPECT_EQ(drawn->coverage.size(), 16u * 16u);
    EXPECT_TRUE(partlyCovered(*drawn)) << "an x's lines cover some pixels and leave others";

    const fs::path kept = symbolShapeFile(svgOf("xmark"), 16, folder);
    ASSERT_TRUE(fs::exists(kept));
    const auto read = drawSymbolShape(xmark, 16, folder);
    ASSERT_TRUE(read);
    // Equal coverage alone does not show where it came from, as drawing the SVG twice would match
    // too. The swapped file below settles that.
    EXPECT_EQ(read->coverage, drawn->coverage) << "the kept drawing reads back as drawn";

    // The SVG leaves some pixels at 0, as checked above, so a drawing that is 255 throughout can
    // only have come from this file.
    writeFullSquare(kept, 16);
    const auto fromFile = drawSymbolShape(xmark, 16, folder);
    ASSERT_TRUE(fromFile);
    EXPECT_TRUE(std::all_of(fromFile->coverage.begin(), fromFile->coverage.end(), [](auto c) {
        return c == 255;
    })) << "a kept drawing is used, not the SVG drawn again";

    EXPECT_NE(symbolShapeFile(svgOf("xmark"), 16, folder), symbolShapeFile(svgOf("xmark"), 32, folder));
    EXPECT_NE(symbolShapeFile(svgOf("xmark"), 16, folder), symbolShapeFile(svgOf("folder"), 16, folder))
        << "another icon, or this one changed, has a file of its own";
}

TEST(SymbolShapesTest, AKeptFileThatCannotBeReadIsDrawnAgainAndReplaced) {
    TestEnvironment env;
    const fs::path folder = env.root() / "symbols";
    const auto drawn = drawSymbolShape(xmark, 16, folder);
    ASSERT_TRUE(drawn);
    const fs::path kept = symbolShapeFile(svgOf("xmark"), 16, folder);
    // The last case is a valid PNG of 8 by 8 pixels, so decoding without an error is not enough:
    // the size has to match the 16 asked for as well.
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"empty", [&] { writeFile(kept, ""); }},
        {"not a PNG", [&] { writeFile(kept, "\x89PNG\r\n\x1a\nnot really"); }},
        {"another size", [&] { writeFullSquare(kept, 8); }},
    };
    for (const auto& spoiled : cases) {
        SCOPED_TRACE(spoiled.name);
        spoiled.spoil();
        const auto again = drawSymbolShape(xmark, 16, folder);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->coverage, drawn->coverage);
        const auto reread = drawSymbolShape(xmark, 16, folder);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->coverage, drawn->coverage) << "the spoiled file was replaced";
    }
}

TEST(SymbolShapesTest, AnUnwritableCacheFolderStillDrawsTheIcon) {
    TestEnvironment env;
    const fs::path blocked = env.root() / "blocked";
    // A regular file as the parent makes creating the folder fail even for root, whom permission
    // bits would not stop.
    writeFile(blocked, "a file where the folder would be");
    const auto drawn = drawSymbolShape(xmark, 16, blocked / "symbols");
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(partlyCovered(*drawn));
}

// Whether this process has loaded gdk-pixbuf's SVG loader.
bool svgRendererLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("pixbufloader-svg") != std::string::npos)
            return true;
    return false;
}

TEST(SymbolShapesTest, OnlyAStartWithoutKeptDrawingsLoadsTheSvgRendererAhead) {
    TestEnvironment env;
    // With the loader already mapped, the check that nothing gets loaded would fail whatever
    // prepareSymbolDrawing did.
    if (svgRendererLoaded())
        GTEST_SKIP() << "an earlier test in this process drew SVG";
    const fs::path kept = env.root() / "kept";
    // The folder is left empty: its being there is enough to count as having kept drawings.
    fs::create_directories(kept);
    prepareSymbolDrawing(kept);
    // Loading would happen on a worker, so its absence can only be judged after waiting a while.
    // The 10 seconds further down are just an upper limit.
    EXPECT_FALSE(runMainLoopUntil(svgRendererLoaded, 0.5))
        << "a start that finds its drawings loads no renderer";
    const fs::path missing = env.root() / "missing";
    prepareSymbolDrawing(missing);
    EXPECT_TRUE(runMainLoopUntil(svgRendererLoaded, 10));
    EXPECT_FALSE(fs::exists(missing)) << "loading the renderer keeps nothing";
    const auto drawn = drawSymbolShape(xmark, 16, missing);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(partlyCovered(*drawn));
}

TEST(SymbolShapesTest, AnImageOnScreenKeepsItsDrawingInTheUsersCache) {
    TestEnvironment env;
    // A size no other image draws at, so this process has not drawn it yet.
    auto* image = Gtk::make_managed<SymbolImage>("sparkles", 23);
    Gtk::Window window;
    window.set_child(*image);
    window.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return image->get_mapped(); }, 5));
    // The drawing is kept at the size in device pixels, so at a scale of 2 the file is the one for
    // 46, not 23.
    const int scale = std::max(1, image->get_scale_factor());
    EXPECT_TRUE(fs::exists(
        symbolShapeFile(svgOf("sparkles"), 23 * scale, env.root() / "cache" / "Orvane" / "icons")));
    window.destroy();
}

// The colour of the most covered pixel of the widget as it draws now.
std::array<int, 3> drawnColour(Gtk::Widget& widget) {
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    const int w = widget.get_width(), h = widget.get_height();
    gdk_paintable_snapshot(paintable, snapshot, w, h);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    // Stays at -1 when the widget draws nothing or only transparent pixels, which matches no real
    // colour.
    std::array<int, 3> colour{-1, -1, -1};
    if (node) {
        GskRenderer* renderer = gsk_cairo_renderer_new();
        // No surface is needed, because the node is rendered to a texture and not to a window.
        gsk_renderer_realize(renderer, nullptr, nullptr);
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, nullptr);
        const int tw = gdk_texture_get_width(texture), th = gdk_texture_get_height(texture);
        std::vector<guint8> pixels(std::size_t(tw * th) * 4);
        gdk_texture_download(texture, pixels.data(), std::size_t(tw) * 4);
        // Starting from 0 with a strict comparison skips transparent pixels, so the divisions by
        // best never divide by zero.
        int best = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i + 3] > best) {
                best = pixels[i + 3]; // cairo's order: blue, green, red, alpha
                // The channels come multiplied by alpha, so they are divided back: red 128 at
                // alpha 128 gives 255. Without this a half-covered edge of a red icon would read
                // as dark red.
                colour = {pixels[i + 2] * 255 / best, pixels[i + 1] * 255 / best, pixels[i] * 255 / best};
            }
        g_object_unref(texture);
        // A realized renderer has to be unrealized before its last reference goes.
        gsk_renderer_unrealize(renderer);
        g_object_unref(renderer);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return colour;
}

TEST(SymbolShapesTest, AnImageIsDrawnInItsTextColourAsThatChanges) {
    TestEnvironment env;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".shape-red { color: rgb(255, 0, 0); } .shape-blue { color: rgb(0, 0, 255); }");
    // The provider applies to the whole display, not just this window, so it is removed at the end
    // to keep it from styling later tests.
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    auto* image = Gtk::make_managed<SymbolImage>("xmark", 24);
    image->add_css_class("shape-red");
    Gtk::Window window;
    window.set_child(*image);
    window.present();
    // Being mapped is not enough: drawnColour snapshots at the widget's width and height, so it
    // needs a size.
    ASSERT_TRUE(runMainLoopUntil([&] { return image->get_mapped() && image->get_width() > 0; }, 5));
    EXPECT_EQ(drawnColour(*image), (std::array<int, 3>{255, 0, 0}));
    image->remove_css_class("shape-red");
    image->add_css_class("shape-blue");
    // The new class takes effect as the main loop runs, so the icon is rendered again on each
    // check until it turns blue.
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return drawnColour(*image) == std::array<int, 3>{0, 0, 255};
        },
        5))
        << "the icon kept its old colour";
    window.destroy();
    Gtk::StyleContext::remove_provider_for_display(Gdk::Display::get_default(), css);
}

// The icon picker offers "Star" and "Filled Star": the filled one covers
// its inside too, or the two cells could not be told apart.
TEST(SymbolShapesTest, TheFilledStarIsFilled) {
    TestEnvironment env;
    const fs::path folder = env.root() / "symbols";
    // Adds up the coverage of all pixels as a measure of how much is drawn. A failed drawing
    // counts as 0, which the checks below turn into a failure.
    auto inked = [&](const char* symbol) {
        const auto drawn = drawSymbolShape(SymbolImage::resourcePath(symbol).value(), 24, folder);
        long sum = 0;
        if (drawn)
            for (auto c : drawn->coverage)
                sum += c;
        return sum;
    };
    const long outline = inked("star"), filled = inked("star.fill");
    ASSERT_GT(outline, 0);
    // The filled star must cover over one and a half times as much: an outline sum of 20000 needs
    // more than 30000. A small difference in edge pixels does not pass.
    EXPECT_GT(filled, outline * 3 / 2) << "the filled star draws " << filled << " against " << outline;
}

} // namespace

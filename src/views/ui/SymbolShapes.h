#pragma once

#include "platform/GObjectRef.h"

#include <gdk/gdk.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::views {

// A bundled line icon drawn at one size: how much of each pixel its lines
// cover, row by row.
struct SymbolShape {
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage;
};

// The shape's lines in that colour, keeping their coverage times the colour's
// own opacity; the pixels are not premultiplied.
GObjectRef<GdkTexture> shapeTexture(const SymbolShape& shape, const GdkRGBA& color);

// The icon at `resourcePath` drawn `pixels` square. Each drawing is kept in
// `cacheFolder` as a PNG and read from there next time: drawing SVG loads
// a renderer of several megabytes, which a start whose icons are all kept
// never loads. A kept file that cannot be read is drawn again and replaced.
std::optional<SymbolShape> drawSymbolShape(const std::string& resourcePath, int pixels,
                                           const std::filesystem::path& cacheFolder);

// Where the program keeps its drawings: below the user's cache folder.
std::filesystem::path symbolShapeCacheFolder();

// Where no drawing has been kept in `cacheFolder` yet (a first start), loads
// the SVG renderer on a worker thread, so that the window's first drawings
// do not wait for it on the main thread. A start that finds the folder loads
// nothing.
void prepareSymbolDrawing(const std::filesystem::path& cacheFolder);

// The file that keeps the drawing of that SVG source at that size; a changed
// icon gets a file of its own.
std::filesystem::path symbolShapeFile(const std::string& svg, int pixels,
                                      const std::filesystem::path& cacheFolder);

} // namespace orvane::views

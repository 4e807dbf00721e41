/*
 * Turns a bundled SVG icon into a coverage mask and paints that mask in a colour. drawSymbolShape
 * loads the SVG text, names its cache file, then tries readShape before falling back to
 * renderShape and keepShape. Alpha alone carries the shape through the PNG, so one kept file
 * serves every colour at that size, and shapeTexture applies the colour later.
 * prepareSymbolDrawing runs the same renderShape on a worker thread to load the renderer early.
 */
#include "views/ui/SymbolShapes.h"

#include "platform/BundledResources.h"
#include "platform/DetachedTask.h"
#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstddef>

namespace orvane::views {

namespace {

using Bytes = GLibPtr<GBytes, g_bytes_unref>;

// Bumped when the way shapes are drawn changes, so old files are not read.
constexpr const char* shapeFormat = "1";

std::optional<SymbolShape> readShape(const std::filesystem::path& file, int pixels) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr))
        return std::nullopt;
    Bytes bytes(g_bytes_new_take(contents, length));
    auto texture = adoptGObject(gdk_texture_new_from_bytes(bytes.get(), nullptr));
    // A damaged file gives no texture, and one of another size would not match the buffer below;
    // both count as not kept, so the caller draws again.
    if (!texture || gdk_texture_get_width(texture.get()) != pixels ||
        gdk_texture_get_height(texture.get()) != pixels)
        return std::nullopt;
    // Downloaded as premultiplied ARGB in native words: the top byte is the coverage.
    std::vector<guint32> argb(std::size_t(pixels) * std::size_t(pixels));
    gdk_texture_download(texture.get(), reinterpret_cast<guchar*>(argb.data()), std::size_t(pixels) * 4);
    SymbolShape shape{pixels, pixels, {}};
    shape.coverage.reserve(argb.size());
    for (const guint32 word : argb)
        shape.coverage.push_back(std::uint8_t(word >> 24));
    return shape;
}

std::optional<SymbolShape> renderShape(std::string svg, const std::string& path, int pixels) {
    // Only alpha is read from the result, so any opaque colour would do here. The search resumes
    // where it just replaced, and ends because the new text holds no match; 12 is the length of
    // "currentColor".
    for (std::size_t at = svg.find("currentColor"); at != std::string::npos;
         at = svg.find("currentColor", at))
        svg.replace(at, 12, "#000000");
    // The stream gets its own copy of the text and frees it with g_free, so it does not depend on
    // the string's buffer.
    auto stream = adoptGObject(
        g_memory_input_stream_new_from_data(g_memdup2(svg.data(), svg.size()), gssize(svg.size()), g_free));
    GLibError error;
    auto pixbuf = adoptGObject(
        gdk_pixbuf_new_from_stream_at_scale(stream.get(), pixels, pixels, TRUE, nullptr, error.out()));
    if (!pixbuf) {
        error.log(Log::Level::error, "Icons", "draw the symbol " + path);
        return std::nullopt;
    }
    // The loop below steps four bytes a pixel and reads the fourth as alpha, so a pixbuf in
    // another layout is converted first.
    if (!gdk_pixbuf_get_has_alpha(pixbuf.get()) || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4 ||
        gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8)
        pixbuf = adoptGObject(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
    SymbolShape shape{gdk_pixbuf_get_width(pixbuf.get()), gdk_pixbuf_get_height(pixbuf.get()), {}};
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guint8* pixels8 = gdk_pixbuf_read_pixels(pixbuf.get());
    shape.coverage.reserve(std::size_t(shape.width) * std::size_t(shape.height));
    for (int y = 0; y < shape.height; ++y) {
        // Rows can be padded, so each one is found by the rowstride and not by width times four.
        const guint8* pixel = pixels8 + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < shape.width; ++x, pixel += 4)
            shape.coverage.push_back(pixel[3]);
    }
    return shape;
}

void keepShape(const SymbolShape& shape, const std::filesystem::path& file) {
    // In opaque black each coverage byte becomes the alpha byte unchanged, which is what readShape
    // takes back.
    auto texture = shapeTexture(shape, GdkRGBA{0, 0, 0, 1});
    Bytes png(gdk_texture_save_to_png_bytes(texture.get()));
    gsize size = 0;
    const auto* data = static_cast<const gchar*>(g_bytes_get_data(png.get(), &size));
    std::string reason;
    GLibError error;
    // Renamed into place whole; a file cut short by a crash is drawn again.
    const bool kept = Paths::ensureDirectory(file.parent_path(), &reason) &&
                      g_file_set_contents_full(file.c_str(), data, gssize(size),
                                               GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                     G_FILE_SET_CONTENTS_ONLY_EXISTING),
                                               0644, error.out());
    // Said once: an unwritable cache folder would say it for every icon.
    static bool told = false;
    if (!kept && !told) {
        told = true;
        // A folder failure can fill the reason and skips the write; with no reason given, the
        // message is the write's own error.
        Log::write(Log::Level::warning, "Icons",
                   "Could not keep drawn icons in " + file.parent_path().string() + ": " +
                       (reason.empty() ? error.message() : reason));
    }
}

} // namespace

GObjectRef<GdkTexture> shapeTexture(const SymbolShape& shape, const GdkRGBA& color) {
    const auto channel = [](double value) {
        return static_cast<guint8>(std::clamp(value, 0.0, 1.0) * 255 + 0.5);
    };
    const guint8 red = channel(color.red), green = channel(color.green), blue = channel(color.blue);
    const double opacity = std::clamp(static_cast<double>(color.alpha), 0.0, 1.0);
    std::vector<guint8> rgba(shape.coverage.size() * 4);
    for (std::size_t i = 0; i < shape.coverage.size(); ++i) {
        rgba[i * 4] = red;
        rgba[i * 4 + 1] = green;
        rgba[i * 4 + 2] = blue;
        // Adding 0.5 before the cut rounds to the nearest: coverage 255 at opacity 0.5 gives
        // 127.5, stored as 128.
        rgba[i * 4 + 3] = static_cast<guint8>(shape.coverage[i] * opacity + 0.5);
    }
    // The bytes are copied here, so the texture does not need the vector once this returns.
    Bytes pixels(g_bytes_new(rgba.data(), rgba.size()));
    return adoptGObject(gdk_memory_texture_new(shape.width, shape.height, GDK_MEMORY_R8G8B8A8, pixels.get(),
                                               std::size_t(shape.width) * 4));
}

std::filesystem::path symbolShapeCacheFolder() {
    return Paths::cacheDirectory() / "icons";
}

std::filesystem::path symbolShapeFile(const std::string& svg, int pixels,
                                      const std::filesystem::path& cacheFolder) {
    GLibString digest(g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                                  reinterpret_cast<const guchar*>(svg.data()), svg.size()));
    // Source, size and drawing format each change the name: at 16 pixels it is 32 digest digits
    // followed by "-16-1.png".
    return cacheFolder / (std::string(digest.get()).substr(0, 32) + "-" + std::to_string(pixels) + "-" +
                          shapeFormat + ".png");
}

void prepareSymbolDrawing(const std::filesystem::path& cacheFolder) {
    std::error_code error;
    // A check that fails counts as found, so a folder that cannot be examined starts no task.
    if (std::filesystem::exists(cacheFolder, error) || error)
        return;
    DetachedTask::run(TaskPriority::userInitiated, [] {
        // The loader stays once loaded; what it draws here is thrown away.
        renderShape("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>", "(renderer)", 1);
    });
}

std::optional<SymbolShape> drawSymbolShape(const std::string& resourcePath, int pixels,
                                           const std::filesystem::path& cacheFolder) {
    if (pixels <= 0)
        return std::nullopt;
    std::string failure;
    auto svg = bundledResourceText(resourcePath, &failure);
    if (!svg) {
        Log::write(Log::Level::error, "Icons", "Could not load the symbol " + resourcePath + ": " + failure);
        return std::nullopt;
    }
    // Named before the text is moved into renderShape, which rewrites its colours; the digest is
    // of the bundled source.
    const auto file = symbolShapeFile(*svg, pixels, cacheFolder);
    if (auto kept = readShape(file, pixels))
        return kept;
    auto drawn = renderShape(std::move(*svg), resourcePath, pixels);
    // Keeping the file is optional: the drawing is returned even when the write fails, and a
    // failed drawing leaves no file.
    if (drawn)
        keepShape(*drawn, file);
    return drawn;
}

} // namespace orvane::views

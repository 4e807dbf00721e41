#include "views/ui/SymbolImage.h"

#include "models/SymbolIcons.h"
#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "views/InterfaceStyle.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdkmm/texture.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>

namespace orvane::views {

namespace {

// Sidebars of many tabs show the same few icons in the same few colours:
// each icon is parsed and drawn once a size, on the main thread, as a shape
// whose colour is then set per colour asked for; both are shared after that.
GdkPixbuf* drawnShape(const std::string& path, int pixels) {
    static std::map<std::string, GObjectRef<GdkPixbuf>> drawn;
    const std::string key = path + '|' + std::to_string(pixels);
    if (auto found = drawn.find(key); found != drawn.end())
        return found->second.get();
    GLibError error;
    GLibPtr<GBytes, g_bytes_unref> bytes(
        g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, error.out()));
    if (!bytes) {
        error.log(Log::Level::error, "Icons", "load the symbol " + path);
        return nullptr;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    std::string svg(data, size);
    for (std::size_t at = svg.find("currentColor"); at != std::string::npos;
         at = svg.find("currentColor", at))
        svg.replace(at, 12, "#000000");
    auto stream = adoptGObject(
        g_memory_input_stream_new_from_data(g_memdup2(svg.data(), svg.size()), svg.size(), g_free));
    auto pixbuf = adoptGObject(
        gdk_pixbuf_new_from_stream_at_scale(stream.get(), pixels, pixels, TRUE, nullptr, error.out()));
    if (!pixbuf) {
        error.log(Log::Level::error, "Icons", "draw the symbol " + path);
        return nullptr;
    }
    if (!gdk_pixbuf_get_has_alpha(pixbuf.get()) || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4 ||
        gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8)
        pixbuf = adoptGObject(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
    return drawn.emplace(key, std::move(pixbuf)).first->second.get();
}

// The icon's lines take the colour and keep their coverage, times the
// colour's own opacity; the pixels are not premultiplied.
GdkTexture* drawnTexture(const std::string& path, const GdkRGBA& rgba, const std::string& color, int pixels) {
    static std::map<std::string, GObjectRef<GdkTexture>> drawn;
    const std::string key = path + '|' + color + '|' + std::to_string(pixels);
    if (auto found = drawn.find(key); found != drawn.end())
        return found->second.get();
    GdkPixbuf* shape = drawnShape(path, pixels);
    if (!shape)
        return nullptr;
    auto tinted = adoptGObject(gdk_pixbuf_copy(shape));
    const auto channel = [](double value) {
        return static_cast<guint8>(std::clamp(value, 0.0, 1.0) * 255 + 0.5);
    };
    const guint8 red = channel(rgba.red), green = channel(rgba.green), blue = channel(rgba.blue);
    const double opacity = std::clamp(static_cast<double>(rgba.alpha), 0.0, 1.0);
    const int width = gdk_pixbuf_get_width(tinted.get()), height = gdk_pixbuf_get_height(tinted.get());
    const int stride = gdk_pixbuf_get_rowstride(tinted.get());
    guint8* pixelsData = gdk_pixbuf_get_pixels(tinted.get());
    for (int y = 0; y < height; ++y) {
        guint8* pixel = pixelsData + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, pixel += 4) {
            pixel[0] = red;
            pixel[1] = green;
            pixel[2] = blue;
            pixel[3] = static_cast<guint8>(pixel[3] * opacity + 0.5);
        }
    }
    auto texture = adoptGObject(gdk_texture_new_for_pixbuf(tinted.get()));
    return drawn.emplace(key, std::move(texture)).first->second.get();
}

} // namespace

std::optional<std::string> SymbolImage::resourcePath(const std::string& symbolName) {
    auto icon = SymbolIcons::iconName(symbolName);
    if (!icon)
        return std::nullopt;
    return "/app/orvane/Orvane/icons/" + *icon + ".svg";
}

SymbolImage::SymbolImage(std::string symbolName, int pixelSize)
    : symbolName_(std::move(symbolName)), pixelSize_(pixelSize) {
    set_pixel_size(pixelSize_);
    set_size_request(pixelSize_, pixelSize_);
    signal_realize().connect([this] { render(); });
    signal_state_flags_changed().connect([this](Gtk::StateFlags) { render(); });
    // The colour comes from the window's scheme, which may change under the image.
    schemeApplied_ = InterfaceStyle::signalSchemeApplied().connect([this] { render(); });
    render();
}

void SymbolImage::setSymbol(const std::string& symbolName) {
    if (symbolName == symbolName_)
        return;
    symbolName_ = symbolName;
    renderedColor_.clear();
    render();
}

void SymbolImage::render() {
    auto path = resourcePath(symbolName_);
    if (!path) {
        clear();
        return;
    }
    GdkRGBA rgba{0, 0, 0, 1};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(gobj())), &rgba);
    G_GNUC_END_IGNORE_DEPRECATIONS
    char color[32];
    std::snprintf(color, sizeof color, "#%02x%02x%02x/%.3f", int(rgba.red * 255 + 0.5),
                  int(rgba.green * 255 + 0.5), int(rgba.blue * 255 + 0.5), rgba.alpha);
    if (renderedColor_ == color)
        return;

    const int scale = std::max(1, get_scale_factor());
    GdkTexture* texture = drawnTexture(*path, rgba, color, pixelSize_ * scale);
    if (!texture)
        return;
    gtk_image_set_from_paintable(gobj(), GDK_PAINTABLE(texture));
    set_pixel_size(pixelSize_);
    renderedColor_ = color;
}

} // namespace orvane::views

#include "views/ui/SymbolImage.h"

#include "models/SymbolIcons.h"
#include "platform/GObjectRef.h"
#include "views/InterfaceStyle.h"
#include "views/ui/SymbolShapes.h"

#include <gdkmm/texture.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <vector>

namespace orvane::views {

namespace {

// Sidebars of many tabs show the same few icons in the same few colours:
// each icon is drawn once a size, on the main thread, as a shape whose colour
// is then set per colour asked for; both are shared after that.
const SymbolShape* drawnShape(const std::string& path, int pixels) {
    static std::map<std::string, std::optional<SymbolShape>> drawn;
    const std::string key = path + '|' + std::to_string(pixels);
    auto found = drawn.find(key);
    if (found == drawn.end())
        found = drawn.emplace(key, drawSymbolShape(path, pixels, symbolShapeCacheFolder())).first;
    return found->second ? &*found->second : nullptr;
}

// The icon's lines take the colour and keep their coverage, times the
// colour's own opacity; the pixels are not premultiplied.
GdkTexture* drawnTexture(const std::string& path, const GdkRGBA& rgba, const std::string& color, int pixels) {
    static std::map<std::string, GObjectRef<GdkTexture>> drawn;
    const std::string key = path + '|' + color + '|' + std::to_string(pixels);
    if (auto found = drawn.find(key); found != drawn.end())
        return found->second.get();
    const SymbolShape* shape = drawnShape(path, pixels);
    if (!shape)
        return nullptr;
    const auto channel = [](double value) {
        return static_cast<guint8>(std::clamp(value, 0.0, 1.0) * 255 + 0.5);
    };
    const guint8 red = channel(rgba.red), green = channel(rgba.green), blue = channel(rgba.blue);
    const double opacity = std::clamp(static_cast<double>(rgba.alpha), 0.0, 1.0);
    std::vector<guint8> tinted(shape->coverage.size() * 4);
    for (std::size_t i = 0; i < shape->coverage.size(); ++i) {
        tinted[i * 4] = red;
        tinted[i * 4 + 1] = green;
        tinted[i * 4 + 2] = blue;
        tinted[i * 4 + 3] = static_cast<guint8>(shape->coverage[i] * opacity + 0.5);
    }
    GLibPtr<GBytes, g_bytes_unref> bytes(g_bytes_new(tinted.data(), tinted.size()));
    auto texture = adoptGObject(gdk_memory_texture_new(shape->width, shape->height, GDK_MEMORY_R8G8B8A8,
                                                       bytes.get(), std::size_t(shape->width) * 4));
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

#include "views/ui/SymbolImage.h"

#include "models/SymbolIcons.h"
#include "platform/GObjectRef.h"
#include "views/ui/SymbolShapes.h"

#include <gtk/gtk.h>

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
GdkTexture* tintedTexture(const SymbolShape& shape, const GdkRGBA& rgba) {
    static std::map<std::pair<const SymbolShape*, std::string>, GObjectRef<GdkTexture>> drawn;
    char color[32];
    std::snprintf(color, sizeof color, "#%02x%02x%02x/%.3f", int(rgba.red * 255 + 0.5),
                  int(rgba.green * 255 + 0.5), int(rgba.blue * 255 + 0.5), rgba.alpha);
    const auto key = std::make_pair(&shape, std::string(color));
    if (auto found = drawn.find(key); found != drawn.end())
        return found->second.get();
    const auto channel = [](double value) {
        return static_cast<guint8>(std::clamp(value, 0.0, 1.0) * 255 + 0.5);
    };
    const guint8 red = channel(rgba.red), green = channel(rgba.green), blue = channel(rgba.blue);
    const double opacity = std::clamp(static_cast<double>(rgba.alpha), 0.0, 1.0);
    std::vector<guint8> tinted(shape.coverage.size() * 4);
    for (std::size_t i = 0; i < shape.coverage.size(); ++i) {
        tinted[i * 4] = red;
        tinted[i * 4 + 1] = green;
        tinted[i * 4 + 2] = blue;
        tinted[i * 4 + 3] = static_cast<guint8>(shape.coverage[i] * opacity + 0.5);
    }
    GLibPtr<GBytes, g_bytes_unref> bytes(g_bytes_new(tinted.data(), tinted.size()));
    auto texture = adoptGObject(gdk_memory_texture_new(shape.width, shape.height, GDK_MEMORY_R8G8B8A8,
                                                       bytes.get(), std::size_t(shape.width) * 4));
    return drawn.emplace(key, std::move(texture)).first->second.get();
}

// One icon shape at one size, which GTK asks to draw in the image's colour.
struct SymbolPaintable {
    GObject parent;
    const SymbolShape* shape;
    int size;
};
struct SymbolPaintableClass {
    GObjectClass parent;
};

GType symbolPaintableType();

SymbolPaintable* asSymbolPaintable(gpointer instance) {
    return G_TYPE_CHECK_INSTANCE_CAST(instance, symbolPaintableType(), SymbolPaintable);
}

void snapshotSymbolic(GtkSymbolicPaintable* paintable, GdkSnapshot* snapshot, double width, double height,
                      const GdkRGBA* colors, gsize count) {
    const auto* self = asSymbolPaintable(paintable);
    const GdkRGBA black{0, 0, 0, 1};
    GdkTexture* texture = tintedTexture(*self->shape, count > 0 ? colors[0] : black);
    gdk_paintable_snapshot(GDK_PAINTABLE(texture), snapshot, width, height);
}

void snapshotPlain(GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
    snapshotSymbolic(GTK_SYMBOLIC_PAINTABLE(paintable), snapshot, width, height, nullptr, 0);
}

int intrinsicSize(GdkPaintable* paintable) {
    return asSymbolPaintable(paintable)->size;
}

GdkPaintableFlags staticFlags(GdkPaintable*) {
    return GdkPaintableFlags(GDK_PAINTABLE_STATIC_SIZE | GDK_PAINTABLE_STATIC_CONTENTS);
}

void initPaintable(GdkPaintableInterface* iface) {
    iface->snapshot = snapshotPlain;
    iface->get_intrinsic_width = intrinsicSize;
    iface->get_intrinsic_height = intrinsicSize;
    iface->get_flags = staticFlags;
}

void initSymbolic(GtkSymbolicPaintableInterface* iface) {
    iface->snapshot_symbolic = snapshotSymbolic;
}

GType symbolPaintableType() {
    static const GType type = [] {
        const GTypeInfo info{sizeof(SymbolPaintableClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                             sizeof(SymbolPaintable),      0,       nullptr, nullptr};
        const GType made =
            g_type_register_static(G_TYPE_OBJECT, "OrvaneSymbolPaintable", &info, GTypeFlags(0));
        const GInterfaceInfo paintable{GInterfaceInitFunc(+[](gpointer iface, gpointer) {
                                           initPaintable(static_cast<GdkPaintableInterface*>(iface));
                                       }),
                                       nullptr, nullptr};
        const GInterfaceInfo symbolic{GInterfaceInitFunc(+[](gpointer iface, gpointer) {
                                          initSymbolic(static_cast<GtkSymbolicPaintableInterface*>(iface));
                                      }),
                                      nullptr, nullptr};
        g_type_add_interface_static(made, GDK_TYPE_PAINTABLE, &paintable);
        g_type_add_interface_static(made, GTK_TYPE_SYMBOLIC_PAINTABLE, &symbolic);
        return made;
    }();
    return type;
}

// Shared by every image of that icon at that size and scale.
GdkPaintable* symbolPaintable(const std::string& path, int size, int scale) {
    static std::map<std::string, GObjectRef<GdkPaintable>> made;
    const std::string key = path + '|' + std::to_string(size) + '|' + std::to_string(scale);
    if (auto found = made.find(key); found != made.end())
        return found->second.get();
    const SymbolShape* shape = drawnShape(path, size * scale);
    if (!shape)
        return nullptr;
    auto* paintable = static_cast<SymbolPaintable*>(g_object_new(symbolPaintableType(), nullptr));
    paintable->shape = shape;
    paintable->size = size;
    return made.emplace(key, adoptGObject(GDK_PAINTABLE(paintable))).first->second.get();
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
    // The drawing follows the display's scale, which is known for certain
    // once the image is on a surface.
    signal_realize().connect([this] { render(); });
    property_scale_factor().signal_changed().connect([this] { render(); });
    render();
}

void SymbolImage::setSymbol(const std::string& symbolName) {
    if (symbolName == symbolName_)
        return;
    symbolName_ = symbolName;
    renderedScale_ = 0;
    render();
}

void SymbolImage::render() {
    auto path = resourcePath(symbolName_);
    if (!path) {
        clear();
        renderedScale_ = 0;
        return;
    }
    const int scale = std::max(1, get_scale_factor());
    if (scale == renderedScale_)
        return;
    GdkPaintable* paintable = symbolPaintable(*path, pixelSize_, scale);
    if (!paintable)
        return;
    gtk_image_set_from_paintable(gobj(), paintable);
    set_pixel_size(pixelSize_);
    renderedScale_ = scale;
}

} // namespace orvane::views

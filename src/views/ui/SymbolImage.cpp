#include "views/ui/SymbolImage.h"

#include "models/SymbolIcons.h"
#include "platform/GObjectRef.h"
#include "views/ui/SymbolShapes.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <tuple>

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

// Looked up each time GTK draws an icon: the colour's channels rounded to
// bytes and its opacity to thousandths make the key.
GdkTexture* tintedTexture(const SymbolShape& shape, const GdkRGBA& rgba) {
    using Key = std::tuple<const SymbolShape*, guint32, int>;
    static std::map<Key, GObjectRef<GdkTexture>> drawn;
    const auto byte = [](float value) { return guint32(std::clamp(value, 0.0f, 1.0f) * 255 + 0.5f); };
    const Key key{&shape, byte(rgba.red) << 16 | byte(rgba.green) << 8 | byte(rgba.blue),
                  int(std::lround(std::clamp(rgba.alpha, 0.0f, 1.0f) * 1000))};
    if (auto found = drawn.find(key); found != drawn.end())
        return found->second.get();
    return drawn.emplace(key, shapeTexture(shape, rgba)).first->second.get();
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

// The icon at its own size, centred in the box GTK gives it: an image fills
// whatever its parent allocates, and a line icon scaled up is blurred and
// too large. A box smaller than the icon shrinks it to fit.
void snapshotSymbolic(GtkSymbolicPaintable* paintable, GdkSnapshot* snapshot, double width, double height,
                      const GdkRGBA* colors, gsize count) {
    const auto* self = asSymbolPaintable(paintable);
    const GdkRGBA black{0, 0, 0, 1};
    GdkTexture* texture = tintedTexture(*self->shape, count > 0 ? colors[0] : black);
    const double side = std::min({double(self->size), width, height});
    if (side <= 0)
        return;
    // On whole pixels of the drawing, so that its pixels meet the screen's.
    const double scale = double(self->shape->width) / self->size;
    const double x = std::floor((width - side) / 2 * scale) / scale;
    const double y = std::floor((height - side) / 2 * scale) / scale;
    gtk_snapshot_save(GTK_SNAPSHOT(snapshot));
    const graphene_point_t offset = GRAPHENE_POINT_INIT(float(x), float(y));
    gtk_snapshot_translate(GTK_SNAPSHOT(snapshot), &offset);
    gdk_paintable_snapshot(GDK_PAINTABLE(texture), snapshot, side, side);
    gtk_snapshot_restore(GTK_SNAPSHOT(snapshot));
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

void SymbolImage::snapshotSymbol(GtkSnapshot* snapshot, const std::string& symbolName, int pixelSize,
                                 int scale, const GdkRGBA& color, double width, double height) {
    auto path = resourcePath(symbolName);
    if (!path)
        return;
    if (GdkPaintable* paintable = symbolPaintable(*path, pixelSize, std::max(1, scale)))
        snapshotSymbolic(GTK_SYMBOLIC_PAINTABLE(paintable), GDK_SNAPSHOT(snapshot), width, height, &color, 1);
}

SymbolImage::SymbolImage(std::string symbolName, int pixelSize)
    : symbolName_(std::move(symbolName)), pixelSize_(pixelSize) {
    set_pixel_size(pixelSize_);
    set_size_request(pixelSize_, pixelSize_);
    // Placed on whole pixels at its own size, not given a button's whole
    // allocation to be centred in at half a pixel.
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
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

#pragma once

#include <gdkmm/texture.h>
#include <gtkmm/native.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widgetpaintable.h>
#include <gtkmm/window.h>

#include <array>
#include <vector>

namespace orvane::testing {

// The window (or any widget in it) as it is drawn now.
inline Glib::RefPtr<Gdk::Texture> screenshot(Gtk::Widget& window) {
    auto paintable = Gtk::WidgetPaintable::create(window);
    auto snapshot = Gtk::Snapshot::create();
    paintable->snapshot(snapshot, window.get_width(), window.get_height());
    GskRenderNode* node = gtk_snapshot_free_to_node(GTK_SNAPSHOT(g_object_ref(snapshot->gobj())));
    if (!node)
        return {};
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(window.gobj()));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, nullptr);
    gsk_render_node_unref(node);
    return Glib::wrap(texture);
}

// Red, green, blue of one pixel.
inline std::array<int, 3> pixel(const Glib::RefPtr<Gdk::Texture>& texture, int x, int y) {
    const int width = texture->get_width();
    std::vector<guchar> data(static_cast<std::size_t>(width * texture->get_height() * 4));
    texture->download(data.data(), static_cast<gsize>(width * 4));
    const guchar* p = &data[static_cast<std::size_t>((y * width + x) * 4)];
    // Memory order B, G, R, A (premultiplied, opaque here).
    return {p[2], p[1], p[0]};
}

} // namespace orvane::testing

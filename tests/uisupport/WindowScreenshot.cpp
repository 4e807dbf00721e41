/*
 * Takes pictures of widgets in two ways. One renders the widget's own drawing to a texture, after
 * waiting for a fresh frame and trying again until a full capture comes or the time is up. The
 * other reads single pixels back from the X server with xdotool and ImageMagick's import, which
 * shows what is really on the screen, behind transparent corners too.
 */
#include "uisupport/WindowScreenshot.h"

#include "support/TestEnvironment.h"

#include <gdk/gdk.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::testing {

namespace {

// Waits for the widget's frame clock to paint once from now.
bool awaitPaint(Gtk::Widget& widget, double timeout) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    // A widget has no frame clock until it is realized; the short run of the main loop lets that
    // happen and keeps the caller's retry from spinning.
    if (!clock) {
        runMainLoopFor(std::min(0.02, timeout));
        return false;
    }
    bool painted = false;
    const gulong handler = g_signal_connect_swapped(clock, "after-paint",
                                                    G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    // An idle clock paints nothing by itself, so a frame is asked for.
    widget.queue_draw();
    runMainLoopUntil([&] { return painted; }, timeout);
    // The handler holds the address of a local variable and must be gone before this returns, also
    // after a timeout.
    g_signal_handler_disconnect(clock, handler);
    return painted;
}

// One capture of the widget's last drawing; null when it has none yet.
Glib::RefPtr<Gdk::Texture> capture(Gtk::Widget& widget) {
    const int width = widget.get_width(), height = widget.get_height();
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (width <= 0 || height <= 0 || !renderer)
        return {};
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    g_object_unref(paintable);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return {};
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    gsk_render_node_unref(node);
    if (!texture)
        return {};
    // The wrapper takes over the reference that the renderer returned, so nothing is released by
    // hand here.
    auto result = Glib::wrap(texture);
    if (result->get_width() < width || result->get_height() < height)
        return {};
    return result;
}

} // namespace

Glib::RefPtr<Gdk::Texture> screenshot(Gtk::Widget& widget, double timeout) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    // One deadline covers all the tries: each wait for a frame gets only the seconds that remain.
    auto left = [&] {
        return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    };
    while (left() > 0) {
        if (!widget.get_mapped()) {
            runMainLoopFor(0.02);
            continue;
        }
        if (!awaitPaint(widget, left()))
            continue;
        if (auto shot = capture(widget))
            return shot;
    }
    return {};
}

// Downloads the whole texture for each call; x and y must lie inside it. In a texture 100 wide,
// pixel (3, 2) starts at byte (2 * 100 + 3) * 4 = 812.
std::array<int, 3> pixel(const Glib::RefPtr<Gdk::Texture>& texture, int x, int y) {
    const int width = texture->get_width();
    std::vector<guchar> data(static_cast<std::size_t>(width * texture->get_height() * 4));
    texture->download(data.data(), static_cast<gsize>(width * 4));
    const guchar* p = &data[static_cast<std::size_t>((y * width + x) * 4)];
    // Memory order B, G, R, A (premultiplied, opaque here).
    return {p[2], p[1], p[0]};
}

std::vector<std::array<int, 3>> shownCorners(GtkWidget* native) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(native));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return {};
    auto run = [](const std::string& command) {
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            std::size_t read = 0;
            while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                out.append(buffer, read);
            pclose(pipe);
        }
        return out;
    };
    std::map<std::string, int> geometry;
    std::istringstream lines(
        run("xdotool getwindowgeometry --shell " + std::to_string(gdk_x11_surface_get_xid(surface))));
    // The tool prints lines such as WIDTH=200; each becomes a name and a number.
    for (std::string line; std::getline(lines, line);)
        if (auto equals = line.find('='); equals != std::string::npos)
            geometry[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    const int x = geometry["X"], y = geometry["Y"], w = geometry["WIDTH"], h = geometry["HEIGHT"];
    std::vector<std::array<int, 3>> corners;
    // The last column and row lie inside the surface: with x = 10 and w = 200 the right corners
    // are read at 209.
    for (auto [cx, cy] : {std::pair{x, y}, {x + w - 1, y}, {x, y + h - 1}, {x + w - 1, y + h - 1}}) {
        const auto rgb = run("import -window root -crop 1x1+" + std::to_string(cx) + "+" +
                             std::to_string(cy) + " -depth 8 rgb:-");
        // Three bytes make one pixel; a command that failed gives another length, and its corner
        // is left out. The casts keep values above 127 from turning negative where char is signed.
        if (rgb.size() == 3)
            corners.push_back({(unsigned char)rgb[0], (unsigned char)rgb[1], (unsigned char)rgb[2]});
    }
    return corners;
}

bool shownOpaque(GtkWidget* native) {
    const auto corners = shownCorners(native);
    // The count comes first, because all_of is true for an empty list. A sum of up to 60, such as
    // 20, 20, 20, still counts as black.
    return corners.size() == 4 && std::all_of(corners.begin(), corners.end(),
                                              [](const auto& rgb) { return rgb[0] + rgb[1] + rgb[2] > 60; });
}

} // namespace orvane::testing

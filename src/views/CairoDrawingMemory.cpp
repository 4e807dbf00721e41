#include "views/CairoDrawingMemory.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>

#include <utility>
#ifdef GDK_WINDOWING_X11
#include <cairo-xlib.h>
#include <gdk/x11/gdkx.h>
#endif

namespace orvane::views {

namespace {

#ifdef GDK_WINDOWING_X11
// The X display cairo draws the widget's window through, or null where GTK
// draws otherwise.
Display* cairoXDisplay(Gtk::Widget& widget) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    if (!native)
        return nullptr;
    GskRenderer* renderer = gtk_native_get_renderer(native);
    GdkDisplay* display = gtk_widget_get_display(widget.gobj());
    if (!renderer || !GSK_IS_CAIRO_RENDERER(renderer) || !display || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

// An image from cairo's shared memory for X (where the server shares none,
// one of the process's own, never touched).
cairo_surface_t* sharedImage(Display* xdisplay, int width, int height) {
    Screen* screen = DefaultScreenOfDisplay(xdisplay);
    cairo_surface_t* root =
        cairo_xlib_surface_create(xdisplay, RootWindowOfScreen(screen), DefaultVisualOfScreen(screen), 1, 1);
    cairo_surface_t* image = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_destroy(root);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    return image;
}

// cairo frees the pools left empty before it takes the next image from
// shared memory: a tiny one takes a page of a small new pool instead.
void dropEmptyPools(Display* xdisplay) {
    if (cairo_surface_t* image = sharedImage(xdisplay, 16, 16))
        cairo_surface_destroy(image);
}
#endif

} // namespace

void releaseIdleDrawingMemory(Gtk::Window& window) {
#ifdef GDK_WINDOWING_X11
    if (Display* xdisplay = cairoXDisplay(window))
        dropEmptyPools(xdisplay);
#else
    (void)window;
#endif
}

SpaceSwitchDrawingMemory::SpaceSwitchDrawingMemory(Gtk::Widget& widget, std::chrono::milliseconds quietSpell)
    : widget_(widget), quietSpell_(quietSpell) {
    // A window taken off the screen draws no more frames.
    unrealized_ = widget_.signal_unrealize().connect([this] { release(); });
}

SpaceSwitchDrawingMemory::~SpaceSwitchDrawingMemory() {
    unrealized_.disconnect();
    release();
}

void SpaceSwitchDrawingMemory::spaceSwitched() {
#ifdef GDK_WINDOWING_X11
    if (!widget_.get_realized())
        return;
    Display* xdisplay = cairoXDisplay(widget_);
    GdkSurface* surface = gtk_native_get_surface(gtk_widget_get_native(widget_.gobj()));
    if (!xdisplay || !surface)
        return;
    const int scale = gdk_surface_get_scale_factor(surface);
    const int width = gdk_surface_get_width(surface) * scale;
    const int height = gdk_surface_get_height(surface) * scale;
    // A larger window's frames need a larger block: the new image is taken
    // before the old one goes, so the pool in use stays until then.
    if (!image_ || width > width_ || height > height_) {
        if (cairo_surface_t* image = sharedImage(xdisplay, width, height)) {
            if (image_)
                cairo_surface_destroy(image_);
            image_ = image;
            xdisplay_ = xdisplay;
            width_ = width;
            height_ = height;
        }
    }
    if (!image_)
        return;
    quiet_.disconnect();
    quiet_ = Glib::signal_timeout().connect(
        [this] {
            release();
            return false;
        },
        static_cast<unsigned>(quietSpell_.count()), Glib::PRIORITY_LOW);
#endif
}

void SpaceSwitchDrawingMemory::release() {
    quiet_.disconnect();
    if (!image_)
        return;
    cairo_surface_destroy(image_);
    image_ = nullptr;
    width_ = height_ = 0;
#ifdef GDK_WINDOWING_X11
    // The pool held for the frames goes now, not at the next image cairo
    // takes; a window being closed may have let go of its renderer already.
    dropEmptyPools(static_cast<Display*>(std::exchange(xdisplay_, nullptr)));
#endif
}

} // namespace orvane::views

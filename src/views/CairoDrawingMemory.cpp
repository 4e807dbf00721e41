#include "views/CairoDrawingMemory.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <cairo-xlib.h>
#include <gdk/x11/gdkx.h>
#endif

namespace orvane::views {

void releaseIdleDrawingMemory(Gtk::Window& window) {
#ifdef GDK_WINDOWING_X11
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.gobj()));
    if (!renderer || !GSK_IS_CAIRO_RENDERER(renderer) || !display || !GDK_IS_X11_DISPLAY(display))
        return;
    // cairo frees the pools left empty before it takes the next image from
    // shared memory: a tiny one takes a page of a small new pool instead.
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Screen* screen = DefaultScreenOfDisplay(xdisplay);
    cairo_surface_t* root =
        cairo_xlib_surface_create(xdisplay, RootWindowOfScreen(screen), DefaultVisualOfScreen(screen), 1, 1);
    cairo_surface_t* image = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_surface_destroy(image);
    cairo_surface_destroy(root);
#else
    (void)window;
#endif
}

} // namespace orvane::views

// The floor for start-up and memory figures: one application window holding
// one web view, loading the address it is given, nothing else. It opens at
// the size given after the address ("1400x900"), or else as large as the
// program's first window, the first monitor's size, so that both draw and
// keep the same number of pixels.
//
// Built a second time with BARE_WINDOW_WITHOUT_GL, it draws as the program
// does on a software GL driver: GTK's GL off and the cairo renderer, with
// GDK_DEBUG put back once GTK has taken it so the web processes do not
// inherit it.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <stdio.h>

static const char* address;
static int requestedWidth, requestedHeight;

static void activate(GtkApplication* app, gpointer data) {
    (void)data;
    GtkWidget* window = gtk_application_window_new(app);
    int width = requestedWidth, height = requestedHeight;
    GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
    GdkMonitor* monitor = g_list_model_get_n_items(monitors) ? g_list_model_get_item(monitors, 0) : NULL;
    if (width <= 0 && monitor) {
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        width = area.width;
        height = area.height;
    }
    if (monitor)
        g_object_unref(monitor);
    if (width <= 0 || height <= 0) {
        width = 1200;
        height = 800;
    }
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
    gtk_window_present(GTK_WINDOW(window));
}

#ifdef BARE_WINDOW_WITHOUT_GL
static void startup(GApplication* app, gpointer data) {
    (void)app;
    (void)data;
    // GTK reads the flag when GL is first asked for.
    GError* error = NULL;
    if (!gdk_display_prepare_gl(gdk_display_get_default(), &error))
        g_clear_error(&error);
    g_unsetenv("GDK_DEBUG");
}
#endif

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    address = argv[1];
    if (argc > 2 && sscanf(argv[2], "%dx%d", &requestedWidth, &requestedHeight) != 2)
        return 2;
#ifdef BARE_WINDOW_WITHOUT_GL
    g_setenv("GDK_DEBUG", "gl-disable", TRUE);
    g_setenv("GSK_RENDERER", "cairo", TRUE);
#endif
    GtkApplication* app = gtk_application_new("org.orvane.BareWindow", G_APPLICATION_NON_UNIQUE);
#ifdef BARE_WINDOW_WITHOUT_GL
    g_signal_connect(app, "startup", G_CALLBACK(startup), NULL);
#endif
    g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
    char* args[] = {argv[0], NULL};
    int status = g_application_run(G_APPLICATION(app), 1, args);
    g_object_unref(app);
    return status;
}

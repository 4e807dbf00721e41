// The floor for start-up and memory figures: one application window holding
// one web view, loading the address it is given, nothing else.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

static const char* address;

static void activate(GtkApplication* app, gpointer data) {
    (void)data;
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    address = argv[1];
    GtkApplication* app = gtk_application_new("org.orvane.BareWindow", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
    char* args[] = {argv[0], NULL};
    int status = g_application_run(G_APPLICATION(app), 1, args);
    g_object_unref(app);
    return status;
}

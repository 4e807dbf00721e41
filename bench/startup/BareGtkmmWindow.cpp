// The bare window again, made through gtkmm as the program is: what a
// gtkmm program pays at start (its libraries' loading and relocation, and
// gtkmm registering every class it wraps) beside the C window's floor. It
// draws with GTK's GL off and cairo, as the program does on a software GL
// driver, and opens as large as the first monitor.
#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtkmm/application.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <glib.h>

#include <string>

namespace {

class BareWindow : public Gtk::Window {
public:
    explicit BareWindow(const std::string& address) {
        int width = 1200, height = 800;
        auto monitors = Gdk::Display::get_default()->get_monitors();
        if (auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0))) {
            Gdk::Rectangle area;
            monitor->get_geometry(area);
            width = area.get_width();
            height = area.get_height();
        }
        set_default_size(width, height);
        GtkWidget* view = webkit_web_view_new();
        gtk_window_set_child(gobj(), view);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string address = argv[1];
    g_setenv("GDK_DEBUG", "gl-disable", TRUE);
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    auto app = Gtk::Application::create("org.orvane.BareGtkmmWindow", Gio::Application::Flags::NON_UNIQUE);
    app->signal_startup().connect([] {
        // GTK reads the flag when GL is first asked for; the web processes
        // should not inherit it.
        GError* error = nullptr;
        if (!gdk_display_prepare_gl(gdk_display_get_default(), &error))
            g_clear_error(&error);
        g_unsetenv("GDK_DEBUG");
    });
    app->signal_activate().connect([&] {
        auto* window = new BareWindow(address);
        app->add_window(*window);
        window->signal_hide().connect([window] { delete window; });
        window->present();
    });
    char* args[] = {argv[0], nullptr};
    return app->run(1, args);
}

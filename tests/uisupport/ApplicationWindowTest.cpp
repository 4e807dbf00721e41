#include "uisupport/ApplicationWindowTest.h"

#include "uisupport/WidgetSearch.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/native.h>

#include <cstdlib>

namespace orvane::testing {

void ApplicationWindowTest::TearDown() {
    if (!app)
        return;
    for (auto* open : app->browserWindows())
        open->close();
    runMainLoopFor(0.05);
}

bool ApplicationWindowTest::hasXdotool() {
    return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

void ApplicationWindowTest::launchWindow() {
    if (!app) {
        app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
        ASSERT_TRUE(app->register_application());
    }
    app->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == 1; }, 10));
    window = app->browserWindows().front();
    content = dynamic_cast<ContentView*>(window->get_child());
    ASSERT_TRUE(content);
}

void ApplicationWindowTest::openWindow(int width, int height) {
    launchWindow();
    if (HasFatalFailure())
        return;
    if (width > 0 && height > 0)
        window->set_default_size(width, height);
    window->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped() && content->get_width() > 0; }, 10));
    auto surface = window->get_surface();
    if (!surface || !GDK_IS_X11_SURFACE(surface->gobj()))
        GTEST_SKIP() << "real input needs the X11 backend";
    xid = gdk_x11_surface_get_xid(surface->gobj());
}

void ApplicationWindowTest::closeWindow() {
    window->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().empty(); }, 10));
    window = nullptr;
    content = nullptr;
    xid = 0;
}

void ApplicationWindowTest::xdotool(const std::string& arguments) {
    runMainLoopFor(0.1);
    const std::string command =
        "xdotool windowfocus --sync " + std::to_string(xid) + " " + arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    runMainLoopFor(0.2);
}

Gtk::Widget* ApplicationWindowTest::named(const std::string& name, double timeout) {
    Gtk::Widget* found = nullptr;
    runMainLoopUntil(
        [&] {
            found = findNamed(*window, name);
            return found && found->get_mapped() && found->get_width() > 0;
        },
        timeout);
    return found && found->get_mapped() ? found : nullptr;
}

void ApplicationWindowTest::click(Gtk::Widget& widget, std::optional<std::pair<double, double>> at) {
    runMainLoopFor(0.2);
    auto* native = widget.get_native();
    ASSERT_TRUE(native);
    const double x = at ? at->first : widget.get_width() / 2.0;
    const double y = at ? at->second : widget.get_height() / 2.0;
    graphene_point_t point{float(x), float(y)}, inNative{};
    ASSERT_TRUE(gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native->gobj()), &point, &inNative));
    // The surface may have a margin (client-side shadow).
    double sx = 0, sy = 0;
    native->get_surface_transform(sx, sy);
    const auto surfaceXid = gdk_x11_surface_get_xid(native->get_surface()->gobj());
    // Keys typed after the click go to the window; a popover keeps the focus it has.
    const std::string focus =
        surfaceXid == xid ? "xdotool windowfocus --sync " + std::to_string(xid) + " >/dev/null 2>&1 && " : "";
    const std::string command = focus + "xdotool mousemove --window " + std::to_string(surfaceXid) + " " +
                                std::to_string(int(inNative.x + sx)) + " " +
                                std::to_string(int(inNative.y + sy)) + " click 1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    runMainLoopFor(0.3);
}

void ApplicationWindowTest::clickOn(const std::string& name) {
    Gtk::Widget* widget = named(name);
    ASSERT_TRUE(widget) << name << " is not shown";
    // Let reveals and layout settle before aiming.
    runMainLoopFor(0.3);
    click(*widget);
}

} // namespace orvane::testing

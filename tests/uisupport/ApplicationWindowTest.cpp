#include "uisupport/ApplicationWindowTest.h"

#include "platform/Preferences.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/native.h>

#include <cmath>
#include <cstdlib>

namespace orvane::testing {

void ApplicationWindowTest::TearDown() {
    if (!app)
        return;
    for (auto* open : app->browserWindows())
        open->close();
    runMainLoopFor(0.05);
    // A closed window is deleted in an idle of its own, which a loaded machine
    // can hold past the pause above: one outliving its application would run
    // its refreshes against it in the next test.
    runMainLoopUntil(
        [] {
            for (auto* toplevel : Gtk::Window::list_toplevels())
                if (dynamic_cast<BrowserWindow*>(toplevel))
                    return false;
            return true;
        },
        5);
    // Unregisters it, so the next test in this process can register its own.
    app->shutdownWithoutRun();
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
    content = dynamic_cast<views::ContentView*>(window->get_child());
    ASSERT_TRUE(content);
}

void ApplicationWindowTest::openFixtureWindow(int width, int height) {
    env.setVariable("ORVANE_UI_TESTING", "1");
    env.setVariable("ORVANE_UI_TESTING_FIXTURE", "ask");
    Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
    Preferences::standard().setBool("Orvane.InitialOnboarding.TourCompleted", true);
    openWindow(width, height);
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

namespace {

// Mapped, with a size, and its middle inside its own surface: the sidebar
// keeps the neighbouring Spaces' pages mapped beside the shown one.
bool onScreen(Gtk::Widget& widget) {
    if (!widget.get_mapped() || widget.get_width() <= 0)
        return false;
    auto* native = widget.get_native();
    auto* surface = dynamic_cast<Gtk::Widget*>(native);
    graphene_point_t middle{float(widget.get_width()) / 2, float(widget.get_height()) / 2}, at{};
    return surface && gtk_widget_compute_point(widget.gobj(), surface->gobj(), &middle, &at) && at.x >= 0 &&
           at.y >= 0 && at.x < surface->get_width() && at.y < surface->get_height();
}

Gtk::Widget* findShown(Gtk::Widget& root, const std::string& name) {
    if (root.get_name().raw() == name && onScreen(root))
        return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findShown(*child, name))
            return found;
    return nullptr;
}

// The window, then the dialogs and sheets it has open.
Gtk::Widget* findShownInWindows(Gtk::Window& window, const std::string& name) {
    if (auto* found = findShown(window, name))
        return found;
    for (auto* toplevel : Gtk::Window::list_toplevels())
        if (toplevel != &window && toplevel->get_transient_for() == &window && toplevel->get_mapped())
            if (auto* found = findShown(*toplevel, name))
                return found;
    return nullptr;
}

} // namespace

Gtk::Widget* ApplicationWindowTest::named(const std::string& name, double timeout) {
    Gtk::Widget* found = nullptr;
    runMainLoopUntil([&] { return (found = findShownInWindows(*window, name)) != nullptr; }, timeout);
    return found;
}

void ApplicationWindowTest::click(Gtk::Widget& widget, std::optional<std::pair<double, double>> at,
                                  int button) {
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
                                std::to_string(int(inNative.y + sy)) + " click " + std::to_string(button) +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    runMainLoopFor(0.3);
}

std::pair<int, int> ApplicationWindowTest::onScreen(Gtk::Widget& widget, double x, double y) {
    double wx = 0, wy = 0, sx = 0, sy = 0;
    gtk_widget_translate_coordinates(widget.gobj(), GTK_WIDGET(window->gobj()), x, y, &wx, &wy);
    gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &sx, &sy);
    return {int(std::lround(wx + sx)), int(std::lround(wy + sy))};
}

std::string ApplicationWindowTest::pointerCursorName() {
    GtkWidget* shown = GTK_WIDGET(window->gobj());
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(shown)));
    GdkCursor* cursor = gdk_surface_get_device_cursor(gtk_native_get_surface(GTK_NATIVE(shown)), pointer);
    const char* name = cursor ? gdk_cursor_get_name(cursor) : nullptr;
    return name ? name : "default";
}

void ApplicationWindowTest::clickOn(const std::string& name) {
    // Let reveals and layout settle before aiming; a rebuilt view makes new
    // widgets, so the one to click is looked up after.
    runMainLoopFor(0.5);
    Gtk::Widget* widget = named(name);
    ASSERT_TRUE(widget) << name << " is not shown";
    click(*widget);
}

} // namespace orvane::testing

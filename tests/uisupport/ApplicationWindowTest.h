#pragma once

#include "app/OrvaneApplication.h"
#include "support/TestEnvironment.h"
#include "views/window/ContentView.h"

#include <gtkmm/widget.h>

#include <optional>
#include <string>
#include <utility>

namespace orvane::testing {

// The program's window as a launch opens it (the application, its store and
// coordinator), driven by real pointer and key input on the X server.
class ApplicationWindowTest : public EnvironmentTest {
protected:
    void TearDown() override;

    static bool hasXdotool();
    // Has the application (made on first use) open its next window.
    void launchWindow();
    // Opens the application's next window and presents it, at a size when
    // given one. Skips the test off the X11 backend; callers check
    // HasFatalFailure() or IsSkipped() after it.
    void openWindow(int width = 0, int height = 0);
    // The same over the tests' one-Space workspace, past the first run.
    void openFixtureWindow(int width = 0, int height = 0);
    // Closes the window and waits until the application has none.
    void closeWindow();

    // Runs xdotool with the window focused, letting the program settle around it.
    void xdotool(const std::string& arguments);
    // The named widget once it is on screen, in the window or one of its
    // dialogs, or null when the wait runs out.
    Gtk::Widget* named(const std::string& name, double timeout = 5);
    // A real click at a point of the widget (its middle by default), on the X
    // window of its own surface, so popovers take clicks too. The widget must
    // be current: views that rebuild make new ones. Button 3 for a right-click.
    void click(Gtk::Widget& widget, std::optional<std::pair<double, double>> at = std::nullopt,
               int button = 1);
    void clickOn(const std::string& name);
    // A point of a widget in the window surface's coordinates, as xdotool
    // takes them with --window.
    std::pair<int, int> onScreen(Gtk::Widget& widget, double x, double y);
    // The cursor the window's surface shows for the pointer, as GDK has it:
    // its name, or "default".
    std::string pointerCursorName();

    Glib::RefPtr<OrvaneApplication> app;
    BrowserWindow* window = nullptr;
    views::ContentView* content = nullptr;
    unsigned long xid = 0;
};

} // namespace orvane::testing

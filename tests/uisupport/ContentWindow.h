#pragma once

#include "support/TestEnvironment.h"
#include "views/window/ContentView.h"

#include <gtkmm/window.h>

namespace orvane {
class ApplicationServices;
}

namespace orvane::testing {

// The testing launch past the first run: account chosen, tour done.
void skipFirstRun(TestEnvironment& env);

// The services a test's windows share, as the application's windows share
// its own: made at the first call, over the test environment set up by then.
ApplicationServices& testServices();

// One browser window's content as the application builds it, presented.
class ContentWindow {
public:
    explicit ContentWindow(int width = 1000, int height = 640, bool isPrivate = false);
    ~ContentWindow();
    ContentWindow(const ContentWindow&) = delete;
    ContentWindow& operator=(const ContentWindow&) = delete;

    Gtk::Window& window() { return *window_; }
    views::ContentView& content() { return *content_; }

    // Bounded wait for the content to be mapped with a size.
    bool waitUntilShown();
    // Destroys the window now, as closing it would; later calls do nothing.
    void destroy();

private:
    Gtk::Window* window_;
    views::ContentView* content_;
};

// The active tab is this one, done loading and hosted on screen.
bool showsLoadedTab(views::ContentView& content, const Uuid& id);

// A new tab of the address, loaded, with the assistant panel opened beside
// it: the panel, or null when either did not show in time.
Gtk::Widget* openAssistantBesidePage(views::ContentView& content, const std::string& url);

} // namespace orvane::testing

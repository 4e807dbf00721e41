#pragma once

#include "common/TemporaryProfile.h"

#include <gdk/gdk.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {
class ApplicationServices;
class ContentView;
} // namespace orvane

// The benchmarks that drive a real window: the window over a profile, and the
// main thread's processor time, the work queued ahead of the frame clock and
// the frames painted.
namespace orvane::bench {

// The main thread's processor time so far, in seconds (waiting is not counted).
double threadSeconds();

// Dispatches what is ready at up to high-idle priority, which is where the
// views queue their refreshes, and stops there: the frame clock paints at a
// lower priority and is left for waitForFrame. Bounded, in case something
// keeps requeueing itself.
void runQueuedWork();

// Runs the loop until the window has painted once more (at most 2 s).
void waitForFrame(Gtk::Window& window);

// GTK is up on a display, with animations off; false without a display.
bool displayReady();

double median(std::vector<double> values);

// Processor time spent in the window's frames, wherever the loop ran them.
struct FrameMeter {
    GdkFrameClock* clock;
    gulong began = 0, ended = 0;
    double startedAt = 0, seconds = 0;
    int frames = 0;

    explicit FrameMeter(Gtk::Window& window);
    ~FrameMeter();
    FrameMeter(const FrameMeter&) = delete;
    FrameMeter& operator=(const FrameMeter&) = delete;
    void reset() {
        seconds = 0;
        frames = 0;
    }
};

// The turns of the main loop that dispatched something before `shown` holds,
// at most `limit` (or for 2 s): how many hops a change takes to reach the screen.
int hopsUntil(const std::function<bool()>& shown, int limit = 50);

// The window's widgets at one moment and how each looks (type, name, texts,
// fraction, classes, visibility), to count what a change touched since: the
// widgets made, the ones dropped and the ones kept whose look changed. A
// drawing area redrawn with the same look is not seen.
class WidgetCensus {
public:
    explicit WidgetCensus(Gtk::Widget& root);
    struct Touched {
        int made = 0, dropped = 0, changed = 0;
        int total() const { return made + dropped + changed; }
    };
    Touched compare(Gtk::Widget& root) const;
    std::size_t size() const { return looks_.size(); }

private:
    std::unordered_map<unsigned, std::string> looks_;
};

// A browser window over a profile prepared beforehand, shown, with its first
// load settled.
struct ShownWindow {
    explicit ShownWindow(const Profile& profile);
    ~ShownWindow();
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

    std::unique_ptr<ApplicationServices> services; // over the profile, as the application's
    Gtk::Window* window = nullptr;
    ContentView* content = nullptr;
};

} // namespace orvane::bench

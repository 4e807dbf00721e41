#pragma once

#include "common/TemporaryProfile.h"

#include <gdk/gdk.h>
#include <gtkmm/window.h>

#include <vector>

namespace orvane {
class ContentView;
}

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

// A browser window over a profile prepared beforehand, shown, with its first
// load settled.
struct ShownWindow {
    explicit ShownWindow(const Profile& profile);
    ~ShownWindow();
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

    Gtk::Window* window = nullptr;
    ContentView* content = nullptr;
};

} // namespace orvane::bench

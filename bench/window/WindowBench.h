#pragma once

#include "common/TemporaryProfile.h"

#include <gdk/gdk.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Gtk {
class Text;
}

namespace orvane {
class ApplicationServices;
namespace views {
class CommandPaletteView;
class ContentView;
} // namespace views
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

// Runs the loop, without waiting, for that long.
void runFor(std::chrono::milliseconds time);

// GTK is up on a display, drawing as the program chooses to, with
// animations off; false without a display.
bool displayReady();

double median(std::vector<double> values);

// The widget of that name and type under `root`, itself included; null when none.
template <typename T> T* descendant(Gtk::Widget& root, const char* name) {
    if (root.get_name() == name)
        if (auto* typed = dynamic_cast<T*>(&root))
            return typed;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = descendant<T>(*child, name))
            return found;
    return nullptr;
}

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

// Runs the main loop by hand and times what each turn dispatches, on the
// clock and in the main thread's processor time; the wait for something to
// be ready is not counted. The longest dispatch is the longest the window
// could not answer input or paint.
struct DispatchMeter {
    double longestSeconds = 0, longestProcessorSeconds = 0, processorSeconds = 0;
    int dispatches = 0;
    // One turn: waits at most `maxWaitMs` for something to be ready.
    void iterate(int maxWaitMs);
    // Turns until `done` holds or `limitSeconds` have passed; false then.
    bool runUntil(const std::function<bool()>& done, double limitSeconds);
    void reset() { *this = DispatchMeter{}; }
};

// What one frame of the window costs with nothing changed, once the queued
// work has run; none when the clock painted nothing.
std::optional<double> idleFrameSeconds(Gtk::Window& window, FrameMeter& meter);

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

// The widgets constructed and finalized in the process so far, counted from
// displayReady() on through GtkWidget's own class: a difference of two tells
// what was made and dropped in between, wherever it stood.
struct WidgetLives {
    long constructed = 0, finalized = 0;
    static WidgetLives now();
    WidgetLives since(const WidgetLives& before) const {
        return {constructed - before.constructed, finalized - before.finalized};
    }
};

// A browser window over a profile prepared beforehand, shown, with its first
// load settled.
struct ShownWindow {
    explicit ShownWindow(const Profile& profile);
    ~ShownWindow();
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

    ProfileScope scope;                            // first made, last gone
    std::unique_ptr<ApplicationServices> services; // over the profile, as the application's
    Gtk::Window* window = nullptr;
    views::ContentView* content = nullptr;
};

// The window's command palette, opened through its model and painted; both
// null when it did not open.
struct OpenedPalette {
    views::CommandPaletteView* view = nullptr;
    Gtk::Text* field = nullptr;
};
OpenedPalette openPalette(ShownWindow& shown);

} // namespace orvane::bench

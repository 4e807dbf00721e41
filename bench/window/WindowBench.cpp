/*
 * Runs a real GTK window for the benchmarks and measures the work its main loop does.
 * `displayReady` opens the display and installs the widget counters; a `ShownWindow` then builds
 * the program's contents over a profile and waits until they have painted. From there a benchmark
 * moves the loop on in bounded steps: queued work, a frame, a span of time or a condition. The
 * cost is read as processor time per dispatch or frame, as widgets made and finalized, or as
 * differences between two walks of the widget tree. It all shares the default main context, so
 * these calls belong on the thread that runs GTK.
 */
#include "window/WindowBench.h"

#include "app/WindowContents.h"
#include "platform/Preferences.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserWindowModel.h"
#include "stores/CommandPaletteModel.h"
#include "views/RendererChoice.h"
#include "views/palette/CommandPaletteView.h"
#include "views/window/ContentView.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/text.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <unordered_set>
#include <vector>

namespace orvane::bench {

// Processor time of the calling thread, so time spent blocked in a poll or asleep adds nothing.
// Two readings can be subtracted only if both come from the same thread.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Dispatches what is ready at up to high-idle priority, which is where the
// window and the sidebar queue their refreshes, and stops there: the frame
// clock paints at a lower priority and is left for waitForFrame. A marker
// just below high-idle runs once nothing above it is ready; GLib would
// otherwise dispatch the frame clock whenever nothing else was ready, and a
// ticking loading pill keeps it ready. Bounded, in case something keeps
// requeueing itself.
void runQueuedWork() {
    bool drained = false;
    GSource* marker = g_idle_source_new();
    // Larger numbers run later in GLib: high idle is 100, so the marker waits at 101, still ahead
    // of GDK's redraws at 120.
    g_source_set_priority(marker, G_PRIORITY_HIGH_IDLE + 1);
    g_source_set_callback(
        marker,
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &drained, nullptr);
    g_source_attach(marker, nullptr);
    for (int turn = 0; turn < 1000 && !drained; ++turn)
        g_main_context_iteration(nullptr, FALSE);
    // After the turn limit the marker is still attached and would later write to a `drained` that
    // no longer exists. If it has already fired, destroying it again does nothing.
    g_source_destroy(marker);
    g_source_unref(marker);
}

// Never blocks, so it keeps a core busy for the whole span. The deadline is looked at between
// turns, and one long dispatch can overrun it.
void runFor(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
}

// Runs the loop until the window has painted once more.
void waitForFrame(Gtk::Window& window) {
    // The handler writes to this local, which is why it is disconnected before returning, painted
    // or not. The window must be realized by then, as it has no frame clock earlier.
    bool painted = false;
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    const gulong handler = g_signal_connect_swapped(clock, "after-paint",
                                                    G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    // A frame whether or not anything changed; an unchanged window paints nothing.
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    // Wakes the blocking loop now and then, so the deadline is looked at.
    const guint wake = g_timeout_add(
        50, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!painted && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    // The timer's callback asks to be kept, so without this each call would leave another one
    // waking the loop.
    g_source_remove(wake);
    g_signal_handler_disconnect(clock, handler);
}

namespace {

long widgetsConstructed = 0, widgetsFinalized = 0;
void (*widgetConstructed)(GObject*) = nullptr;
void (*widgetFinalize)(GObject*) = nullptr;

// Every widget class made after this chains its construction and its
// finalizing up through GtkWidget's, which count them.
void countWidgetLives() {
    // The class reference is kept for good, so the replaced functions stay in place. GObject
    // copies the parent's class structure into a subclass when that subclass is first set up,
    // which is how later classes come to inherit these two.
    auto* widgetClass = G_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_WIDGET));
    widgetConstructed = widgetClass->constructed;
    widgetFinalize = widgetClass->finalize;
    // ORVANE_BENCH_WIDGET_TRACE=1 names each widget made, to tell whose it is.
    static const bool trace = std::getenv("ORVANE_BENCH_WIDGET_TRACE") != nullptr;
    widgetClass->constructed = [](GObject* object) {
        ++widgetsConstructed;
        if (trace)
            std::fprintf(stderr, "widget made: %s\n", G_OBJECT_TYPE_NAME(object));
        if (widgetConstructed)
            widgetConstructed(object);
    };
    widgetClass->finalize = [](GObject* object) {
        ++widgetsFinalized;
        // The original must still run, since it leads down to GObject's own finalize, which
        // releases the instance.
        widgetFinalize(object);
    };
}

} // namespace

// Running totals, meant to be subtracted: {10, 4} before a step and {25, 9} after it mean 15
// widgets made and 5 finalized, so 10 more alive.
WidgetLives WidgetLives::now() {
    return {widgetsConstructed, widgetsFinalized};
}

bool displayReady() {
    // Worked out at the first call and remembered, a failure included, so the hooks are installed
    // once. A second installation would save the counting functions as the originals and make them
    // call themselves.
    static const bool ready = [] {
        // Drawn as the program draws: with cairo on a software GL driver,
        // whose shaders would otherwise be compiled on the main thread.
        views::chooseRendererFromLastStart();
        if (!gtk_init_check())
            return false;
        // Comes before gtkmm is set up and before a benchmark builds its window, so that the
        // widget classes these bring in are counted.
        countWidgetLives();
        views::restoreEnvironmentAfterDisplayOpened();
        views::preferCairoRendererOnSoftwareGL();
        Gtk::init_gtkmm_internals();
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        return true;
    }();
    return ready;
}

// Sorts its own copy. With an even count it takes the upper of the middle two: {1, 2, 3, 4} gives
// index 2, which is 3. No values give 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

namespace {

// ORVANE_BENCH_LONG_DISPATCH_MS=16 prints each dispatch longer than that on
// the clock, with its start and end on the monotonic clock, to line it up
// with a profile recorded with `perf record -k CLOCK_MONOTONIC`.
void traceLongDispatch(double wallSeconds, double processorSeconds) {
    // Read once, in seconds. Unset gives -1, which turns the trace off; text that is not a number
    // reads as 0 and prints each dispatch that took measurable time.
    static const double limit = [] {
        const char* text = std::getenv("ORVANE_BENCH_LONG_DISPATCH_MS");
        return text ? std::atof(text) / 1e3 : -1.0;
    }();
    if (limit < 0 || wallSeconds <= limit)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double end = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    std::fprintf(stderr, "long dispatch %.6f %.6f wall_ms=%.1f cpu_ms=%.1f\n", end - wallSeconds, end,
                 wallSeconds * 1e3, processorSeconds * 1e3);
}

} // namespace

// One turn of the main loop taken apart into GLib's own steps, so that the dispatch can be timed
// without the wait before it. One dispatch may run several ready sources of equal priority, and
// they count as one.
void DispatchMeter::iterate(int maxWaitMs) {
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return;
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(16);
    gint timeout = 0;
    gint count = 0;
    // The query returns how many descriptors it needs, even beyond the array's size. With 20
    // needed, the first call returns 20 against 16, the array grows, and the second call fits.
    while ((count = g_main_context_query(context, priority, &timeout, fds.data(), gint(fds.size()))) >
           gint(fds.size()))
        fds.resize(std::size_t(count));
    // A negative timeout means waiting without end; the cap brings control back to `runUntil` to
    // test its condition and deadline.
    if (timeout < 0 || timeout > maxWaitMs)
        timeout = maxWaitMs;
    g_main_context_get_poll_func(context)(fds.data(), guint(count), timeout);
    if (g_main_context_check(context, priority, fds.data(), count)) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double start = threadSeconds();
        g_main_context_dispatch(context);
        const double used = threadSeconds() - start;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        processorSeconds += used;
        longestProcessorSeconds = std::max(longestProcessorSeconds, used);
        longestSeconds = std::max(longestSeconds, wall);
        ++dispatches;
        traceLongDispatch(wall, used);
    }
    g_main_context_release(context);
}

// The condition is tested before the deadline, so one that already holds costs no turn, and one
// met during the last turn still counts as success.
bool DispatchMeter::runUntil(const std::function<bool()>& done, double limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        iterate(20);
    }
    return true;
}

std::optional<double> idleFrameSeconds(Gtk::Window& window, FrameMeter& meter) {
    runQueuedWork();
    waitForFrame(window);
    // The first frame takes in layout and drawing left over from earlier changes. Resetting here
    // leaves the second frame, with nothing new to show, as the one measured. The meter must be
    // attached to this same window.
    meter.reset();
    waitForFrame(window);
    if (meter.frames == 0)
        return std::nullopt;
    return meter.seconds / meter.frames;
}

// A hop is a loop turn that dispatched something; turns that found nothing ready sleep a
// millisecond and are not counted. Zero means the condition held at the start.
int hopsUntil(const std::function<bool()>& shown, int limit) {
    int hops = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!shown() && hops < limit && std::chrono::steady_clock::now() < deadline) {
        if (g_main_context_iteration(nullptr, FALSE))
            ++hops;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return hops;
}

namespace {

GQuark censusQuark() {
    static const GQuark quark = g_quark_from_static_string("orvane-bench-census");
    return quark;
}

// Flattens what can be seen of one widget into a string, so that comparing two strings tells
// whether it changed. A label might read `GtkLabel|GtkLabel|vs|100|.title|l:Home|r-1x-1|m0,0`.
// Children are left out, as each has a look of its own.
std::string lookOf(GtkWidget* widget) {
    std::string look = G_OBJECT_TYPE_NAME(widget);
    look += '|';
    look += gtk_widget_get_name(widget);
    look += gtk_widget_get_visible(widget) ? "|v" : "|h";
    look += gtk_widget_get_sensitive(widget) ? "s" : "i";
    // Whole percent, cut off: 0.500 and 0.504 both give 50 and count as the same look.
    look += '|' + std::to_string(int(gtk_widget_get_opacity(widget) * 100));
    if (char** classes = gtk_widget_get_css_classes(widget)) {
        for (char** c = classes; *c; ++c)
            look += std::string("|.") + *c;
        g_strfreev(classes);
    }
    if (const char* tooltip = gtk_widget_get_tooltip_text(widget))
        look += std::string("|t:") + tooltip;
    if (GTK_IS_LABEL(widget))
        look += std::string("|l:") + gtk_label_get_text(GTK_LABEL(widget));
    if (GTK_IS_PROGRESS_BAR(widget))
        look += "|f:" + std::to_string(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(widget)));
    if (GTK_IS_IMAGE(widget)) {
        look += "|i:" + std::to_string(int(gtk_image_get_storage_type(GTK_IMAGE(widget))));
        if (const char* icon = gtk_image_get_icon_name(GTK_IMAGE(widget)))
            look += icon;
    }
    // The requested size, not the allocated one, so a widget merely given more room by its parent
    // does not count as changed.
    int w = 0, h = 0;
    gtk_widget_get_size_request(widget, &w, &h);
    look += "|r" + std::to_string(w) + "x" + std::to_string(h);
    look += "|m" + std::to_string(gtk_widget_get_margin_start(widget)) + "," +
            std::to_string(gtk_widget_get_margin_top(widget));
    return look;
}

// Parent first, then its children in order. The next sibling is read after the child's visit, so
// `each` must not move or remove widgets.
void visit(GtkWidget* widget, const std::function<void(GtkWidget*)>& each) {
    each(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        visit(child, each);
}

} // namespace

WidgetCensus::WidgetCensus(Gtk::Widget& root) {
    static unsigned nextTag = 0;
    visit(root.gobj(), [&](GtkWidget* widget) {
        // Starts at 1, because an untagged widget reads back as 0. The counter is shared by all
        // censuses, so a tag left by one is not mistaken for another's. A widget holds one tag, so
        // a newer census of the same tree replaces the older one's.
        const unsigned tag = ++nextTag;
        g_object_set_qdata(G_OBJECT(widget), censusQuark(), GUINT_TO_POINTER(tag));
        looks_.emplace(tag, lookOf(widget));
    });
}

WidgetCensus::Touched WidgetCensus::compare(Gtk::Widget& root) const {
    Touched touched;
    std::unordered_set<unsigned> seen;
    visit(root.gobj(), [&](GtkWidget* widget) {
        const unsigned tag = GPOINTER_TO_UINT(g_object_get_qdata(G_OBJECT(widget), censusQuark()));
        auto found = looks_.find(tag);
        if (tag == 0 || found == looks_.end()) {
            ++touched.made;
            return;
        }
        seen.insert(tag);
        if (found->second != lookOf(widget))
            ++touched.changed;
    });
    // Recorded widgets that were not met again. With 10 recorded, 2 removed, 3 added and 1
    // relabelled, `seen` holds 8: made 3, changed 1, dropped 2.
    touched.dropped = int(looks_.size() - seen.size());
    return touched;
}

FrameMeter::FrameMeter(Gtk::Window& window) : clock(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()))) {
    began = g_signal_connect_swapped(
        clock, "before-paint", G_CALLBACK(+[](FrameMeter* meter) { meter->startedAt = threadSeconds(); }),
        this);
    // Connected to run after the ordinary handlers, so their work at the end of a frame is
    // included in its time. Both handlers hold this meter's address, so it must stay where it is
    // while connected.
    ended = g_signal_connect_data(clock, "after-paint", G_CALLBACK(+[](FrameMeter* meter) {
                                      meter->seconds += threadSeconds() - meter->startedAt;
                                      ++meter->frames;
                                  }),
                                  this, nullptr, GConnectFlags(G_CONNECT_SWAPPED | G_CONNECT_AFTER));
}

// The frame clock must still be alive here, so a meter has to go before its window does.
FrameMeter::~FrameMeter() {
    g_signal_handler_disconnect(clock, began);
    g_signal_handler_disconnect(clock, ended);
}

// The profile's scope is entered before the body runs, so the preferences and services are created
// under it. Presenting realizes the window, which gives it the frame clock that the last wait
// needs.
ShownWindow::ShownWindow(const Profile& profile) : scope(profile) {
    Preferences::resetStandard();
    services = std::make_unique<ApplicationServices>(Preferences::standard());
    window = new Gtk::Window();
    window->set_default_size(1400, 900);
    content = &makeWindowContents(*services, false);
    window->set_child(*content);
    window->present();
    // Until the restored tab's first load has settled, bounded.
    runFor(std::chrono::seconds(5));
    waitForFrame(*window);
}

// The palette is opened through its model, and its widgets are looked up only after the queued
// refresh and a frame have run. If either one is missing the result is empty, so a caller never
// gets just half of the pair.
OpenedPalette openPalette(ShownWindow& shown) {
    shown.content->windowModel().palette().openCommandPalette();
    runQueuedWork();
    waitForFrame(*shown.window);
    OpenedPalette palette{descendant<views::CommandPaletteView>(*shown.content, "command-palette"),
                          descendant<Gtk::Text>(*shown.content, "command-palette-field")};
    if (!palette.view || !palette.field)
        return {};
    return palette;
}

// The window goes first, while the services its contents were built on still exist; as a member
// they are released after this body. The turns then let deferred cleanup run, at most 20 of them,
// since a repeating source could stay pending.
ShownWindow::~ShownWindow() {
    window->destroy();
    delete window;
    for (int i = 0; i < 20 && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
}

} // namespace orvane::bench

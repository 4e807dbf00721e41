#include "window/WindowBench.h"

#include "platform/Preferences.h"
#include "views/window/ContentView.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace orvane::bench {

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
    g_source_destroy(marker);
    g_source_unref(marker);
}

// Runs the loop until the window has painted once more.
void waitForFrame(Gtk::Window& window) {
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
    g_source_remove(wake);
    g_signal_handler_disconnect(clock, handler);
}

bool displayReady() {
    static const bool ready = [] {
        if (!gtk_init_check())
            return false;
        Gtk::init_gtkmm_internals();
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        return true;
    }();
    return ready;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

FrameMeter::FrameMeter(Gtk::Window& window) : clock(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()))) {
    began = g_signal_connect_swapped(
        clock, "before-paint", G_CALLBACK(+[](FrameMeter* meter) { meter->startedAt = threadSeconds(); }),
        this);
    ended = g_signal_connect_data(clock, "after-paint", G_CALLBACK(+[](FrameMeter* meter) {
                                      meter->seconds += threadSeconds() - meter->startedAt;
                                      ++meter->frames;
                                  }),
                                  this, nullptr, GConnectFlags(G_CONNECT_SWAPPED | G_CONNECT_AFTER));
}

FrameMeter::~FrameMeter() {
    g_signal_handler_disconnect(clock, began);
    g_signal_handler_disconnect(clock, ended);
}

ShownWindow::ShownWindow(const Profile& profile) {
    profile.asCurrent([&] {
        Preferences::resetStandard();
        window = new Gtk::Window();
        window->set_default_size(1400, 900);
        content = Gtk::make_managed<ContentView>(false);
        window->set_child(*content);
        window->present();
    });
    // Until the restored tab's first load has settled, bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    waitForFrame(*window);
}

ShownWindow::~ShownWindow() {
    window->destroy();
    delete window;
    for (int i = 0; i < 20 && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
}

} // namespace orvane::bench

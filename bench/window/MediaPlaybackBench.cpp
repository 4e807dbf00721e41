// A video playing in a tab of the real window, beside a bare WebKit view
// playing the same file in the same process: a plain GTK window of the
// program's window's size with the view where the program shows its own, so
// that both draw as many pixels of page into as large a window. The video is
// a minute of GStreamer's test picture and tone (640 by 360 at 30 frames a
// second, VP8 and Vorbis in WebM), made with gst-launch-1.0 when the
// benchmark starts and served with its page by the benchmark's own server on
// 127.0.0.1. The program's window shows either the one tab or that tab among
// 2,000 in 30 Spaces, the others at text pages of the same server.
//
// Each round measures the program, then the bare view, for the same seconds
// of playback once the video has played a while; the figures are medians of
// the rounds:
//   main_ms_per_s        the main thread's processor time per second of
//                        playback (the video's own clock): the figure;
//   ratio                main_ms_per_s over the bare view's (goal 1.1);
//   frame_ms_per_s       of the main thread's time, what the window's frames
//                        took (layout and drawing), per second of playback;
//   frames_per_s         the window's frames per second of playback;
//   process_ms_per_s     the whole process's processor time, every thread;
//   faults_per_s         the pages the main thread touched for the first
//                        time (memory new to it), per second of playback;
//   reports_per_s        the media reports the page posted to the program;
//   video_frames_per_s   the frames the page presented, and dropped_frames
//                        those it dropped in the whole measure;
//   longest_dispatch_ms  the longest main-loop dispatch on the clock.
// The floor_ figures are the bare view's. ORVANE_BENCH_PLAYBACK_TRACE=1
// prints each measure's start and end on the monotonic clock, to cut a
// profile recorded with `perf record -k CLOCK_MONOTONIC` to one side.
// Needs a display and GStreamer's tools:
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- build/bench/bench-MediaPlaybackBench
#include "common/GeneratedWorkspace.h"
#include "common/TemporaryProfile.h"
#include "window/PageServer.h"
#include "window/WindowBench.h"

#include "platform/GObjectRef.h"
#include "stores/BrowserStore.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <sys/resource.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::bench;

namespace {

constexpr double warmUpSeconds = 2;
constexpr double measuredSeconds = 6;
constexpr double videoSeconds = 60;

// The video, made once a run; empty when GStreamer could not make it.
const std::string& testVideo() {
    static const std::string bytes = [] {
        char* folder = g_dir_make_tmp("orvane-bench-video-XXXXXX", nullptr);
        if (!folder)
            return std::string();
        const std::filesystem::path file = std::filesystem::path(folder) / "video.webm";
        g_free(folder);
        GLibString location(g_shell_quote(("location=" + file.string()).c_str()));
        // audiotestsrc gives 1,024 samples a buffer.
        const std::string command =
            "gst-launch-1.0 -q webmmux name=mux ! filesink " + std::string(location.get()) +
            " videotestsrc num-buffers=" + std::to_string(int(videoSeconds * 30)) +
            " pattern=ball ! video/x-raw,width=640,height=360,framerate=30/1 ! vp8enc deadline=1 cpu-used=8"
            " ! queue ! mux. audiotestsrc num-buffers=" +
            std::to_string(int(videoSeconds * 44100 / 1024) + 1) +
            " volume=0.1 ! audio/x-raw,rate=44100 ! vorbisenc ! queue ! mux.";
        gchar** argv = nullptr;
        if (!g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr))
            return std::string();
        gint status = 0;
        GError* error = nullptr;
        const bool ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                      nullptr, &status, &error);
        g_strfreev(argv);
        if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
            std::fprintf(stderr, "gst-launch-1.0 could not make the video: %s\n",
                         error ? error->message : "it failed");
            g_clear_error(&error);
            return std::string();
        }
        std::ifstream in(file, std::ios::binary);
        std::string made{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::filesystem::remove_all(file.parent_path());
        return made;
    }();
    return bytes;
}

PageServer& pageServer() {
    static PageServer server;
    return server;
}

// What the page tells of its video at one moment.
struct VideoClock {
    double time = 0;
    double frames = 0, dropped = 0;
};

// Asks the page, running the loop until it answers (at most 5 s). A video
// with sound waits for a gesture before it plays, as a user's click on it
// would give; a script from the view counts as one.
std::optional<VideoClock> readVideo(WebKitWebView* view) {
    struct Answer {
        bool done = false;
        std::optional<VideoClock> clock;
    } answer;
    webkit_web_view_evaluate_javascript(
        view,
        "(() => { const v = document.querySelector('video');"
        " if (v && v.paused && !v.ended) v.play();"
        " if (!v || v.paused || !(v.currentTime > 0)) return '';"
        " const q = v.getVideoPlaybackQuality();"
        " return v.currentTime + ' ' + q.totalVideoFrames + ' ' + q.droppedVideoFrames; })()",
        -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            answer->done = true;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (!value)
                return;
            char* text = jsc_value_to_string(value);
            VideoClock clock;
            if (text && std::sscanf(text, "%lf %lf %lf", &clock.time, &clock.frames, &clock.dropped) == 3)
                answer->clock = clock;
            g_free(text);
            g_object_unref(value);
        },
        &answer);
    DispatchMeter loop;
    loop.runUntil([&] { return answer.done; }, 5);
    return answer.clock;
}

// Until the page's video plays (at most 20 s), then a while longer.
bool playing(WebKitWebView* view) {
    DispatchMeter loop;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!readVideo(view)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        loop.runUntil([] { return false; }, 0.2);
    }
    loop.runUntil([] { return false; }, warmUpSeconds);
    return true;
}

double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

long threadMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct Playback {
    double mainPerSecond = 0, framePerSecond = 0, framesPerSecond = 0, processPerSecond = 0,
           faultsPerSecond = 0;
    double reportsPerSecond = 0, videoFramesPerSecond = 0, dropped = 0, longestDispatch = 0;
};

// The view plays on for the measured seconds while the loop runs as the
// application's would; none when the page stopped answering or playing.
std::optional<Playback> measurePlayback(Gtk::Window& window, WebKitWebView* view, const char* side) {
    int reports = 0;
    const gulong reported = g_signal_connect_swapped(webkit_web_view_get_user_content_manager(view),
                                                     "script-message-received::orvaneMediaState",
                                                     G_CALLBACK(+[](int* count) { ++*count; }), &reports);
    FrameMeter frames(window);
    const auto before = readVideo(view);
    frames.reset();
    const double mainStart = threadSeconds(), processStart = processSeconds();
    const long faultsStart = threadMinorFaults();
    DispatchMeter loop;
    const double startedAt = monotonicSeconds();
    loop.runUntil([] { return false; }, measuredSeconds);
    if (std::getenv("ORVANE_BENCH_PLAYBACK_TRACE"))
        std::fprintf(stderr, "playback %s %.6f,%.6f\n", side, startedAt, monotonicSeconds());
    const double main = threadSeconds() - mainStart, process = processSeconds() - processStart;
    const long faults = threadMinorFaults() - faultsStart;
    const auto after = readVideo(view);
    g_signal_handler_disconnect(webkit_web_view_get_user_content_manager(view), reported);
    if (!before || !after)
        return std::nullopt;
    double played = after->time - before->time;
    if (played <= 0)
        played += videoSeconds; // it went round once
    if (played <= 0)
        return std::nullopt;
    Playback figures;
    figures.mainPerSecond = main / played;
    figures.framePerSecond = frames.seconds / played;
    figures.framesPerSecond = frames.frames / played;
    figures.processPerSecond = process / played;
    figures.faultsPerSecond = double(faults) / played;
    figures.reportsPerSecond = reports / played;
    figures.videoFramesPerSecond = (after->frames - before->frames) / played;
    figures.dropped = after->dropped - before->dropped;
    figures.longestDispatch = loop.longestSeconds;
    return figures;
}

// Where the program's window shows its web view.
struct ViewPlace {
    int windowWidth = 0, windowHeight = 0;
    graphene_rect_t bounds{};
};

// The bare view, in a window of the program's window's size, where the
// program shows its view: the window draws as many pixels of page in each
// frame, inside a window as large.
std::optional<Playback> barePlayback(const ViewPlace& place) {
    Gtk::Window window;
    window.set_default_size(place.windowWidth, place.windowHeight);
    GtkWidget* fixed = gtk_fixed_new();
    GtkWidget* view = webkit_web_view_new();
    gtk_widget_set_size_request(view, int(place.bounds.size.width), int(place.bounds.size.height));
    gtk_fixed_put(GTK_FIXED(fixed), view, place.bounds.origin.x, place.bounds.origin.y);
    gtk_window_set_child(window.gobj(), fixed);
    window.present();
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), pageServer().videoPageURL().c_str());
    std::optional<Playback> figures;
    if (playing(WEBKIT_WEB_VIEW(view)))
        figures = measurePlayback(window, WEBKIT_WEB_VIEW(view), "bare");
    window.destroy();
    DispatchMeter settle;
    settle.runUntil([] { return false; }, 1);
    return figures;
}

// The active tab at the video page; the others, when there are others, at
// text pages of the same server.
struct VideoProfile : Profile {
    explicit VideoProfile(int tabCount) {
        markOnboardingDone();
        auto workspace = tabCount == 1
                             ? oneSectionWorkspace(1)
                             : servedWorkspace(pageServer().textPagesPrefix(), generatedWorkspace());
        for (auto& tab : workspace.tabs)
            if (tab.id == workspace.activeTabID)
                tab.url = Url::parse(pageServer().videoPageURL());
        storeWorkspace(workspace);
    }
};

struct Figures {
    std::vector<double> main, frame, frames, process, faults, reports, videoFrames, dropped, longest;
    void add(const Playback& p) {
        main.push_back(p.mainPerSecond);
        frame.push_back(p.framePerSecond);
        frames.push_back(p.framesPerSecond);
        process.push_back(p.processPerSecond);
        faults.push_back(p.faultsPerSecond);
        reports.push_back(p.reportsPerSecond);
        videoFrames.push_back(p.videoFramesPerSecond);
        dropped.push_back(p.dropped);
        longest.push_back(p.longestDispatch);
    }
    void report(benchmark::State& state, const std::string& prefix) const {
        state.counters[prefix + "main_ms_per_s"] = median(main) * 1e3;
        state.counters[prefix + "frame_ms_per_s"] = median(frame) * 1e3;
        state.counters[prefix + "frames_per_s"] = median(frames);
        state.counters[prefix + "process_ms_per_s"] = median(process) * 1e3;
        state.counters[prefix + "faults_per_s"] = median(faults);
        state.counters[prefix + "video_frames_per_s"] = median(videoFrames);
        state.counters[prefix + "dropped_frames"] = median(dropped);
        state.counters[prefix + "longest_dispatch_ms"] = median(longest) * 1e3;
        if (prefix.empty())
            state.counters["reports_per_s"] = median(reports);
    }
};

void BM_VideoPlayback(benchmark::State& state) {
    if (!displayReady()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    if (testVideo().empty()) {
        state.SkipWithError("no video: gst-launch-1.0 with vp8enc, vorbisenc and webmmux is needed");
        return;
    }
    // Fixed thresholds, as GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:
    // glibc.malloc.trim_threshold=134217728 sets them: with glibc's own,
    // which move with what was freed before, either side may give back the
    // top of its heap after each frame and fault the frame's images in anew
    // at the next, about 80,000 pages and a few hundred ms a second more.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    pageServer().serveVideo(testVideo());
    const int tabCount = int(state.range(0));
    VideoProfile profile(tabCount);
    Figures program, bare;
    for (auto _ : state) {
        std::optional<Playback> ours;
        ViewPlace place;
        {
            ShownWindow shown(profile);
            const auto tab = shown.content->store().activeTab();
            WebKitWebView* view = tab ? shown.content->coordinator().existingWebView(tab->id) : nullptr;
            if (view && playing(view)) {
                ours = measurePlayback(*shown.window, view, "program");
                place.windowWidth = shown.window->get_width();
                place.windowHeight = shown.window->get_height();
                if (!gtk_widget_compute_bounds(GTK_WIDGET(view), GTK_WIDGET(shown.window->gobj()),
                                               &place.bounds))
                    ours.reset();
            }
        }
        if (!ours) {
            state.SkipWithError("the program's tab did not play the video");
            return;
        }
        const auto floor = barePlayback(place);
        if (!floor) {
            state.SkipWithError("the bare view did not play the video");
            return;
        }
        program.add(*ours);
        bare.add(*floor);
        state.SetIterationTime(ours->mainPerSecond);
    }
    program.report(state, "");
    bare.report(state, "floor_");
    state.counters["ratio"] = median(program.main) / median(bare.main);
    state.counters["goal_ratio"] = 1.1;
    state.counters["tabs"] = tabCount;
}
BENCHMARK(BM_VideoPlayback)
    ->ArgName("tabs")
    ->Arg(1)
    ->Arg(2000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

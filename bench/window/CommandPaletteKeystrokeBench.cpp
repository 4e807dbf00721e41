// Main-loop cost of one keystroke in the command palette of a real window with
// 100,000 history visits in the active Space, when the field already holds
// 10, 1,000 or 10,000 characters (the last two as a pasted text leaves it). A
// keystroke adds a character or takes the last one away, in turn, as typing
// and correcting do; it reaches the field the way typing does, as a change of
// the field's text.
//
// Counted is the main thread's processor time (waiting for the history read on
// its worker, or for the frame clock, is not):
//   key_ms        the field's change with everything the palette does at once;
//   after_ms      what the loop ran after it until the history read for the
//                 text had arrived and its rows were painted: queued
//                 refreshes, the rows' rebuild on arrival and the frames, less
//                 as many frames of an idle window (the median of those);
//   keystroke_ms  their sum, the figure to hold under one frame (16 ms)
//                 whatever the text's length;
//   longest_ms    the longest single turn of the main loop in that time: a
//                 freeze the user would see;
//   answer_wait_ms the wall time from the key until the history arrived.
// Needs a display:
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session --
//   build/bench/bench-CommandPaletteKeystrokeBench
#include "common/GeneratedWorkspace.h"
#include "common/TemporaryProfile.h"
#include "window/PageServer.h"
#include "window/WindowBench.h"

#include "services/persistence/PersistenceService.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "views/palette/CommandPaletteView.h"
#include "views/window/ContentView.h"

#include <benchmark/benchmark.h>
#include <gtkmm/text.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace orvane;
using namespace orvane::bench;

namespace {

constexpr int visitCount = 100000;

// The tabs' pages, for the whole run.
PageServer& pageServer() {
    static PageServer server;
    return server;
}

// A returning user's profile: a few Spaces of tabs and a long history in the
// Space the window opens on. Its addresses are the server's too: the palette
// looks for the icons of those it lists.
struct HistoryProfile : Profile {
    HistoryProfile() {
        markOnboardingDone();
        const BrowserWindowState state =
            servedWorkspace(pageServer().textPagesPrefix(), generatedWorkspace(3, 60, 6));
        storeWorkspace(state);
        asCurrent([&] {
            PersistenceService service = PersistenceService::makeSharedService();
            std::mt19937 random(5);
            const char* words[] = {"News", "Recipes", "Weather", "Café reviews", "Maps",
                                   "Docs", "Mail",    "Video",   "Forum",        "Shop"};
            const Date start = dateFromReferenceSeconds(790000000);
            for (int i = 0; i < visitCount; ++i) {
                std::string title = std::string(words[random() % 10]) + " page " + std::to_string(i);
                auto url = *Url::parse(pageServer().textPageURL(int(random() % 2000)) + "/path/" +
                                       std::to_string(i));
                service.recordVisit(title, url, state.tabs.front().id, state.activeSpaceID,
                                    start + std::chrono::seconds(i));
            }
            service.waitForPendingWrites();
        });
    }
};

const HistoryProfile& profile() {
    static const HistoryProfile instance;
    return instance;
}

// Words of a pasted paragraph, from a search that matches many visits on.
std::string typedText(std::size_t length) {
    const std::string words = "Recipes page 1 for a slow weekend with friends and a long walk after it, ";
    std::string text;
    while (text.size() < length)
        text += words;
    text.resize(length);
    return text;
}

// Longest dispatch of a main-loop turn, measured around each iteration.
struct LongestTurn {
    double longest = 0;
    void iterate(bool mayBlock) {
        const double start = threadSeconds();
        g_main_context_iteration(nullptr, mayBlock);
        longest = std::max(longest, threadSeconds() - start);
    }
};

void BM_PaletteKeystroke(benchmark::State& state) {
    if (!displayReady()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    ShownWindow shown(profile());
    CommandPaletteModel& paletteModel = shown.content->windowModel().palette();
    const auto [palette, field] = openPalette(shown);
    if (!palette) {
        state.SkipWithError("the palette did not open");
        return;
    }
    const auto length = static_cast<std::size_t>(state.range(0));
    const auto settle = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!palette->model().isHistoryAnswered() && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, TRUE);
        runQueuedWork();
        waitForFrame(*shown.window);
    };
    field->set_text(typedText(length));
    settle();

    FrameMeter meter(*shown.window);
    std::vector<double> idle, keys, after, longest, waits;
    std::vector<int> frames;
    bool adding = true;
    for (auto _ : state) {
        if (const auto frame = idleFrameSeconds(*shown.window, meter))
            idle.push_back(*frame);

        meter.reset();
        const auto wallStart = std::chrono::steady_clock::now();
        const double start = threadSeconds();
        if (adding) {
            int position = field->get_text_length();
            field->insert_text("s", -1, position);
        } else {
            field->delete_text(field->get_text_length() - 1, -1);
        }
        adding = !adding;
        const double typed = threadSeconds();
        LongestTurn turns{typed - start};
        const auto deadline = wallStart + std::chrono::seconds(30);
        while (!palette->model().isHistoryAnswered() && std::chrono::steady_clock::now() < deadline)
            turns.iterate(true);
        const double answeredWall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        // The arrival's rebuild and the frame that shows it.
        for (int turn = 0; turn < 1000 && g_main_context_pending(nullptr); ++turn)
            turns.iterate(false);
        const int framesBefore = meter.frames;
        waitForFrame(*shown.window);
        if (meter.frames == framesBefore)
            turns.iterate(false);
        const double end = threadSeconds();
        keys.push_back(typed - start);
        after.push_back(end - typed);
        frames.push_back(meter.frames);
        longest.push_back(turns.longest);
        waits.push_back(answeredWall);
        state.SetIterationTime(end - start);
    }
    const double idleFrame = median(idle);
    std::vector<double> afterWork, keystrokes;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const double work = std::max(0.0, after[i] - frames[i] * idleFrame);
        afterWork.push_back(work);
        keystrokes.push_back(keys[i] + work);
    }
    state.counters["chars"] = double(length);
    state.counters["key_ms"] = median(keys) * 1e3;
    state.counters["after_ms"] = median(afterWork) * 1e3;
    state.counters["keystroke_ms"] = median(keystrokes) * 1e3;
    state.counters["longest_ms"] = median(longest) * 1e3;
    state.counters["answer_wait_ms"] = median(waits) * 1e3;
    state.counters["idle_frame_ms"] = idleFrame * 1e3;
    paletteModel.dismissCommandPalette();
}
BENCHMARK(BM_PaletteKeystroke)
    ->ArgName("chars")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

} // namespace

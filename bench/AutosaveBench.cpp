// The debounced autosave of a 2,000-tab workspace on real SQLite files: how
// long the main loop is held per save. The write itself runs on the saver's
// worker; "FlushOnMainLoop" writes the same state while the caller waits, for
// comparison.

#include "models/BrowserAgentSnapshot.h"
#include "models/PageActionResult.h"
#include "repositories/SqliteWorkspaceRepository.h"
#include "services/persistence/PersistenceService.h"
#include "stores/BrowserStore.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace orvane;

namespace {

// An engine without pages: the store under measurement only saves.
class NoPages : public WebViewCoordinating {
public:
    void attach(BrowserStore&) override {}
    void attachMiniPlayer(MiniPlayerModel*) override {}
    void attachHoveredLink(HoveredLinkModel*) override {}
    void attachPageState(PageStateModel*) override {}
    void updateWebsiteAppearance(WebsiteAppearance, bool) override {}
    bool hasLoadedWebView(const Uuid&) const override { return false; }
    void load(const Url&, const Uuid&) override {}
    void openInAnotherProgram(const Url&, const std::optional<Uuid>&) override {}
    void ensureLoaded(const BrowserTab&) override {}
    void removeWebView(const Uuid&, HibernationData) override {}
    // Callbacks are answered before the method returns: a page asked to close agrees at once, and
    // the image, text and data requests below finish with an empty result or an error. A caller
    // that waits for its completion is thus never left hanging for want of a page.
    void askPageToClose(const Uuid&, std::function<void()> close) override { close(); }
    void removeWebsiteData(const Uuid&) override {}
    Image wakeSnapshot(const Uuid&) const override { return {}; }
    void snapshotImage(const Uuid&, double, ImageCompletion completion) override { completion({}); }
    void captureVisiblePage(const Uuid&, ImageCompletion completion) override { completion({}); }
    void createWebArchiveData(const Uuid&, DataCompletion completion) override {
        completion(tl::unexpected(WebContentError{}));
    }
    void createPDFData(const Uuid&, DataCompletion completion) override {
        completion(tl::unexpected(WebContentError{}));
    }
    void waitForAIPageContextSettled(const Uuid&, std::function<void()> completion) override { completion(); }
    void readablePageText(const Uuid&, ReadablePageCompletion completion) override {
        completion(std::nullopt);
    }
    void visiblePageControlsText(const Uuid&, TextCompletion completion) override {
        completion(std::nullopt);
    }
    void browserAgentSnapshot(const Uuid&, BrowserAgentSnapshotCompletion completion) override {
        completion(std::nullopt);
    }
    void performAIPageAction(const PageActionProposal&, const Uuid&,
                             PageActionCompletion completion) override {
        completion(PageActionResult::failed({}));
    }
    void waitForBrowserAgentPageSettled(const Uuid&, std::function<void()> completion) override {
        completion();
    }
    void find(const std::string&, FindDirection, const Uuid&, std::function<void(bool)> completion) override {
        completion(false);
    }
    void clearFindSelection(const Uuid&) override {}
    void adjustZoom(const Uuid&, int) override {}
    void resetZoom(const Uuid&) override {}
    void showReader(const Uuid&) override {}
    void hideReader(const Uuid&) override {}
    void probeReaderAvailability(const Uuid&) override {}
    void requestMediaState(const Uuid&) override {}
    void toggleMediaMute(const Uuid&) override {}
    void toggleMediaPlayback(const Uuid&) override {}
    void pauseMediaPlayback(const Uuid&) override {}
    void seekMediaBy(const Uuid&, double) override {}
    void seekMediaTo(const Uuid&, double) override {}
    void detachMiniPlayerWebView(const Uuid&) override {}
    void prepareMiniPlayerReturn(const Uuid&, ImageCompletion completion) override { completion({}); }
    std::optional<SiteSecuritySummary> siteSecuritySummary(const Uuid&) const override {
        return std::nullopt;
    }
    bool canGoBack(const Uuid&) const override { return false; }
    bool canGoForward(const Uuid&) const override { return false; }
    void goBack(const Uuid&) override {}
    void goForward(const Uuid&) override {}
    void reload(const Uuid&) override {}
    void reloadFromOrigin(const Uuid&) override {}
    void stopLoading(const Uuid&) override {}
};

// Builds the same shape on every run. Spaces come first because each tab copies the id of its
// Space. Tab t goes to Space t % 30 at position t / 30, so tab 61 is in Space 1 with sortOrder 2.
// As 2,000 is 66 * 30 + 20, Spaces 0 to 19 hold 67 tabs and the other ten hold 66.
BrowserWindowState workspace() {
    BrowserWindowState state;
    for (int s = 0; s < 30; ++s) {
        BrowserSpace::Fields fields;
        fields.name = "Space " + std::to_string(s);
        state.spaces.emplace_back(std::move(fields));
    }
    for (int t = 0; t < 2000; ++t) {
        BrowserTab::Fields fields;
        fields.spaceID = state.spaces[static_cast<std::size_t>(t % 30)].id;
        fields.title = "Tab " + std::to_string(t);
        // The host repeats every 97 tabs while the path stays unique: tab 100 gets
        // site3.example/page/100.
        fields.url =
            Url::parse("https://site" + std::to_string(t % 97) + ".example/page/" + std::to_string(t));
        fields.sortOrder = t / 30;
        state.tabs.emplace_back(std::move(fields));
    }
    state.activeSpaceID = state.spaces[0].id;
    state.activeTabID = state.tabs[0].id;
    return state;
}

// A store over a real database file in a temporary folder. Time is virtual, so the debounce passes
// when advance() is called and no benchmark sleeps through it. The folder is declared first
// because the constructor needs its path for everything else.
struct Window {
    // The random part keeps two runs, or two Windows in one run, from sharing a database.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvane-autosave-" + Uuid::random().string());
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::unique_ptr<PersistenceService> persistence;
    std::unique_ptr<BrowserStore> store;

    Window() {
        std::filesystem::create_directories(folder);
        persistence = std::make_unique<PersistenceService>(folder / "Bench.sqlite",
                                                           PersistenceSyncConfiguration::localOnly());
        // The workspace is written before the store is built on the same persistence service, so
        // the store starts from the full set of tabs that change() later indexes.
        persistence->saveState(workspace());
        BrowserStore::Collaborators collaborators;
        collaborators.workspaceRepository = std::make_shared<SqliteWorkspaceRepository>(*persistence);
        collaborators.webCoordinator = std::make_shared<NoPages>();
        collaborators.scheduler = scheduler;
        store = std::make_unique<BrowserStore>(collaborators);
        // If building the store has scheduled a save, it is run and written here, outside the
        // timings. The first measured iteration then pays for its own change only.
        scheduler->advance(Seconds(0.3));
        store->waitForSessionWrites();
    }
    ~Window() {
        // The order matters: the store goes first because its repository was made from
        // *persistence, then the service that has the database open, and the folder last.
        store.reset();
        persistence.reset();
        std::error_code ignored;
        // The overload with an error code reports a failed removal without throwing, which in a
        // destructor would end the program.
        std::filesystem::remove_all(folder, ignored);
    }
    // One changed title, as a page load reports it.
    void change(int n) {
        // Walks through the tabs and wraps at the end, so an empty workspace would divide by zero.
        // With 2,000 tabs, n = 1 and n = 2001 both pick index 1 but set the titles "1" and "2001",
        // so a later pass still brings a new title and not a repeat the store could ignore.
        const auto& tab = store->tabs()[static_cast<std::size_t>(n) % store->tabs().size()];
        store->updateTabFromWebView(tab.id, std::to_string(n), tab.url);
    }
};

// Main-loop time of one debounced save: the snapshot and the hand-over.
void DebouncedAutosaveMainLoopTime(benchmark::State& state) {
    Window window;
    int n = 0;
    for (auto _ : state) {
        // Making the change is kept out of the timing, so that only what the elapsed debounce sets
        // off is counted.
        state.PauseTiming();
        window.change(++n);
        state.ResumeTiming();
        window.scheduler->advance(Seconds(0.3)); // the debounce fires: snapshot, then the worker writes
        state.PauseTiming();
        // The worker finishes with the clock stopped. Without this wait its write could run into
        // the next iteration and disturb that snapshot.
        window.store->waitForSessionWrites();
        state.ResumeTiming();
    }
    state.counters["tabs"] = static_cast<double>(window.store->tabs().size());
}
BENCHMARK(DebouncedAutosaveMainLoopTime)->Unit(benchmark::kMillisecond);

// The same save written while the main loop waits.
void FlushOnMainLoop(benchmark::State& state) {
    Window window;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.change(++n);
        state.ResumeTiming();
        // The whole save is inside the timing here. The virtual clock is not advanced in this
        // loop, so the debounce started by change() does not elapse and the flush is what writes
        // the state.
        window.store->flushSession();
    }
}
BENCHMARK(FlushOnMainLoop)->Unit(benchmark::kMillisecond);

} // namespace

// The command palette's model over a real store: candidate rows, inline
// completion, selection, layout and running the chosen row.

#include "platform/Preferences.h"
#include "services/pages/NavigationService.h"
#include "stores/CommandPaletteModel.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The parse result is dereferenced without a check, so the text must be an address that parses.
Url url(const std::string& text) {
    return *Url::parse(text);
}

// History is read on a worker: the rows for a text come a few main-loop turns
// after it is typed.
void awaitHistory(const CommandPaletteModel& model) {
    // A fatal assertion in a helper returns only from the helper: after a timeout the failure is
    // recorded, but the calling test runs on with whatever rows it has.
    ASSERT_TRUE(runMainLoopUntil([&] { return model.isHistoryAnswered(); }, 5));
}

// GoogleTest builds a new fixture for each test, so visits, tabs and palette state set up by one
// test do not reach the next through these members.
class CommandPaletteTest : public EnvironmentTest {
protected:
    // "home" (active) and "zqtab" in Space "S"; "far" in Space "T".
    static WorkspaceBuilder workspace() {
        WorkspaceBuilder w;
        w.space("S");
        w.space("T");
        // Access times run upwards, so "home" at 10 was used after "zqtab" at 5. The "zq" names
        // give the tests a start of text that no search provider they use shares.
        w.tab("S", "home", {.accessedAt = 10, .url = "https://home.example/start"});
        w.tab("S", "zqtab", {.sortOrder = 1, .accessedAt = 5, .url = "https://zqtab.example/"});
        w.tab("T", "far", {.url = "https://zqfar.example/"});
        w.activate("S", "home");
        return w;
    }

    // Declared before the two references below, which bind to objects reached through it; members
    // are initialised in declaration order, so moving it down would bind them too early.
    StoreHarness harness{workspace().state};
    BrowserStore& store = *harness.store;
    CommandPaletteModel& model = harness.window->palette();

    // Records the visit in the active Space. A larger number for the time means a newer visit,
    // which is what the tests of order rely on.
    void visit(const std::string& title, const std::string& address, double at) {
        harness.history->record(HistoryVisit(Uuid::random(), title, url(address), harness.idOf("home"),
                                             store.activeSpaceID(), harness.at(at)));
    }
    // Ends only when history has answered for this text, so rows read afterwards are complete.
    // Tests that look at the rows before the answer spell out these steps themselves and leave out
    // the wait.
    void open(bool newTab, const std::string& text = "") {
        newTab ? model.openNewTabCommandPalette() : model.openCommandPalette();
        model.reset();
        model.setQuery(text);
        awaitHistory(model);
    }
    // Keeps the order of the rows, so a position in the result is also the row's index in the
    // model.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& row : model.visibleCommands())
            out.push_back(row.title);
        return out;
    }
};

TEST_F(CommandPaletteTest, TypedTextLeadsWithSearchOrGoInTheModeItWasOpenedIn) {
    // The palette is not dismissed between the two passes, so the second one also shows that
    // opening it again changes the mode.
    for (bool newTab : {true, false}) {
        open(newTab, "foo bar");
        const auto rows = model.visibleCommands();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].title, "Search or Go to \"foo bar\"");
        EXPECT_EQ(rows[0].detail, newTab ? "Open in new tab" : "Open in current tab");
        EXPECT_EQ(rows[0].action.kind, PaletteAction::Kind::navigate);
        EXPECT_EQ(rows[0].action.text, "foo bar");
    }
    // Blanks around the text are trimmed; blanks alone are an empty field.
    open(false, "   ");
    // Three blanks give the provider row of an empty field, not a "Search or Go to" row holding
    // blanks.
    EXPECT_EQ(model.visibleCommands().front().style.kind, PaletteCommandStyle::Kind::provider);
}

TEST_F(CommandPaletteTest, EmptyFieldShowsTheEngineASearchReallyUses) {
    struct Case {
        std::optional<std::string> stored;
        std::string expected;
    };
    // The case without a stored value has to come first, since a value written by an earlier case
    // is not removed. "kagi" follows "bing", so its "google" shows that an unknown choice falls
    // back to the default and not to the last valid one.
    const Case cases[] = {
        {std::nullopt, "google"}, {"bing", "bing"}, {"kagi", "google"}, {"nonsense", "google"}};
    for (const auto& c : cases) {
        if (c.stored)
            Preferences::standard().setString("Orvane.Settings.ZuvOption.DefaultSearchProvider", *c.stored);
        open(false);
        const auto rows = model.visibleCommands();
        ASSERT_FALSE(rows.empty());
        ASSERT_TRUE(rows[0].provider());
        EXPECT_EQ(rows[0].provider()->id(), c.expected);
        // The same engine navigation sends plain text to.
        const auto destination = NavigationService().destinationURL("cats", store.defaultSearchProviderID());
        // Only the hosts are compared, because the destination also carries the search for "cats"
        // while the base address does not.
        EXPECT_EQ(destination->host(), rows[0].provider()->baseURL().host());
    }
}

TEST_F(CommandPaletteTest, EmptyFieldListsRecentPagesAndOtherTabsButNotTheActivePage) {
    // At 20 this is the newest visit, so its absence below comes from being the active tab's
    // address and not from its age.
    visit("Start", "https://home.example/start", 20);
    visit("Recent", "https://recent.example/", 15);
    open(false);
    const auto rows = titles();
    ASSERT_GE(rows.size(), 3u);
    // Row 0 is the search provider's, so the pages start at 1.
    EXPECT_EQ(rows[1], "Recent");
    EXPECT_EQ(rows[2], "zqtab");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Start"), 0);
    // "far" is open, but in Space "T" while "S" is active.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "far"), 0);
}

TEST_F(CommandPaletteTest, ProviderKeywordsAndPastSearchesPerEngine) {
    // A keyword's first letters complete to the provider's site.
    open(false, "you");
    auto rows = model.visibleCommands();
    // Stops the test here if a row is missing, as the lines below index into the list.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "YouTube");
    EXPECT_EQ(rows[1].title, "Search or Go to \"you\"");
    EXPECT_EQ(model.headerSearchProvider()->id(), "youtube");

    // Tab turns the keyword into the chip; past searches of that engine show.
    const auto* google = NavigationService::searchProvider("google");
    const auto* bing = NavigationService::searchProvider("bing");
    // Two of these searches differ only in letter case and the third belongs to another engine.
    // With the Google chip one row must remain: "cats" from 30, not "Cats" from 20, and not
    // "dogs", though 25 is newer than 20.
    visit("cats - Google", google->searchURL("cats")->absoluteString(), 30);
    visit("Cats - Google", google->searchURL("Cats")->absoluteString(), 20);
    visit("dogs - Bing", bing->searchURL("dogs")->absoluteString(), 25);
    open(false, "google");
    // Takes the query "google" as the keyword, selects that provider and empties the query.
    model.activateSearchProviderFromQuery();
    ASSERT_TRUE(model.selectedSearchProvider());
    EXPECT_EQ(model.selectedSearchProvider()->id(), "google");
    EXPECT_EQ(model.query(), "");
    // The text went from "google" to empty, so the answer awaited in open() no longer fits and a
    // second one is needed.
    awaitHistory(model);
    // Compares the whole list: with a chip and no text there is no provider row and no open tab,
    // only past searches.
    EXPECT_EQ(titles(), (std::vector<std::string>{"cats"}));

    model.setQuery("ca");
    awaitHistory(model);
    rows = model.visibleCommands();
    ASSERT_GE(rows.size(), 2u);
    // With a chip the first row is titled with the bare text and searches that engine, in place of
    // the "Search or Go to" row.
    EXPECT_EQ(rows[0].title, "ca");
    EXPECT_EQ(rows[0].action.kind, PaletteAction::Kind::searchProvider);
    EXPECT_EQ(rows[1].title, "cats");
    EXPECT_EQ(rows[1].sourceLabel, "History");
}

TEST_F(CommandPaletteTest, InlineCompletionPrefersProvidersThenHistoryThenTabs) {
    struct Case {
        const char* name;
        std::string query;
        bool withHistory;
        std::optional<std::string> text; // none: no completion
        std::optional<std::string> provider;
    };
    const Case cases[] = {
        {"provider host beats its name", "You", false, "youtube.com", "youtube"},
        {"a host loses www. and en.", "wikip", false, "wikipedia.org", "wikipedia"},
        {"history before open tabs", "zq", true, "zqhist.example", std::nullopt},
        {"open tabs of the active Space", "zq", false, "zqtab.example", std::nullopt},
        {"trailing blank ends the completion", "zq ", true, std::nullopt, std::nullopt},
        {"a host typed in full completes nothing", "zqtab.example", false, std::nullopt, std::nullopt},
        {"an address visited, typed in full, is kept", "https://zqhist.example/page", true, std::nullopt,
         std::nullopt},
        {"the start of an address completes to the newest", "https://zqhist.example/pa", true,
         "https://zqhist.example/page?old=54", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own store, as visits recorded for one would otherwise complete the
        // text of the next: "zq" without history must not find "zqhist.example".
        StoreHarness local(workspace().state);
        if (c.withHistory)
            for (const auto& [address, at] : {std::pair{"https://zqhist.example/page", 1},
                                              std::pair{"https://zqhist.example/page?old=54", 2}})
                local.history->record(HistoryVisit(Uuid::random(), "Hist", url(address), local.idOf("home"),
                                                   local.store->activeSpaceID(), local.at(at)));
        CommandPaletteModel& palette = local.window->palette();
        local.window->palette().openCommandPalette();
        palette.reset();
        palette.setQuery(c.query);
        // A completion read before this could still come from an open tab, since history takes
        // precedence only once it has arrived.
        awaitHistory(palette);
        const auto suggestion = palette.autocompleteSuggestion();
        // Compared before the dereferences below, so both sides are known to hold a value, or
        // neither does.
        ASSERT_EQ(suggestion.has_value(), c.text.has_value());
        if (!suggestion)
            continue;
        EXPECT_EQ(suggestion->text, *c.text);
        // The suffix is what follows the typed length, whatever the case of the typed letters:
        // "You" with "youtube.com" leaves "tube.com".
        EXPECT_EQ(suggestion->suffix, c.text->substr(c.query.size()));
        // Completions from history or tabs carry no provider, which is mapped to an empty optional
        // so that one comparison serves both outcomes.
        EXPECT_EQ(suggestion->provider ? std::optional(suggestion->provider->id()) : std::nullopt,
                  c.provider);
    }
}

// A repository whose reads wait until let through, as a busy database would.
class GatedHistory : public InMemoryHistoryRepository {
public:
    // Notes the text first and blocks afterwards, so a test can see that a read has begun while it
    // is still held. The lock ends with the inner block, before the base class does the actual
    // read.
    std::vector<HistoryVisit> recentVisits(std::string_view matching, std::optional<Uuid> spaceID,
                                           int limit) override {
        {
            std::unique_lock lock(gate_);
            // Reads without a text fetch the recent pages and are left out, so the list holds just
            // the texts searched for.
            if (!matching.empty())
                asked_.emplace_back(matching);
            // Waiting releases the mutex, so open() and asked() can be called meanwhile. The
            // predicate covers spurious wake-ups and lets a read pass at once when the gate is
            // already open.
            opened_.wait(lock, [&] { return open_; });
        }
        return InMemoryHistoryRepository::recentVisits(matching, spaceID, limit);
    }
    void open(bool open) {
        std::lock_guard lock(gate_);
        open_ = open;
        opened_.notify_all();
    }
    // Returns a copy made under the lock, because the worker may append while the test looks at
    // the result.
    std::vector<std::string> asked() {
        std::lock_guard lock(gate_);
        return asked_;
    }

private:
    // Guards both open_ and asked_, which the worker and the test's thread share.
    std::mutex gate_;
    std::condition_variable opened_;
    // Starts shut, so reads block until a test calls open(true).
    bool open_ = false;
    std::vector<std::string> asked_;
};

TEST_F(CommandPaletteTest, HistoryArrivesAfterTheKeystrokeAndTheNewestTextWins) {
    // Shared with the search, while the test keeps its own pointer to open the gate and look at
    // the texts asked for.
    auto history = std::make_shared<GatedHistory>();
    const Uuid space = Uuid::random();
    for (const char* address : {"https://alpha.example/", "https://alpine.example/", "https://alps.example/"})
        history->insert(
            HistoryVisit(Uuid::random(), address, url(address), Uuid::random(), space, harness.at(1)));
    PaletteHistorySearch search(history);
    int answers = 0;
    search.signalAnswered().connect([&] { ++answers; });

    // None of these waits for the database, held shut meanwhile.
    search.search("al", space);
    // The worker must have taken "al" before more is typed; otherwise "alp" could replace it
    // unread, and the list of texts asked for would differ from run to run.
    ASSERT_TRUE(runMainLoopUntil([&] { return history->asked().size() == 1; }, 5));
    search.search("alp", space);
    search.search("alpi", space);
    // Gives a wrongly delivered answer some main-loop time to arrive, so that the two checks below
    // mean something.
    runMainLoopFor(0.05);
    EXPECT_FALSE(search.answer());
    EXPECT_FALSE(search.isAnswered());

    history->open(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return search.isAnswered(); }, 5));
    // Keeps the loop running after the first answer, so a late signal for "al" would be counted
    // too.
    runMainLoopFor(0.05);
    // The read for "al" ran to its end but was never shown; "alp", replaced
    // before its turn, was never read.
    EXPECT_EQ(history->asked(), (std::vector<std::string>{"al", "alpi"}));
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(search.answer());
    EXPECT_EQ(search.answer()->text, "alpi");
    ASSERT_EQ(search.answer()->matching.size(), 1u);
    EXPECT_EQ(search.answer()->matching[0].title(), "https://alpine.example/");
    // The recent pages do not depend on the text: all three are there although one matches.
    EXPECT_EQ(search.answer()->recent.size(), 3u);

    // The same text again reads nothing; a new opening forgets the answer.
    search.search("alpi", space);
    // Checked without running the main loop: the repeated text is answered at once from the result
    // already held.
    EXPECT_TRUE(search.isAnswered());
    search.clear();
    EXPECT_FALSE(search.answer());
}

TEST_F(CommandPaletteTest, TypingShowsOnlyHistoryOfTheTextUntilItsOwnArrives) {
    visit("Zq history page", "https://zqhist.example/page", 20);
    visit("Zq other page", "https://zqother.example/", 19);
    // Both visits match "zq", so both are in the rows that the longer text then narrows.
    open(false, "zq");
    auto rows = titles();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Zq other page"), rows.end());
    // Before the longer text's answer: the rows already read that match it.
    model.setQuery("zqh");
    // The main loop must not run between setting the text and the checks below, or the new answer
    // could arrive and hide what is tested.
    EXPECT_FALSE(model.isHistoryAnswered());
    rows = titles();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Zq history page"), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "Zq other page"), rows.end());
    // The completion too is taken from the rows already read, without waiting for the new answer.
    EXPECT_EQ(model.autocompleteSuggestion()->text, "zqhist.example");
}

TEST_F(CommandPaletteTest, SelectionWrapsAroundTheVisibleRows) {
    open(false, "zq");
    // Taken after history has answered, so the number of rows stays the same during the moves
    // below.
    const int count = static_cast<int>(model.visibleCommands().size());
    ASSERT_GT(count, 1);
    // The highlight starts at row 0, so one step up wraps to the last row.
    model.moveSelection(-1);
    EXPECT_EQ(model.selectedCommandIndex(), count - 1);
    model.moveSelection(1);
    EXPECT_EQ(model.selectedCommandIndex(), 0);
    model.moveSelection(1);
    EXPECT_EQ(model.selectedCommandIndex(), 1);
    // A new text highlights the first row again.
    model.setQuery("zqt");
    EXPECT_EQ(model.selectedCommandIndex(), 0);

    // History arriving after a move keeps the row the user moved to.
    visit("Zq first", "https://zqfirst.example/", 30);
    model.dismissCommandPalette();
    // Spelled out instead of calling open(), which would wait for history; the moves have to
    // happen before it arrives.
    model.openCommandPalette();
    model.reset();
    model.setQuery("zq");
    model.moveSelection(1);
    // Down and up end on row 0 again, but as the user's choice. That choice must be kept, unlike
    // the highlight a new text sets by itself.
    model.moveSelection(-1);
    EXPECT_EQ(model.visibleCommands()[0].title, "zqtab") << "the open tab completes the text so far";
    awaitHistory(model);
    EXPECT_EQ(model.visibleCommands()[0].title, "Zq first") << "the visit completes it now";
    // The selection follows the row, not its index: "zqtab" was at 0 and has been pushed down by
    // "Zq first".
    EXPECT_EQ(model.visibleCommands()[static_cast<std::size_t>(model.selectedCommandIndex())].title, "zqtab");
}

TEST_F(CommandPaletteTest, ReturnOnTheUntouchedAddressOpensItInPlace) {
    const auto tabsBefore = store.tabs().size();
    const auto home = store.activeTabID();
    model.focusAddressBar();
    model.reset();
    awaitHistory(model);
    ASSERT_TRUE(model.opensCurrentAddress());
    // An index of -1 means that no row is selected, so Return acts on the address itself.
    EXPECT_EQ(model.selectedCommandIndex(), -1) << "no suggestion is highlighted over the address";
    model.performSelectedCommand();
    EXPECT_FALSE(model.isCommandPalettePresented());
    // Drops the engine calls made so far. It has to come before runDue(), where the deferred
    // action runs, so that the single load counted below is the one Return caused.
    harness.engine->clearCalls();
    harness.scheduler->runDue();
    EXPECT_EQ(store.activeTabID(), home) << "Return switched to another tab";
    EXPECT_EQ(store.tabs().size(), tabsBefore);
    const auto loads = harness.engine->callsNamed("load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].id, *home);
    EXPECT_EQ(store.activeTab()->url->absoluteString(), "https://home.example/start");

    // Down moves onto the first suggestion, Up from the address to the last;
    // an edited text highlights its first row as ever.
    model.focusAddressBar();
    model.reset();
    // History is not awaited here; the count still holds for the moves below because the main loop
    // does not run in between.
    const int count = static_cast<int>(model.visibleCommands().size());
    model.moveSelection(1);
    EXPECT_EQ(model.selectedCommandIndex(), 0);
    // Puts the selection back to -1, so the step up starts from the address and not from the first
    // row.
    model.reset();
    model.moveSelection(-1);
    EXPECT_EQ(model.selectedCommandIndex(), count - 1);
    model.setQuery("https://home.example/star");
    EXPECT_EQ(model.selectedCommandIndex(), 0);
    model.dismissCommandPalette();
}

TEST_F(CommandPaletteTest, LayoutSizes) {
    open(false);
    EXPECT_EQ(model.paletteWidth(900), 600);
    // Two thirds of the window would be 800 here, so the width is held at 750; 900 and 300 give
    // the plain two thirds, 600 and 200.
    EXPECT_EQ(model.paletteWidth(1200), 750);
    EXPECT_EQ(model.paletteWidth(300), 200);
    EXPECT_EQ(model.anchoredPaletteHeight(), 404);
    EXPECT_EQ(model.resultsAreaHeight(0), 22);
    EXPECT_EQ(model.resultsAreaHeight(1), 68);
    // The 1 is added between the header and the results. With six rows the parts sum to the
    // anchored height, 404, so the two calculations must change together.
    EXPECT_EQ(model.paletteHeaderHeight() + 1 + model.resultsAreaHeight(6), 404);
    // The position is the palette's centre: half of 900 and half of 700.
    EXPECT_EQ(model.palettePosition(900, 700, 600), std::make_pair(450.0, 350.0));

    model.dismissCommandPalette();
    model.focusSidebarAddressBar();
    // The sidebar's form leaves 10 of the window's width free: 300 gives 290. At 600 it stops at
    // 440, and at 8, where the difference would be negative, it is 0.
    EXPECT_EQ(model.paletteWidth(300), 290);
    EXPECT_EQ(model.paletteWidth(600), 440);
    EXPECT_EQ(model.paletteWidth(8), 0);
    EXPECT_EQ(model.anchoredPaletteHeight(), 333);
    EXPECT_EQ(model.resultsAreaHeight(6), 270);
    // Also a centre: half the width of 440 plus 5 gives 225, and half the height of 333 plus 44
    // gives 210.5, so the palette sits near the top left corner.
    EXPECT_EQ(model.palettePosition(600, 700, 440), std::make_pair(225.0, 210.5));
}

TEST_F(CommandPaletteTest, OpenTabsMatchByAddressWithOnlySchemeAndHostCaseFree) {
    // Scheme and host are lowered, the path keeps its capital "S", and one closing slash is
    // dropped. Just one goes: in the next check "//" becomes "/".
    EXPECT_EQ(CommandPaletteModel::normalizedURLKey("HTTPS://Home.EXAMPLE/Start/"),
              "https://home.example/Start");
    EXPECT_EQ(CommandPaletteModel::normalizedURLKey("https://a.example//"), "https://a.example/");
    EXPECT_TRUE(model.openTab(url("HTTPS://HOME.example/start/")));
    // Two pages whose paths differ in case are different pages.
    EXPECT_FALSE(model.openTab(url("https://home.example/START")));
    EXPECT_FALSE(model.openTab(url("https://zqfar.example/"))) << "tabs of other Spaces are never offered";
}

TEST_F(CommandPaletteTest, RunningARowClosesThePaletteThenActsOnTheStore) {
    const auto before = store.tabs().size();
    open(true, "https://typed.example/page");
    model.performSelectedCommand();
    EXPECT_FALSE(model.isCommandPalettePresented());
    EXPECT_EQ(store.tabs().size(), before) << "the action runs one main-loop turn later";
    // Runs the deferred action. Without this call the store would stay as it was when the palette
    // closed.
    harness.scheduler->runDue();
    ASSERT_EQ(store.tabs().size(), before + 1);
    EXPECT_EQ(store.activeTab()->url->absoluteString(), "https://typed.example/page");

    // A chip's search goes to the current tab when not opened for a new tab.
    const auto active = store.activeTabID();
    open(false, "bing");
    model.activateSearchProviderFromQuery();
    model.setQuery("weather");
    // History is not awaited: the row searching for the typed text is first from the start, so
    // Return works before any answer.
    model.performSelectedCommand();
    harness.scheduler->runDue();
    EXPECT_EQ(store.activeTabID(), active);
    EXPECT_EQ(store.activeTab()->url, NavigationService::searchProvider("bing")->searchURL("weather"));

    // "New Tab" opens the palette again in new-tab mode.
    open(false, "New Tab");
    // A copy of the rows, so the one passed to run() stays valid while the palette closes and its
    // own rows change.
    const auto rows = model.visibleCommands();
    const auto row = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r.title == "New Tab"; });
    ASSERT_NE(row, rows.end());
    model.run(*row);
    harness.scheduler->runDue();
    EXPECT_TRUE(model.isCommandPalettePresented());
    EXPECT_TRUE(model.commandPaletteOpensNewTab());
}

} // namespace

TEST_F(CommandPaletteTest, HeaderNamesTheProviderTheTextIsHeadingFor) {
    // Uses a workspace of its own: the active tab is a search-results page, needed for the resumed
    // search at the end, and two tabs share a provider's host, one of them titled with another
    // provider's keyword.
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "results", {.accessedAt = 10, .url = "https://www.google.com/search?q=orvane+browser"});
    w.tab("S", "Cute cats", {.sortOrder = 1, .accessedAt = 5, .url = "https://www.reddit.com/r/cats"});
    w.tab("S", "wiki", {.sortOrder = 2, .accessedAt = 4, .url = "https://www.reddit.com/r/wiki"});
    w.activate("S", "results");
    StoreHarness local{w.state};
    BrowserStore& s = *local.store;
    CommandPaletteModel& m = local.window->palette();
    // The host begins with "yt", so this visit completes that text and competes with the keyword
    // of the same letters.
    local.history->record(HistoryVisit(Uuid::random(), "yt music fans", url("https://ytfans.example/"),
                                       local.idOf("results"), s.activeSpaceID(), local.at(20)));

    struct Case {
        const char* name;
        std::string query;
        std::optional<std::string> chip;   // provider chosen as the chip first
        std::optional<std::string> select; // title of the row to select
        std::optional<std::string> header;
    };
    // The last two cases separate title from host. Both selected tabs are on reddit.com, but "Cute
    // cats" is no keyword, so the host decides, while "wiki" is one and gives "wikipedia".
    const Case cases[] = {
        {"full name, any case, blanks inside", "YOU TUBE", {}, {}, "youtube"},
        {"alias", "Twitter", {}, {}, "x"},
        {"first letters: the first provider in table order", "yo", {}, {}, "youtube"},
        {"keyword and search terms", "youtube cats", {}, {}, std::nullopt},
        {"with a chip nothing else counts", "youtube", "google", {}, std::nullopt},
        {"a history completion hides the keyword", "yt", {}, {}, std::nullopt},
        {"a provider completion shows its provider", "redd", {}, {}, "reddit"},
        {"a selected tab on a provider's site", "cats", {}, "Cute cats", "reddit"},
        {"a selected row titled with a keyword wins over its host", "iki", {}, "wiki", "wikipedia"},
    };
    for (const auto& c : cases) {
        m.openNewTabCommandPalette();
        m.reset();
        if (c.chip)
            m.setSelectedSearchProvider(*NavigationService::searchProvider(*c.chip));
        m.setQuery(c.query);
        awaitHistory(m);
        if (c.select) {
            const auto rows = m.visibleCommands();
            const auto found = std::find_if(
                rows.begin(), rows.end(), [&](const PaletteCommand& row) { return row.title == *c.select; });
            ASSERT_NE(found, rows.end()) << c.name;
            // A new text highlights row 0, so moving by the row's index lands exactly on it.
            m.moveSelection(static_cast<int>(found - rows.begin()));
        }
        const auto header = m.headerSearchProvider();
        EXPECT_EQ(header ? std::optional(header->id()) : std::nullopt, c.header) << c.name;
        m.dismissCommandPalette();
    }

    // Typing over a search-results page resumes its search: no provider.
    m.focusAddressBar();
    m.reset();
    ASSERT_TRUE(m.isResumingSearchURL());
    EXPECT_EQ(m.headerSearchProvider(), std::nullopt);
    // Without the chip and resumed search the keyword names the provider.
    m.setQuery("yt");
    awaitHistory(m);
    EXPECT_EQ(m.headerSearchProvider(), std::nullopt) << "still the history completion";
    // No visit or tab here has a host starting with "bing", so no such completion stands in the
    // keyword's way.
    m.setQuery("bing");
    ASSERT_TRUE(m.headerSearchProvider());
    EXPECT_EQ(m.headerSearchProvider()->id(), "bing");
}

// Case is ignored as Unicode folds it, in any locale: the lower-case start of
// a Turkish or German title finds its tab, as "ss" finds "ß"; a letter typed
// without its accent still does not match the letter with it.
class CommandPaletteCaseTest : public EnvironmentTest {
protected:
    static WorkspaceBuilder workspace() {
        WorkspaceBuilder w;
        w.space("S");
        w.tab("S", "home", {.accessedAt = 10, .url = "https://home.example/"});
        w.tab("S", "İstanbul Havalimanı", {.sortOrder = 1, .url = "https://ist.example/"});
        w.tab("S", "Instagram • Giriş", {.sortOrder = 2, .url = "https://insta.example/"});
        w.tab("S", "Hauptstraße 5", {.sortOrder = 3, .url = "https://street.example/"});
        w.tab("S", "Café Noir", {.sortOrder = 4, .url = "https://noir.example/"});
        w.activate("S", "home");
        return w;
    }
    StoreHarness harness{workspace().state};
};

TEST_F(CommandPaletteCaseTest, TabsAreFoundByTheirTitlesCaseFoldedButNotWithoutTheirAccents) {
    CommandPaletteModel& model = harness.window->palette();
    struct Case {
        std::string typed;
        std::vector<std::string> found;
    };
    // "GIRIŞ" finds "Giriş" only if "I" folds to "i", which Turkish lower-casing would not do.
    // "STRASSE" also matches inside a word. Apart from "insta", none of these texts occurs in a
    // tab's address, so those matches must come from the title.
    const Case cases[] = {
        {"istanbul", {"İstanbul Havalimanı"}},
        {"İSTANBUL", {"İstanbul Havalimanı"}},
        {"insta", {"Instagram • Giriş"}},
        {"GIRIŞ", {"Instagram • Giriş"}},
        {"hauptstrasse", {"Hauptstraße 5"}},
        {"STRASSE", {"Hauptstraße 5"}},
        {"CAFÉ", {"Café Noir"}},
        {"cafe noir", {}},
    };
    for (const auto& c : cases) {
        model.openNewTabCommandPalette();
        model.reset();
        model.setQuery(c.typed);
        awaitHistory(model);
        // Keeps just the rows that switch to a tab, since the typed text also yields rows of other
        // kinds, such as the search itself.
        std::vector<std::string> tabs;
        for (const auto& row : model.visibleCommands())
            if (row.action.kind == PaletteAction::Kind::switchTab)
                tabs.push_back(row.title);
        // Compares the whole list, so an additional tab fails the case as much as a missing one,
        // and "cafe noir" must find none.
        EXPECT_EQ(tabs, c.found) << c.typed;
        model.dismissCommandPalette();
    }
}

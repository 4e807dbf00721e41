/*
 * Drives a whole browser window against recording doubles and checks start-up, onboarding, the tab
 * switcher, the palette, copying, captures, exports and find. A test writes its preferences and
 * environment variables first, builds a workspace state and then constructs a Window, whose
 * start-up depends on both. It then calls the store or one of the window's models and reads the
 * outcome from the models, the doubles or the disk. The doubles here answer inside the call, and
 * time passes through the virtual scheduler, so a test can stop just short of a delay and just
 * past it. Two tests call static functions alone and need no window.
 */
#include "platform/WindowPlatform.h"
#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include "models/MarkdownLink.h"
#include "models/PageZoomSteps.h"
#include "platform/Preferences.h"
#include "services/pages/PageFileNames.h"
#include "services/pages/TabSnapshotStore.h"
#include "stores/CommandPaletteModel.h"
#include "stores/CopiedURLToastModel.h"
#include "stores/DownloadsStore.h"
#include "stores/FindBarModel.h"
#include "stores/PageExportModel.h"
#include "stores/TabSwitcherModel.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Keeps what the window sends to the desktop and answers the save dialog from a field that the
// test sets beforehand.
class RecordingPlatform : public NullWindowPlatform {
public:
    // Holds one entry per write, so a test can tell from the size that a copy did not happen, and
    // not just that the text is unchanged.
    std::vector<std::string> clipboard;
    int beeps = 0;
    // An empty answer, which is also the default, stands for a cancelled dialog.
    std::optional<std::filesystem::path> saveAnswer;
    std::string suggestedName;
    void setClipboardText(const std::string& text) override { clipboard.push_back(text); }
    void beep() override { ++beeps; }
    void chooseSaveDestination(const std::string& name, const std::string&, const std::filesystem::path&,
                               PathCompletion completion) override {
        // Stored before the answer goes out, so a test can check the suggested name even when the
        // dialog is cancelled. The completion runs inside this call.
        suggestedName = name;
        completion(saveAnswer);
    }
    // Shows up as the second half of the pair in Engine::appearance, whichever appearance the user
    // has chosen.
    bool systemUsesDarkAppearance() const override { return true; }
};

// Adds page output to the recording coordinator: an image and PDF bytes, handed over before the
// call returns.
class Engine : public RecordingWebViewCoordinator {
public:
    // Stays empty until the first update and then keeps the latest one, so a test compares the
    // final state and not the number of updates.
    std::optional<std::pair<WebsiteAppearance, bool>> appearance;
    // Empty unless a test fills it, and an empty image is how a capture that yields nothing is
    // played.
    Image capture;
    void updateWebsiteAppearance(WebsiteAppearance a, bool dark) override { appearance = {a, dark}; }
    void captureVisiblePage(const Uuid&, ImageCompletion completion) override { completion(capture); }
    // Four bytes are enough, because the export test compares the file's content with exactly this
    // text.
    void createPDFData(const Uuid&, DataCompletion completion) override {
        completion(Bytes{'%', 'P', 'D', 'F'});
    }
};

// Holds one window and everything it was built from. The test shares ownership of the
// collaborators, so it can set up answers and read records while the model uses them. The model is
// declared after them and is therefore destroyed before the fixture lets go of its own references.
struct Window {
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<Engine> engine = std::make_shared<Engine>();
    std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
    std::shared_ptr<DownloadsStore> downloads = std::make_shared<DownloadsStore>();
    std::shared_ptr<InMemoryWorkspaceRepository> repository;
    std::shared_ptr<TabSnapshotStore> snapshots = std::make_shared<TabSnapshotStore>(std::nullopt);
    std::unique_ptr<BrowserWindowModel> model;
    // Borrowed from the model, as is the onboarding pointer below: both are set at the end of the
    // constructor and are valid as long as this Window lives.
    BrowserStore* store = nullptr;
    OnboardingModel* onboarding = nullptr;

    // The onboarding step and the appearance are settled during construction, so preferences have
    // to be written before a Window is made. Setting them afterwards would test the previous
    // values.
    explicit Window(const std::optional<BrowserWindowState>& stored, bool isPrivate = false)
        : repository(std::make_shared<InMemoryWorkspaceRepository>(stored)) {
        BrowserStore::Collaborators c;
        c.isPrivate = isPrivate;
        c.workspaceRepository = repository;
        c.webCoordinator = engine;
        c.scheduler = scheduler;
        c.platform = platform;
        c.downloadsStore = downloads;
        c.tabSnapshotStore = snapshots;
        model = std::make_unique<BrowserWindowModel>(c);
        store = &model->store();
        onboarding = &model->onboarding();
    }
    // Searches the tabs as they are now and returns the first match, so titles should be unique
    // within a test. A tab that was closed or retitled is no longer found under its old name; take
    // its id beforehand.
    Uuid idOf(const std::string& title) const {
        for (const auto& tab : store->tabs()) {
            if (tab.title == title)
                return tab.id;
        }
        // Stops the test at the misspelt or missing title; an invented id would let it run on and
        // fail somewhere less telling.
        throw std::out_of_range(title);
    }
};

// Call before constructing a Window. With both flags set, no stored step and a named Space,
// onboarding has no step to show, as the last row of the step table confirms. An open step would
// keep the command palette shut.
void setPastOnboarding() {
    Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
    Preferences::standard().setBool("Orvane.InitialOnboarding.TourCompleted", true);
}

// Builds one Space named Home whose tabs are in order of recent use as listed, with the first one
// active. The list must not be empty, since its first element is read unconditionally.
WorkspaceBuilder namedSpaceWith(std::initializer_list<std::string> titles) {
    WorkspaceBuilder w;
    w.space("Home");
    // Falls by one per tab: {"a", "b", "c"} get 100, 99 and 98, so a is the most recent. The
    // switcher tests rely on this order.
    double at = 100;
    for (const auto& title : titles)
        w.tab("Home", title, {.accessedAt = at--});
    w.activate("Home", *titles.begin());
    return w;
}

} // namespace

TEST_F(EnvironmentTest, StartUpLoadsTheWorkspaceOrMakesTheDefaultSpace) {
    // Written before any window exists. It has to survive the private window below and is then
    // picked up by the window without Spaces.
    Preferences::standard().setString("Orvane.InitialOnboarding.Step", "importData");
    auto w = namedSpaceWith({"a", "b"});
    w.state.activeSpaceID = Uuid::random(); // unknown: the first Space
    w.state.activeTabID = std::nullopt;

    Window loaded(w.state);
    EXPECT_EQ(loaded.store->spaces().size(), 1u);
    EXPECT_EQ(loaded.store->activeSpaceID(), w.spaceID("Home"));
    // It showed no tab: none is chosen, so no page loads that nobody opened.
    EXPECT_EQ(loaded.store->activeTabID(), std::nullopt);
    EXPECT_TRUE(loaded.engine->callsNamed("ensureLoaded").empty());
    EXPECT_TRUE(loaded.engine->callsNamed("load").empty());
    // A copy, so the later windows still start from the state without an active tab. The copied
    // tabs keep their ids, which is why w.tabID can be compared with the new window.
    auto gone = w;
    gone.state.activeTabID = Uuid::random(); // a tab that is gone: the first of the sidebar
    Window withGoneTab(gone.state);
    EXPECT_EQ(withGoneTab.store->activeTabID(), w.tabID("a"));
    // The pair is the chosen appearance and what the platform reports. Storing "light" below
    // changes the first half and leaves the second true.
    EXPECT_EQ(loaded.engine->appearance, (std::pair{WebsiteAppearance::dark, true}));

    Preferences::standard().setString(websiteAppearancePreferenceKey, "light");
    // Receives the same stored state as the first window and must show none of it: one nameless
    // Space, no tabs and no onboarding. The stored step must also stay as it was, since it belongs
    // to the ordinary windows.
    Window priv(w.state, /*isPrivate=*/true);
    ASSERT_EQ(priv.store->spaces().size(), 1u);
    EXPECT_EQ(priv.store->spaces()[0].name, "");
    EXPECT_EQ(priv.store->spaces()[0].symbolName, "circle.grid.2x2");
    EXPECT_TRUE(priv.store->tabs().empty());
    EXPECT_EQ(priv.onboarding->initialOnboardingStep(), std::nullopt);
    EXPECT_EQ(Preferences::standard().string("Orvane.InitialOnboarding.Step"), "importData");
    EXPECT_EQ(priv.engine->appearance, (std::pair{WebsiteAppearance::light, true}));
    // Gives a save that was put off by a timer the chance to run; checking at once would pass even
    // if one were pending.
    priv.scheduler->advance(Seconds(1));
    EXPECT_TRUE(priv.repository->saves().empty());

    // The tabs a and b stay in this state although no Space is left to hold them, so the empty tab
    // list below shows that they are dropped and not carried into the new Space.
    BrowserWindowState noSpaces = w.state;
    noSpaces.spaces.clear();
    Window fresh(noSpaces);
    EXPECT_TRUE(fresh.store->tabs().empty() && fresh.store->folders().empty());
    EXPECT_EQ(fresh.onboarding->initialOnboardingStep(),
              InitialOnboardingStep::importData); // the stored step resumes
    // The same workspace with no step to resume starts onboarding from its beginning.
    Preferences::standard().remove("Orvane.InitialOnboarding.Step");
    Window freshWithoutStep(noSpaces);
    EXPECT_EQ(freshWithoutStep.onboarding->initialOnboardingStep(), InitialOnboardingStep::welcome);
}

TEST_F(EnvironmentTest, TheTestModeFixtureWinsOverTheStoredWorkspace) {
    env.setVariable("ORVANE_UI_TESTING", "1");
    env.setVariable("ORVANE_UI_TESTING_FIXTURE", "split-view-spaces");
    // The stored tab has a title of its own, so it is plain which of the two workspaces was
    // loaded.
    Window window(namedSpaceWith({"stored"}).state);
    EXPECT_EQ(window.store->spaces()[0].name, "SplitOne");
    EXPECT_EQ(window.store->activeTabID(), window.idOf("a-one"));
    EXPECT_EQ(window.engine->callsNamed("ensureLoaded").size(), 1u); // only the shown page loads

    // Test mode stays on; this fixture name is the one that lets the stored workspace through. The
    // variable is changed before the second Window is made, because the choice falls at start-up.
    env.setVariable("ORVANE_UI_TESTING_FIXTURE", "persisted-workspace");
    Window persisted(namedSpaceWith({"stored"}).state);
    EXPECT_EQ(persisted.store->tabs()[0].title, "stored");
}

// Runs start-up once per row and checks both the step shown and the step left in the preferences.
// An expected value of nullopt means that no onboarding appears.
TEST_F(EnvironmentTest, OnboardingStepTable) {
    struct Case {
        std::optional<std::string> stored;
        bool completed;
        bool unnamedSpace;
        bool accountChoice;
        bool tourCompleted;
        std::optional<InitialOnboardingStep> expected;
    };
    using S = InitialOnboardingStep;
    // Rows differ in few inputs so that the cause can be read off. A stored "tour" resumes with a
    // named Space but gives the space step with an unnamed one. The completed flag alone does not
    // end onboarding: with no stored step and no account choice it still gives account, and with
    // the tour unfinished it gives tour.
    const Case cases[] = {
        {"account", false, false, false, false, S::account},
        {"tour", false, false, true, true, S::tour},
        {"tour", false, true, true, true, S::space},
        {"restoredWorkspace", false, false, true, true, S::restoredWorkspace},
        {"restoredWorkspace", false, true, true, true, S::welcome},
        {"Tour", false, true, true, false, S::welcome},   // unknown text: no stored step
        {"space", true, false, true, true, std::nullopt}, // completed: the stored step is ignored
        {std::nullopt, true, true, true, true, S::welcome},
        {std::nullopt, true, false, false, true, S::account},
        // Nothing tells of a first run, yet there is a workspace: none over it.
        {std::nullopt, false, false, false, false, std::nullopt},
        {std::nullopt, true, false, true, false, S::tour},
        {std::nullopt, false, false, true, true, std::nullopt},
    };
    // The preferences outlive each turn of the loop, and the window writes the step key itself.
    // Every case therefore sets or removes all four keys; without the removal, a row with no
    // stored step would start from the step that the row before it left behind.
    for (const auto& c : cases) {
        auto& p = Preferences::standard();
        if (c.stored)
            p.setString("Orvane.InitialOnboarding.Step", *c.stored);
        else
            p.remove("Orvane.InitialOnboarding.Step");
        p.setBool("Orvane.InitialOnboarding.Completed", c.completed);
        p.setBool("Orvane.HasCompletedAccountChoice", c.accountChoice);
        p.setBool("Orvane.InitialOnboarding.TourCompleted", c.tourCompleted);
        auto w = namedSpaceWith({"a"});
        // White space alone counts as unnamed, so the name is not simply compared with the empty
        // string.
        if (c.unnamedSpace)
            w.state.spaces[0].name = " \n";
        Window window(w.state);
        const auto label = c.stored.value_or("-") + (c.unnamedSpace ? " unnamed" : "");
        EXPECT_EQ(window.onboarding->initialOnboardingStep(), c.expected) << label;
        // The window writes its decision back. For example, "restoredWorkspace" with an unnamed
        // Space is replaced by the welcome step, and "space" in a completed set-up is removed.
        const auto written = p.string("Orvane.InitialOnboarding.Step");
        EXPECT_EQ(written,
                  c.expected ? std::optional(InitialOnboardingSteps::rawValue(*c.expected)) : std::nullopt)
            << label;
    }
}

// Traces a quick press: the first at 0 s, the second at 0.1 s and the release at 0.15 s, all
// before the overlay is due at 0.18 s.
TEST_F(EnvironmentTest, ControlTabReleasedQuicklySwitchesWithoutTheOverlay) {
    setPastOnboarding();
    Window window(namedSpaceWith({"a", "b", "c"}).state);
    auto& store = *window.store;
    auto& switcher = window.model->tabSwitcher();

    // The active tab a heads the recent order, so the first press already highlights the next one,
    // b.
    switcher.switchToNextRecentTab();
    EXPECT_EQ(switcher.tabSwitcherSelectedTabID(), window.idOf("b"));
    window.scheduler->advance(Seconds(0.1));
    switcher.switchToNextRecentTab(); // a second press does not push the show back
    EXPECT_EQ(switcher.tabSwitcherSelectedTabID(), window.idOf("c"));
    window.scheduler->advance(Seconds(0.05));
    // Stands for letting go of Ctrl. It activates the highlighted tab whether or not the overlay
    // was ever shown.
    switcher.finishTabSwitcherInteraction();
    EXPECT_EQ(store.activeTabID(), window.idOf("c"));
    EXPECT_FALSE(switcher.isTabSwitcherPresented());
    // Runs well past the moment when the overlay was due. Were the pending show not cancelled by
    // the release, it would open now with nobody holding Ctrl.
    window.scheduler->advance(Seconds(1));
    EXPECT_FALSE(switcher.isTabSwitcherPresented());
    EXPECT_FALSE(switcher.isTabSwitcherCycling());

    // Held past the delay: the overlay shows 0.18 s after the first press.
    switcher.switchToPreviousRecentTab(); // c is now the most recent: the least recent is highlighted
    // The order is now c, a, b, so a step back from c wraps round to b.
    EXPECT_EQ(switcher.tabSwitcherSelectedTabID(), window.idOf("b"));
    // Stops just short of the delay, and the next advance of 0.01 s reaches it, which pins the
    // delay from both sides.
    window.scheduler->advance(Seconds(0.17));
    EXPECT_FALSE(switcher.isTabSwitcherPresented());
    window.scheduler->advance(Seconds(0.01));
    EXPECT_TRUE(switcher.isTabSwitcherPresented());
    switcher.finishTabSwitcherInteraction();
    EXPECT_FALSE(switcher.isTabSwitcherPresented());
    EXPECT_EQ(store.activeTabID(), window.idOf("b"));

    // Without keeping the preview open it shows at once and commits when it hides itself.
    switcher.switchTabInRecentOrder(1, SwitcherPreview::hidesItself);
    // The order is b, c, a by now, so one step forward highlights c.
    EXPECT_TRUE(switcher.isTabSwitcherPresented());
    // No release is sent in this mode: the timer both hides the overlay and activates c.
    window.scheduler->advance(Seconds(1.25));
    EXPECT_FALSE(switcher.isTabSwitcherPresented());
    EXPECT_EQ(store.activeTabID(), window.idOf("c"));
}

// A tab closed while Ctrl is held (Ctrl+W, or a page closing its window)
// leaves the switcher's cards at once, and the cycle goes on over the others.
TEST_F(EnvironmentTest, ATabClosedDuringTheControlTabCycleLeavesTheCards) {
    setPastOnboarding();
    Window window(namedSpaceWith({"a", "b", "c", "d"}).state);
    auto& store = *window.store;
    auto& switcher = window.model->tabSwitcher();
    // Joins the titles into one string, so a single comparison covers which cards there are and
    // their order. This works because the titles are single letters.
    auto cards = [&] {
        std::string titles;
        for (const auto& tab : switcher.tabSwitcherTabs())
            titles += tab.title;
        return titles;
    };

    switcher.switchToNextRecentTab();
    // Beyond the 0.18 s delay, so the cards are on screen when the tabs start to close.
    window.scheduler->advance(Seconds(0.2));
    ASSERT_TRUE(switcher.isTabSwitcherPresented());
    ASSERT_EQ(cards(), "abcd");
    ASSERT_EQ(switcher.tabSwitcherSelectedTabID(), window.idOf("b"));
    // Closes the active tab, which stands before the highlighted one. The highlight must follow b
    // itself: an index kept at 1 would now point to c.
    store.closeTab(window.idOf("a"));
    EXPECT_EQ(cards(), "bcd");
    EXPECT_EQ(switcher.tabSwitcherSelectedTabID(), window.idOf("b"));
    // The highlighted tab goes: the highlight takes the card in its place.
    store.closeTab(window.idOf("b"));
    EXPECT_EQ(cards(), "cd");
    EXPECT_EQ(switcher.tabSwitcherSelectedTabID(), window.idOf("c"));
    // Moves from c to d, and the next press wraps back to c: the cycle runs over the two tabs that
    // remain and stops at neither closed one.
    switcher.switchToNextRecentTab();
    EXPECT_EQ(switcher.tabSwitcherSelectedTabID(), window.idOf("d"));
    switcher.switchToNextRecentTab();
    EXPECT_EQ(switcher.tabSwitcherSelectedTabID(), window.idOf("c"));
    switcher.finishTabSwitcherInteraction();
    EXPECT_EQ(store.activeTabID(), window.idOf("c"));
    EXPECT_FALSE(switcher.isTabSwitcherPresented());

    // With the last card gone the switcher goes too.
    const Uuid c = window.idOf("c");
    // Both ids are taken while the tabs are open, because idOf looks through the current tabs and
    // throws for a closed one.
    const Uuid d = window.idOf("d");
    switcher.switchToNextRecentTab();
    window.scheduler->advance(Seconds(0.2));
    ASSERT_TRUE(switcher.isTabSwitcherPresented());
    store.closeTab(c);
    store.closeTab(d);
    EXPECT_FALSE(switcher.isTabSwitcherPresented());
    EXPECT_FALSE(switcher.isTabSwitcherCycling());
    // The release still arrives after the switcher has gone. It must do nothing then, above all
    // not activate a closed tab.
    switcher.finishTabSwitcherInteraction();
    EXPECT_FALSE(store.activeTabID());
}

// A page that gets its title while Ctrl is held shows it on its card too.
TEST_F(EnvironmentTest, ATitleThatArrivesDuringTheControlTabCycleReachesItsCard) {
    setPastOnboarding();
    Window window(namedSpaceWith({"a", "b"}).state);
    auto& store = *window.store;
    auto& switcher = window.model->tabSwitcher();
    // Taken before the title changes; afterwards idOf("a") would throw.
    const Uuid a = window.idOf("a");

    switcher.switchToNextRecentTab();
    window.scheduler->advance(Seconds(0.2));
    ASSERT_TRUE(switcher.isTabSwitcherPresented());
    // Passes the tab's own address back, so the title is the one thing that changes.
    store.updateTabFromWebView(a, std::string("Loaded Title"), store.tab(a)->url);
    ASSERT_EQ(store.tab(a)->title, "Loaded Title");
    ASSERT_EQ(switcher.tabSwitcherTabs().size(), 2u);
    // The first card is a, the active tab. The new title must reach it without moving the
    // highlight from b, as the last check shows.
    EXPECT_EQ(switcher.tabSwitcherTabs()[0].title, "Loaded Title");
    EXPECT_EQ(switcher.tabSwitcherSelectedTabID(), window.idOf("b"));
}

// Covers the limit of ten cards twice: through the static function with a chosen highlight, and
// through a real press that wraps to the end of the list.
TEST_F(EnvironmentTest, TheSwitcherShowsTenCardsWithTheHighlightAmongThem) {
    setPastOnboarding();
    WorkspaceBuilder w;
    w.space("Home");
    std::vector<BrowserTab> list;
    for (int i = 0; i < 15; ++i)
        w.tab("Home", "t" + std::to_string(i), {.accessedAt = 100.0 - i});
    // Has the latest access time of all and would come first by time alone. Since it was never
    // activated, it must be missing from the recent tabs.
    w.tab("Home", "never shown", {.accessedAt = 200});
    // Relies on the tab having just been added last.
    w.state.tabs.back().hasBeenActivated = false;
    w.activate("Home", "t0");
    Window window(w.state);
    auto& switcher = window.model->tabSwitcher();

    const auto recent = switcher.recentTabsForActiveSpace();
    ASSERT_EQ(recent.size(), 15u);
    EXPECT_EQ(recent.front().title, "t0");
    // The highlight at index 13 lies outside the first ten, so it takes the last place: the cards
    // are t0 to t8 and then t13. An id that is not in the list changes nothing and leaves t0 to
    // t9.
    const auto cards = TabSwitcherModel::tabSwitcherPreviewTabs(recent, recent[13].id);
    ASSERT_EQ(cards.size(), 10u);
    EXPECT_EQ(cards[8].title, "t8");
    EXPECT_EQ(cards[9].title, "t13");
    EXPECT_EQ(TabSwitcherModel::tabSwitcherPreviewTabs(recent, Uuid::random())[9].title, "t9");

    // One step back from t0 wraps to t14, which again has to displace the tenth card to be
    // visible.
    switcher.switchToPreviousRecentTab();
    EXPECT_EQ(switcher.tabSwitcherSelectedTabID(), window.idOf("t14"));
    EXPECT_EQ(switcher.tabSwitcherTabs().size(), 10u);
    EXPECT_EQ(switcher.tabSwitcherTabs().back().title, "t14");
}

TEST_F(EnvironmentTest, PaletteModes) {
    setPastOnboarding();
    auto w = namedSpaceWith({"results"});
    // A search page, because here the address and the query to resume differ: the first keeps
    // "q=orvane+browser", the second reads "orvane browser".
    w.state.tabs[0].url = Url::parse("https://www.google.com/search?q=orvane+browser");
    Window window(w.state);
    auto& s = *window.store;
    auto& palette = window.model->palette();
    // A snapshot of the palette's state, so each step can be compared as a whole and a flag left
    // over from the previous mode is noticed.
    struct Flags {
        bool presented, currentTab, sidebar, newTab;
        std::string text;
    };
    auto flags = [&] {
        return Flags{palette.isCommandPalettePresented(), palette.commandPalettePrefersCurrentTabNavigation(),
                     palette.commandPaletteWasOpenedFromSidebarAddress(), palette.commandPaletteOpensNewTab(),
                     palette.commandPaletteInitialText()};
    };
    auto same = [](const Flags& a, const Flags& b) {
        return a.presented == b.presented && a.currentTab == b.currentTab && a.sidebar == b.sidebar &&
               a.newTab == b.newTab && a.text == b.text;
    };
    const std::string address = "https://www.google.com/search?q=orvane+browser";

    // Both ids matter just by changing. A new focus id asks the address field to take the focus,
    // so it must change on the sidebar call and stay put when the new tab palette opens.
    auto focus = palette.addressFocusRequestID();
    auto session = palette.commandPaletteSessionID();
    palette.focusSidebarAddressBar();
    EXPECT_TRUE(same(flags(), {true, true, true, false, address}));
    EXPECT_EQ(palette.commandPaletteResumeQuery(), "orvane browser");
    EXPECT_NE(palette.addressFocusRequestID(), focus);
    EXPECT_NE(palette.commandPaletteSessionID(), session);

    focus = palette.addressFocusRequestID();
    palette.openNewTabCommandPalette(); // not a toggle: switches mode and empties the text
    EXPECT_TRUE(same(flags(), {true, false, false, true, ""}));
    EXPECT_TRUE(palette.isNewTabPaletteActive());
    EXPECT_EQ(palette.addressFocusRequestID(), focus);
    // The intent can be taken once. The first call returns true and clears it, so a repeated call
    // cannot open a second tab.
    EXPECT_TRUE(palette.consumeCommandPaletteNewTabIntent());
    EXPECT_FALSE(palette.isNewTabPaletteActive());
    EXPECT_FALSE(palette.consumeCommandPaletteNewTabIntent());

    palette.focusAddressBar(); // shown: closes whatever the mode
    EXPECT_TRUE(same(flags(), {false, false, false, false, ""}));
    palette.focusAddressBar();
    EXPECT_TRUE(same(flags(), {true, true, false, false, address}));
    palette.dismissCommandPalette();
    EXPECT_TRUE(same(flags(), {false, false, false, false, address})); // the text stays

    // Held in memory and not written to the preferences. While this step is up, both ways of
    // opening the palette must be ignored.
    window.onboarding->setInitialOnboardingStep(InitialOnboardingStep::welcome,
                                                OnboardingModel::StepStorage::notStored);
    palette.openCommandPalette();
    palette.focusAddressBar();
    EXPECT_FALSE(palette.isCommandPalettePresented());
    EXPECT_EQ(s.siteSecuritySummary(std::nullopt), std::nullopt);
}

TEST_F(EnvironmentTest, CopyingTheAddressShowsATwoSecondToast) {
    setPastOnboarding();
    auto w = namedSpaceWith({"a", "empty"});
    // The address has parentheses and the title brackets and a backslash, the characters that
    // could end a part of a Markdown link too early.
    w.state.tabs[0].url = Url::parse("https://a.example/x_(y)");
    w.state.tabs[0].title = "Notes ] [evil](https://evil.example) \\";
    w.state.tabs[1].url = std::nullopt;
    Window window(w.state);
    auto& s = *window.store;
    auto& toast = window.model->toast();

    s.copyActiveTabURL(CopyFormat::markdown);
    ASSERT_EQ(window.platform->clipboard.size(), 1u);
    // In the title the brackets and the backslash are escaped while its parentheses stay as they
    // are; in the address the parentheses are escaped. The title therefore cannot close its own
    // brackets and put another target in place of the real one.
    EXPECT_EQ(window.platform->clipboard[0],
              "[Notes \\] \\[evil\\](https://evil.example) \\\\](https://a.example/x_\\(y\\))");
    ASSERT_TRUE(toast.copiedURLToast());
    EXPECT_EQ(toast.copiedURLToast()->title, "Copied URL as Markdown");
    const auto first = toast.copiedURLToast()->id;

    // The second copy comes 1.5 s into the first toast. After 1.9 s more the first one's two
    // seconds are long over, so a toast that is still there proves that the time started afresh.
    window.scheduler->advance(Seconds(1.5));
    s.copyActiveTabURL(CopyFormat::plain);
    EXPECT_EQ(window.platform->clipboard.back(), "https://a.example/x_(y)");
    EXPECT_EQ(toast.copiedURLToast()->title, "Copied current URL");
    EXPECT_NE(toast.copiedURLToast()->id, first);
    window.scheduler->advance(Seconds(1.9));
    EXPECT_TRUE(toast.copiedURLToast());
    // Hovering with 0.1 s left holds the toast for as long as the pointer stays, and leaving it
    // lets the two seconds run out.
    toast.setCopiedURLToastHovered(true);
    window.scheduler->advance(Seconds(10));
    EXPECT_TRUE(toast.copiedURLToast());
    toast.setCopiedURLToastHovered(false);
    window.scheduler->advance(Seconds(2.0));
    EXPECT_FALSE(toast.copiedURLToast());

    // A tab without an address copies nothing: the clipboard keeps its two entries and no toast
    // claims otherwise.
    s.switchTab(window.idOf("empty"));
    s.copyActiveTabURL(CopyFormat::plain);
    EXPECT_EQ(window.platform->clipboard.size(), 2u);
    EXPECT_FALSE(toast.copiedURLToast());
}

TEST_F(EnvironmentTest, CapturesNeverReplaceAFile) {
    setPastOnboarding();
    auto w = namedSpaceWith({"a"});
    w.state.tabs[0].url = Url::parse("https://shop.example:8443/");
    Window window(w.state);
    // gdk_pixbuf_new does not clear the pixels, which is fine here, as the test looks at file
    // names and not at the picture.
    window.engine->capture = adoptImage(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 4, 3));

    const auto folder = env.home() / "Downloads"; // no XDG download folder here
    window.store->captureActiveTabPage();
    // The same host in the same folder gives the same name, so the second file gets " 2" before
    // its extension and the first one stays.
    window.store->captureActiveTabPage();
    EXPECT_TRUE(std::filesystem::exists(folder / "Orvane Capture - shop.example.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Orvane Capture - shop.example 2.png"));
    ASSERT_TRUE(window.model->toast().copiedURLToast());
    EXPECT_EQ(window.model->toast().copiedURLToast()->title, "Captured Page in ~/Downloads");
    EXPECT_EQ(window.model->toast().copiedURLToast()->url.filePath(),
              (folder / "Orvane Capture - shop.example 2.png").string());

    window.engine->capture = {};
    // Removes the toast of the last capture. Otherwise the check below could not tell an old toast
    // from a new one.
    setField(window.model->toast().copiedURLToast, std::nullopt);
    window.store->captureActiveTabPage(); // no image: nothing at all
    EXPECT_FALSE(window.model->toast().copiedURLToast());
    EXPECT_EQ(window.platform->beeps, 0);
}

TEST(PageFileNames, NamesFromTitlesAndHostsStayInTheFolder) {
    // The export name comes without an extension, which is added according to the kind of export;
    // the capture name includes its own.
    struct Case {
        const char* title;
        const char* url;
        const char* exportName;
        const char* captureName;
    };
    // For "../../etc/passwd" the slashes become hyphens, giving "..-..-etc-passwd", and the
    // leading dots are dropped, leaving "-..-etc-passwd". A title of dots or blanks has nothing
    // left and falls back to the host, and an address without a host falls back to a fixed word.
    const Case cases[] = {
        {"Notes: A/B", "https://a.example/", "Notes- A-B", "Orvane Capture - a.example.png"},
        {"   ", "https://shop.example:8443/", "shop.example", "Orvane Capture - shop.example.png"},
        // No-break and ideographic spaces are white space too.
        {"\xC2\xA0Report\xE3\x80\x80", "https://a.example/", "Report", "Orvane Capture - a.example.png"},
        {"", "file:///tmp/page.html", "Page", "Orvane Capture - page.png"},
        {"../../etc/passwd", "https://a.example/", "-..-etc-passwd", "Orvane Capture - a.example.png"},
        {"..", "https://a.example/", "a.example", "Orvane Capture - a.example.png"},
        {"Tab\x01\n\x7Fname", "https://a.example/", "Tabname", "Orvane Capture - a.example.png"},
        {".hidden", "https://a.example/", "hidden", "Orvane Capture - a.example.png"},
    };
    for (const auto& c : cases) {
        // Dereferenced without a check, so an address added to the table has to be one that
        // parses.
        const auto url = *Url::parse(c.url);
        EXPECT_EQ(PageFileNames::exportFileName(c.title, url), c.exportName) << c.title;
        EXPECT_EQ(PageFileNames::captureFileName(url), c.captureName) << c.url;
    }
}

// A PDF's tab is titled after its file: its export keeps that name as it is.
TEST_F(EnvironmentTest, AnExportOfAFileNamedTabAddsNoSecondExtension) {
    setPastOnboarding();
    auto w = namedSpaceWith({"Report.PDF"});
    w.state.tabs[0].url = Url::parse("https://files.example/Report.PDF");
    Window window(w.state);
    auto& s = window.model->pageExport();
    window.engine->liveTabs.insert(window.idOf("Report.PDF"));
    // The dialog is cancelled both times; the suggested name is all that matters here and is
    // recorded anyway.
    window.platform->saveAnswer = std::nullopt;
    s.exportActiveTabAsPDF();
    // The extension is recognised in capitals too, so no ".pdf" is added. For the web archive it
    // is the wrong extension and counts as part of the name.
    EXPECT_EQ(window.platform->suggestedName, "Report.PDF");
    s.saveActiveTabAsWebArchive();
    EXPECT_EQ(window.platform->suggestedName, "Report.PDF.mhtml");
}

TEST(PageZoomSteps, StepsFromTheNearestStepAndStopAtTheEnds) {
    struct Case {
        double zoom;
        int direction;
        double expected;
    };
    // A zoom between two steps moves from the nearest one: 1.3 is nearest to 1.25 and goes up to
    // 1.5, and 9.0 is nearest to the top step 3.0 and goes down to 2.5. From 2.25 the results 2.5
    // and 1.75 show that both directions start from the same step between them.
    for (const auto& c : {Case{1.0, 1, 1.1}, Case{1.1, 1, 1.25}, Case{0.5, -1, 0.5}, Case{3.0, 1, 3.0},
                          Case{1.3, 1, 1.5}, Case{2.25, 1, 2.5}, Case{2.25, -1, 1.75}, Case{9.0, -1, 2.5}}) {
        // Doubles are compared exactly, so the function must return the step value itself and not
        // something close to it.
        EXPECT_EQ(PageZoomSteps::adjusted(c.zoom, c.direction), c.expected) << c.zoom << " " << c.direction;
    }
}

TEST_F(EnvironmentTest, ExportsSuggestANameAndReportWhereTheyWent) {
    setPastOnboarding();
    auto w = namedSpaceWith({"Notes: A/B"});
    w.state.tabs[0].url = Url::parse("https://notes.example/");
    Window window(w.state);
    auto& s = window.model->pageExport();
    window.engine->liveTabs.insert(window.idOf("Notes: A/B"));

    const auto target = env.home() / "out.pdf";
    window.platform->saveAnswer = target;
    s.exportActiveTabAsPDF();
    EXPECT_EQ(window.platform->suggestedName, "Notes- A-B.pdf");
    // Can be read straight away, since the dialog and the PDF data are both answered within the
    // export call.
    EXPECT_EQ(readFile(target), "%PDF");
    ASSERT_EQ(window.downloads->items().size(), 1u);
    // The record bears the name chosen in the dialog, not the suggested one.
    EXPECT_EQ(window.downloads->items()[0].filename, "out.pdf");
    EXPECT_EQ(window.model->toast().copiedURLToast()->title, "Saved");

    s.saveActiveTabAsWebArchive(); // the recording engine has no archive: a failed save
    EXPECT_EQ(window.platform->suggestedName, "Notes- A-B.mhtml");
    ASSERT_EQ(window.downloads->items().size(), 2u);
    // The failed save is found at index 0, ahead of the PDF. A failure is recorded as well, so the
    // user can see it in the list besides hearing the beep.
    EXPECT_FALSE(window.downloads->items()[0].phase == DownloadsStore::Item::Phase::completed());
    EXPECT_EQ(window.platform->beeps, 1);

    window.platform->saveAnswer = std::nullopt; // cancelled: no record
    s.exportActiveTabAsPDF();
    EXPECT_EQ(window.downloads->items().size(), 2u);
}

// The find's matches show in one tab at a time: the tab a search leaves
// behind, by a switch and another search or by closing the bar elsewhere,
// keeps none of them.
TEST_F(EnvironmentTest, FindLeavesNoMatchesInATabItMovedAwayFrom) {
    setPastOnboarding();
    Window window(namedSpaceWith({"a", "b", "c"}).state);
    auto& s = *window.store;
    auto& find = window.model->findBar();
    const Uuid a = window.idOf("a"), b = window.idOf("b"), c = window.idOf("c");
    // Returns the tabs whose matches were cleared, in call order, and empties the engine's log so
    // that the next check sees new calls only.
    auto cleared = [&] {
        std::vector<Uuid> ids;
        for (const auto& call : window.engine->callsNamed("clearFindSelection"))
            ids.push_back(call.id);
        window.engine->clearCalls();
        return ids;
    };

    find.showFindBar();
    find.setFindQuery("apple");
    find.findNext();
    s.switchTab(b);
    // The bar closes over b while the matches are still in a, so both are cleared, the shown tab
    // first.
    find.dismissFindBar();
    EXPECT_EQ(cleared(), (std::vector<Uuid>{b, a}));

    find.showFindBar();
    find.findNext();
    s.switchTab(c);
    // The query "apple" is still set from before. Searching in c is what takes the matches out of
    // b.
    find.findPrevious();
    EXPECT_EQ(cleared(), std::vector<Uuid>{b});
    find.findNext();
    find.dismissFindBar();
    // Lists c alone: b was cleared when the search moved on and is not cleared a second time.
    EXPECT_EQ(cleared(), std::vector<Uuid>{c});
}

/*
 * Checks how the initial tour moves between tips, opens its welcome tab and tidies up when it
 * ends, and how the restored-workspace step is completed. Each case builds a workspace with
 * WorkspaceBuilder, hands its state to a new StoreHarness, acts through the onboarding and tour
 * models, then reads back steps, tips, tabs and saves. Starting states are partly written straight
 * into fields with setField and modifyField, after the step has been set. Preferences outlive a
 * harness, so a test that checks the completion flags clears them for each case before it acts.
 */
#include "stores/PageStateModel.h"
#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include "models/BrowserInternalPage.h"
#include "models/InitialTourTip.h"
#include "platform/Preferences.h"
#include "stores/InitialTourModel.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvane;
using namespace orvane::testing;

namespace {

using Step = InitialOnboardingStep;
using Tip = InitialTourTip;

class InitialTourTest : public EnvironmentTest {
protected:
    // Runs once per test, not once per table row, so a preference that one row changes has to be
    // reset inside the loop.
    void SetUp() override { orvane::testing::markFirstRunDone(); }
    // Counts over the whole tab list rather than one Space's regular tabs, so a welcome tab that
    // was pinned or moved to another Space is still found.
    static std::size_t welcomeTabCount(const BrowserStore& store) {
        return std::count_if(store.tabs().begin(), store.tabs().end(),
                             [](const BrowserTab& t) { return t.isWelcomePage(); });
    }
};

// Start, Next and Back from each tour state; Next past the last tip ends the tour.
TEST_F(InitialTourTest, TipMovesFollowTheTourOrder) {
    enum class Move { start, next, back };
    // One row is a state, a move and the state expected afterwards; an empty {} means no step or
    // no tip. No row has a shown and a waiting tip together, before or after its move.
    struct Case {
        const char* name;
        std::optional<Step> step;
        std::optional<Tip> shown, waiting;
        Move move;
        std::optional<Tip> shownAfter, waitingAfter;
        std::optional<Step> stepAfter;
    };
    // The order is commandBar, spaces, ask. Ask is the tip that waits: Next from spaces leaves
    // nothing shown and ask in preparingInitialTourTip, while Back from ask shows spaces directly.
    // Start neither restarts a tour that already has a shown or waiting tip nor acts outside the
    // tour step.
    const Case cases[] = {
        {"start in the tour", Step::tour, {}, {}, Move::start, Tip::commandBar, {}, Step::tour},
        {"start outside the tour", {}, {}, {}, Move::start, {}, {}, {}},
        {"start in another step",
         Step::restoredWorkspace,
         {},
         {},
         Move::start,
         {},
         {},
         Step::restoredWorkspace},
        {"start while a tip shows", Step::tour, Tip::spaces, {}, Move::start, Tip::spaces, {}, Step::tour},
        {"start while ask waits", Step::tour, {}, Tip::ask, Move::start, {}, Tip::ask, Step::tour},
        {"next from the command bar",
         Step::tour,
         Tip::commandBar,
         {},
         Move::next,
         Tip::spaces,
         {},
         Step::tour},
        {"next to ask waits for the assistant",
         Step::tour,
         Tip::spaces,
         {},
         Move::next,
         {},
         Tip::ask,
         Step::tour},
        {"done on ask ends the tour", Step::tour, Tip::ask, {}, Move::next, {}, {}, {}},
        {"next with no tip shown", Step::tour, {}, Tip::ask, Move::next, {}, Tip::ask, Step::tour},
        {"back from ask shows spaces at once",
         Step::tour,
         Tip::ask,
         {},
         Move::back,
         Tip::spaces,
         {},
         Step::tour},
        {"back from spaces", Step::tour, Tip::spaces, {}, Move::back, Tip::commandBar, {}, Step::tour},
        {"back on the first tip",
         Step::tour,
         Tip::commandBar,
         {},
         Move::back,
         Tip::commandBar,
         {},
         Step::tour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceBuilder w;
        w.space("S");
        w.tab("S", "page");
        StoreHarness h(w.state);
        // The row that finishes the tour leaves this flag true, and the row after it expects
        // false, so it is cleared every time.
        Preferences::standard().setBool("Orvane.InitialOnboarding.Completed", false);
        h.onboarding->setInitialOnboardingStep(c.step, OnboardingModel::StepStorage::notStored);
        // Written after the step, so the row's tips replace whatever the step change did to them.
        setField(h.window->initialTour().initialTourTip, c.shown);
        setField(h.window->initialTour().preparingInitialTourTip, c.waiting);
        switch (c.move) {
        case Move::start:
            h.window->initialTour().startInitialTour();
            break;
        case Move::next:
            h.window->initialTour().showNextInitialTourTip();
            break;
        case Move::back:
            h.window->initialTour().showPreviousInitialTourTip();
            break;
        }
        EXPECT_EQ(h.window->initialTour().initialTourTip(), c.shownAfter);
        EXPECT_EQ(h.window->initialTour().preparingInitialTourTip(), c.waitingAfter);
        EXPECT_EQ(h.onboarding->initialOnboardingStep(), c.stepAfter);
        // Ending means a step was there and is gone. "done on ask" goes from tour to none and
        // gives true; "start outside the tour" has no step before or after and gives false, so the
        // flag must stay unset.
        const bool ended = c.step && !c.stepAfter;
        EXPECT_EQ(Preferences::standard().boolValue("Orvane.InitialOnboarding.Completed", false), ended);
    }
}

// Entering the tour opens one welcome tab on top of the Space's tabs, or
// selects the one that exists, wherever it is.
TEST_F(InitialTourTest, EnteringTheTourPreparesOneWelcomeTab) {
    WorkspaceBuilder w;
    w.space("A");
    w.space("B");
    // With a2 active and a1 first, a welcome tab placed beside the active tab would not be at the
    // front, so the check on the list's top can tell the two apart.
    w.tab("A", "a1", {.sortOrder = 0});
    w.tab("A", "a2", {.sortOrder = 1});
    w.tab("B", "b1");
    w.activate("A", "a2");
    StoreHarness h(w.state);

    // Setting the step is enough to open the tab; nothing is called on the tour model here.
    h.onboarding->setInitialOnboardingStep(Step::tour, OnboardingModel::StepStorage::notStored);
    ASSERT_TRUE(h.store->activeTab());
    // A copy, because the store's tab list is edited below while the id is still needed.
    const BrowserTab welcome = *h.store->activeTab();
    EXPECT_TRUE(welcome.isWelcomePage());
    EXPECT_EQ(welcome.title, "Welcome to Orvane");
    EXPECT_EQ(welcome.faviconSymbol, "hand.wave");
    EXPECT_FALSE(h.window->pageState().isLoading(welcome.id));
    EXPECT_FALSE(welcome.isPinned || welcome.isFavorite);
    EXPECT_EQ(welcome.spaceID, w.spaceID("A"));
    EXPECT_EQ(h.store->regularTabs(w.spaceID("A")).front().id, welcome.id) << "on top of the list";
    for (const auto& call : h.engine->callsNamed("load"))
        EXPECT_NE(call.id, welcome.id) << "the welcome page is never loaded";

    // Pinned in the other Space and re-entered from there: re-used, and the window follows it.
    modifyField(h.store->tabs, [&](auto& tabs) {
        for (auto& t : tabs)
            if (t.id == welcome.id) {
                t.isPinned = true;
                t.spaceID = w.spaceID("B");
            }
    });
    // Leaves the window in A while the welcome tab belongs to B, so the final check on the active
    // Space shows that re-entry moved the window.
    h.store->switchSpace(w.spaceID("A"));
    h.onboarding->setInitialOnboardingStep(Step::tour, OnboardingModel::StepStorage::notStored);
    EXPECT_EQ(welcomeTabCount(*h.store), 1u);
    EXPECT_EQ(h.store->activeTabID(), welcome.id);
    EXPECT_EQ(h.store->activeSpaceID(), w.spaceID("B"));
}

// How the end of the tour leaves the tabs, first run or replay.
TEST_F(InitialTourTest, EndingTheTourRemovesTheWelcomeTabAndPicksTheRightTab) {
    enum class Kept { plain, pinned, favorite };
    struct Case {
        const char* name;
        bool replay;
        // Drops "second", the tab that was active before the tour and that a replay returns to.
        bool closeReturnTab;
        Kept kept;
        std::size_t welcomeTabsLeft;
        const char* activeAfter; // "welcome" for the kept welcome tab
    };
    // A first run removes a plain welcome tab and selects "first", but keeps a pinned or favorite
    // one. A replay goes back to "second" and removes even a pinned welcome tab; only when
    // "second" is gone does it follow the first-run results.
    const Case cases[] = {
        {"first run", false, false, Kept::plain, 0, "first"},
        {"first run, welcome tab pinned", false, false, Kept::pinned, 1, "welcome"},
        {"first run, welcome tab a favorite", false, false, Kept::favorite, 1, "welcome"},
        {"replay", true, false, Kept::plain, 0, "second"},
        {"replay, welcome tab pinned", true, false, Kept::pinned, 0, "second"},
        {"replay, return tab closed", true, true, Kept::plain, 0, "first"},
        {"replay, return tab closed, welcome pinned", true, true, Kept::pinned, 1, "welcome"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceBuilder w;
        w.space("S");
        w.tab("S", "first", {.sortOrder = 0});
        w.tab("S", "second", {.sortOrder = 1});
        // The active tab is deliberately not the first, so returning to it and falling back to the
        // first tab give different titles.
        w.activate("S", "second");
        StoreHarness h(w.state);
        Preferences::standard().setBool("Orvane.InitialOnboarding.Completed", false);
        Preferences::standard().setBool("Orvane.InitialOnboarding.TourCompleted", false);
        if (c.replay)
            h.onboarding->showQuickTour();
        else
            h.onboarding->setInitialOnboardingStep(Step::tour, OnboardingModel::StepStorage::stored);
        // Guards the dereference below; a failure here leaves the whole test, so later rows do not
        // run.
        ASSERT_TRUE(h.store->activeTab() && h.store->activeTab()->isWelcomePage());
        const Uuid welcome = h.store->activeTab()->id;
        if (c.kept != Kept::plain)
            modifyField(h.store->tabs, [&](auto& tabs) {
                // The conditional picks the member itself, so the assignment sets isPinned for
                // Kept::pinned and isFavorite for Kept::favorite.
                for (auto& t : tabs)
                    if (t.id == welcome)
                        (c.kept == Kept::pinned ? t.isPinned : t.isFavorite) = true;
            });
        if (c.closeReturnTab)
            modifyField(h.store->tabs, [&](auto& tabs) {
                std::erase_if(tabs, [&](const BrowserTab& t) { return t.id == h.idOf("second"); });
            });
        // Puts a tip on show so that the check after completion proves it was cleared.
        setField(h.window->initialTour().initialTourTip, Tip::commandBar);
        // Taken after the setup, so saves made while entering the tour do not count.
        const std::size_t savesBefore = h.repository->saves().size();

        h.onboarding->completeInitialTour();
        EXPECT_FALSE(h.onboarding->initialOnboardingStep());
        EXPECT_FALSE(h.window->initialTour().initialTourTip());
        EXPECT_TRUE(Preferences::standard().boolValue("Orvane.InitialOnboarding.Completed", false));
        EXPECT_TRUE(Preferences::standard().boolValue("Orvane.InitialOnboarding.TourCompleted", false));
        EXPECT_FALSE(Preferences::standard().string("Orvane.InitialOnboarding.Step"));
        EXPECT_EQ(welcomeTabCount(*h.store), c.welcomeTabsLeft);
        // The web view must go exactly when the tab does: a kept welcome tab keeps its view.
        const bool webViewRemoved = c.welcomeTabsLeft == 0;
        const auto removed = h.engine->callsNamed("removeWebView");
        EXPECT_EQ(
            std::any_of(removed.begin(), removed.end(), [&](const auto& call) { return call.id == welcome; }),
            webViewRemoved);
        if (std::string(c.activeAfter) == "welcome")
            EXPECT_EQ(h.store->activeTabID(), welcome);
        else
            EXPECT_EQ(h.titleOf(h.store->activeTabID()), c.activeAfter);
        EXPECT_GT(h.repository->saves().size(), savesBefore) << "the workspace is written at once";
        ASSERT_TRUE(h.repository->stored());
        const auto& stored = h.repository->stored()->tabs;
        // The written workspace must agree with the one in memory, or a removed welcome tab would
        // come back from storage. The cast matches the signed count that count_if returns.
        EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                                [](const BrowserTab& t) { return t.isWelcomePage(); }),
                  static_cast<long>(c.welcomeTabsLeft));

        // Late calls from a bubble change nothing.
        h.onboarding->completeInitialTour();
        h.window->initialTour().showNextInitialTourTip();
        EXPECT_EQ(welcomeTabCount(*h.store), c.welcomeTabsLeft);
    }
}

// The call must act in restoredWorkspace alone; in the tour and welcome steps it leaves the step,
// flags, stored step and saves untouched.
TEST_F(InitialTourTest, TheWelcomeBackButtonEndsOnlyTheRestoredWorkspaceStep) {
    for (const auto step : {Step::restoredWorkspace, Step::tour, Step::welcome}) {
        SCOPED_TRACE(InitialOnboardingSteps::rawValue(step));
        WorkspaceBuilder w;
        w.space("Restored");
        w.tab("Restored", "page");
        StoreHarness h(w.state);
        Preferences::standard().setBool("Orvane.InitialOnboarding.Completed", false);
        Preferences::standard().setBool("Orvane.InitialOnboarding.TourCompleted", false);
        // Stored, so that there is a saved step which the call either removes or leaves in place.
        h.onboarding->setInitialOnboardingStep(step, OnboardingModel::StepStorage::stored);
        const std::size_t savesBefore = h.repository->saves().size();

        h.onboarding->completeRestoredWorkspaceWelcome();
        // Drives every check below. For restoredWorkspace it is true: no step, both flags set, no
        // stored step, at least one new save. For tour it is false, and even a single extra save
        // fails the last check.
        const bool ends = step == Step::restoredWorkspace;
        EXPECT_EQ(h.onboarding->initialOnboardingStep().has_value(), !ends);
        EXPECT_EQ(Preferences::standard().boolValue("Orvane.InitialOnboarding.Completed", false), ends);
        EXPECT_EQ(Preferences::standard().boolValue("Orvane.InitialOnboarding.TourCompleted", false), ends);
        EXPECT_EQ(Preferences::standard().string("Orvane.InitialOnboarding.Step").has_value(), !ends);
        EXPECT_EQ(h.repository->saves().size() > savesBefore, ends);
    }
}

} // namespace

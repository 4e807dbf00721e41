// The first run's step machine of the window's onboarding: the launch rule, the
// moves of each screen, the first Space, and the end of onboarding.

#include "models/BrowserInternalPage.h"
#include "models/OnboardingCardGeometry.h"
#include "platform/Preferences.h"
#include "stores/SpaceComposer.h"
#include "stores/UserStore.h"
#include "support/FirstRun.h"
#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The tests seed and inspect the preferences through these names, so they must equal the keys the
// onboarding code uses. A renamed key would leave it reading nothing that was seeded here.
const char* const stepKey = "Orvane.InitialOnboarding.Step";
const char* const completedKey = "Orvane.InitialOnboarding.Completed";
const char* const tourCompletedKey = "Orvane.InitialOnboarding.TourCompleted";
const char* const choiceKey = "Orvane.HasCompletedAccountChoice";

using Step = InitialOnboardingStep;

// Gives the missing step a printable form, so steps, stored texts and table entries compare as
// plain strings and a failure names the step. The tables below write "nil" for the same case.
std::string describe(const std::optional<Step>& step) {
    return step ? InitialOnboardingSteps::rawValue(*step) : "nil";
}

class InitialOnboardingTest : public EnvironmentTest {
protected:
    // Every key stored as given, so the harness adds nothing of its own.
    void store(const std::optional<std::string>& step, bool completed, bool tourCompleted, bool decision) {
        // Call this before building a StoreHarness: the launch rule has already read the keys by
        // the time the harness is ready. A missing step removes its key instead of storing a blank
        // text, which would count as a stored value.
        auto& preferences = Preferences::standard();
        if (step)
            preferences.setString(stepKey, *step);
        else
            preferences.remove(stepKey);
        preferences.setBool(completedKey, completed);
        preferences.setBool(tourCompletedKey, tourCompleted);
        preferences.setBool(choiceKey, decision);
    }
    // One named Space with one active tab, a workspace that needs no setup. A harness built
    // without a state starts with a single unnamed Space instead, and that is what the launch rule
    // treats as setup still needed.
    static BrowserWindowState namedSpace() {
        WorkspaceBuilder w;
        w.space("Home");
        w.tab("Home", "x");
        w.activate("Home", "x");
        return w.state;
    }
};

} // namespace

TEST_F(InitialOnboardingTest, TheLaunchRuleChoosesAndStoresTheStep) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        // setupNeeded is not stored anywhere; it picks the workspace the harness starts with.
        bool completed, tourCompleted, decision, setupNeeded;
        bool isPrivate;
        std::optional<Step> expected;
    };
    // While onboarding is not completed, a stored step is resumed only if the workspace fits it:
    // "tour" with an unnamed Space goes back to the Space step, and "restoredWorkspace" goes to
    // the welcome. Once completed, the stored step is ignored, and what is still lacking decides:
    // a named Space, then the account decision, then the tour. Raw values match by exact case, so
    // "importdata" is no step.
    const Case cases[] = {
        {"first launch", std::nullopt, false, false, false, true, false, Step::welcome},
        {"quit during the import step", "importData", false, false, false, true, false, Step::importData},
        {"quit during the Space step", "space", false, false, false, true, false, Step::space},
        {"quit during the account step", "account", false, false, false, false, false, Step::account},
        {"tour of a first run never saved", "tour", false, false, true, true, false, Step::space},
        {"tour with a workspace", "tour", false, false, true, false, false, Step::tour},
        {"restored workspace, setup needed", "restoredWorkspace", false, false, true, true, false,
         Step::welcome},
        {"restored workspace kept", "restoredWorkspace", false, false, true, false, false,
         Step::restoredWorkspace},
        {"not a step", "importdata", false, false, false, true, false, Step::welcome},
        {"completed, stale step", "importData", true, true, true, false, false, std::nullopt},
        {"completed, no decision", std::nullopt, true, true, false, false, false, Step::account},
        {"completed, tour not done", std::nullopt, true, false, true, false, false, Step::tour},
        {"completed but the only Space unnamed", std::nullopt, true, true, true, true, false, Step::welcome},
        // The preferences were lost (a damaged file set aside): no first run over the workspace.
        {"a workspace, nothing stored", std::nullopt, false, false, false, false, false, std::nullopt},
        {"private window", "space", false, false, false, true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.stored, c.completed, c.tourCompleted, c.decision);
        // No state gives the unnamed Space, a named one counts as set up.
        StoreHarness h(c.setupNeeded ? std::nullopt : std::optional(namedSpace()), c.isPrivate);
        EXPECT_EQ(describe(h.onboarding->initialOnboardingStep()), describe(c.expected));
        // The rule also writes its choice back. "tour" turned into the Space step is stored as
        // "space", and the stale "importData" of a completed run is removed, so the next launch
        // starts from what was really shown.
        const auto stored = Preferences::standard().string(stepKey);
        if (c.isPrivate)
            EXPECT_EQ(stored, c.stored) << "a private window leaves the key alone";
        else
            EXPECT_EQ(stored.value_or("nil"), describe(c.expected));
        // Every step but the tour blocks browsing. The tour runs in the browser itself and needs
        // its tabs usable.
        EXPECT_EQ(h.onboarding->isInitialOnboardingBlockingBrowsing(),
                  c.expected && *c.expected != Step::tour);
        // Resuming the tour also brings its welcome page to the front, as the tour has no screen
        // without it.
        if (c.expected == Step::tour)
            EXPECT_TRUE(h.store->activeTab() && h.store->activeTab()->isWelcomePage());
    }
}

TEST_F(InitialOnboardingTest, EachMoveActsOnlyInItsOwnStep) {
    using Move = void (*)(OnboardingModel&);
    // Lambdas without captures convert to the plain function pointer type, so each move can be
    // listed with its name and run on whichever model the loop built.
    const std::pair<const char*, Move> moves[] = {
        {"welcome done", [](OnboardingModel& s) { s.completeInitialWelcome(); }},
        {"import done", [](OnboardingModel& s) { s.completeInitialImport(); }},
        {"back", [](OnboardingModel& s) { s.goBackInInitialOnboarding(); }},
        {"choice made", [](OnboardingModel& s) { s.reconcileAccountSetup(true); }},
        {"no choice", [](OnboardingModel& s) { s.reconcileAccountSetup(false); }},
        {"restored welcome done", [](OnboardingModel& s) { s.completeRestoredWorkspaceWelcome(); }},
    };
    // What each move leads to from each step, in the moves' order; "=" stays.
    // The window has a named Space and the tour is not done, so a choice leads to the tour.
    const std::pair<std::optional<Step>, std::array<const char*, 6>> table[] = {
        {Step::welcome, {"importData", "=", "=", "=", "=", "="}},
        {Step::importData, {"=", "space", "=", "=", "=", "="}},
        {Step::space, {"=", "=", "importData", "=", "=", "="}},
        {Step::account, {"=", "=", "space", "tour", "=", "="}},
        {Step::tour, {"=", "=", "=", "=", "=", "="}},
        {Step::restoredWorkspace, {"=", "=", "=", "=", "=", "nil"}},
        {std::nullopt, {"=", "=", "=", "=", "=", "="}},
    };
    // Every pair of step and move gets a harness of its own, so no move sees what an earlier one
    // left behind.
    for (const auto& [from, expected] : table) {
        for (std::size_t i = 0; i < std::size(moves); ++i) {
            SCOPED_TRACE(describe(from) + ", " + moves[i].first);
            store(std::nullopt, false, false, true);
            StoreHarness h(namedSpace());
            // The step is written straight into the model, past the launch rule, because this
            // workspace and these preferences would not lead to each of the steps.
            setField(h.onboarding->initialOnboardingStep, from);
            // Whatever the launch stored is removed, so a value found after the move can only have
            // been written by the move.
            Preferences::standard().remove(stepKey);
            moves[i].second(*h.onboarding);
            // "=" resolves to the step the row began with, which makes staying and moving one
            // comparison. From the Space step, "back" wants "importData" and every other move
            // wants "space".
            const std::string want = std::string(expected[i]) == "=" ? describe(from) : expected[i];
            EXPECT_EQ(describe(h.onboarding->initialOnboardingStep()), want);
            const bool moved = std::string(expected[i]) != "=";
            // A move that does not belong to the step must not write either, so the key stays
            // absent. The move to "nil" leaves it absent too, for there is nothing to resume.
            EXPECT_EQ(Preferences::standard().string(stepKey).value_or("nil"), moved ? want : "nil")
                << "a move stores where the next launch resumes";
            // Only the restored workspace's welcome ends onboarding here. It marks the tour as
            // done as well, or the next launch would take a completed run without a tour and show
            // it.
            if (moved && want == "nil") {
                EXPECT_TRUE(Preferences::standard().boolValue(completedKey, false));
                EXPECT_TRUE(Preferences::standard().boolValue(tourCompletedKey, false));
            }
        }
    }

    // The account choice goes back to the Space step while the only Space is unnamed,
    // and ends onboarding (without marking it completed) when the tour was done before.
    const std::tuple<const char*, bool, bool, std::optional<Step>> choices[] = {
        {"unnamed Space", true, false, Step::space},
        {"tour done before", false, true, std::nullopt},
    };
    for (const auto& [name, unnamed, tourDone, next] : choices) {
        SCOPED_TRACE(name);
        // The decision is stored in both cases, so only the workspace and the tour flag can change
        // where the account step leads.
        store(std::nullopt, false, tourDone, true);
        StoreHarness h(unnamed ? std::nullopt : std::optional(namedSpace()));
        setField(h.onboarding->initialOnboardingStep, std::optional(Step::account));
        h.onboarding->completeInitialAccountSetup();
        EXPECT_EQ(describe(h.onboarding->initialOnboardingStep()), describe(next));
        // False was stored above, so the check shows that neither outcome writes the completed
        // flag.
        EXPECT_FALSE(Preferences::standard().boolValue(completedKey, false));
    }
    // Without a stored decision the account screen's report moves nothing.
    store(std::nullopt, false, false, false);
    StoreHarness h(namedSpace());
    setField(h.onboarding->initialOnboardingStep, std::optional(Step::account));
    h.onboarding->completeInitialAccountSetup();
    EXPECT_EQ(h.onboarding->initialOnboardingStep(), Step::account);
    // The same harness goes on, which shows that the decision is looked up at each report and not
    // remembered from the launch. The first report stayed, the second moves to the tour.
    recordLocalAccountChoice();
    EXPECT_TRUE(UserStore::hasStoredAccountDecision());
    h.onboarding->completeInitialAccountSetup();
    EXPECT_EQ(h.onboarding->initialOnboardingStep(), Step::tour);
}

// The quick tour replays a finished first run; asked for while the first
// run's setup is still on screen, it waits for the setup's own tour.
TEST_F(InitialOnboardingTest, TheQuickTourLeavesTheFirstRunsSetupInPlace) {
    // These are all the steps except the tour itself.
    for (Step step : {Step::welcome, Step::importData, Step::space, Step::account, Step::restoredWorkspace}) {
        SCOPED_TRACE(describe(step));
        store(InitialOnboardingSteps::rawValue(step), false, false, false);
        StoreHarness h(namedSpace());
        // Set again after the launch, so the test does not hinge on what the launch rule makes of
        // this step with a named Space.
        setField(h.onboarding->initialOnboardingStep, std::optional(step));
        const auto tabs = h.store->tabs().size();
        h.onboarding->showQuickTour();
        EXPECT_EQ(describe(h.onboarding->initialOnboardingStep()), describe(step));
        // A welcome tab opened now would sit behind the setup and be there twice when the setup's
        // own tour begins.
        EXPECT_EQ(h.store->tabs().size(), tabs) << "no welcome tab";
        EXPECT_EQ(Preferences::standard().string(stepKey), InitialOnboardingSteps::rawValue(step));
        EXPECT_FALSE(Preferences::standard().boolValue(completedKey, false));
    }
    // After the first run it replays, storing nothing.
    store(std::nullopt, true, true, true);
    StoreHarness h(namedSpace());
    ASSERT_FALSE(h.onboarding->initialOnboardingStep());
    h.onboarding->showQuickTour();
    EXPECT_EQ(h.onboarding->initialOnboardingStep(), Step::tour);
    EXPECT_TRUE(h.store->activeTab() && h.store->activeTab()->isWelcomePage());
    // With no step stored, quitting in the middle of a replay leaves nothing for the next launch
    // to resume.
    EXPECT_FALSE(Preferences::standard().string(stepKey));
}

TEST_F(InitialOnboardingTest, TheSpaceStepNamesTheFirstSpaceAndSeedsTheStarterFavorites) {
    struct Case {
        const char* name;
        std::string given;
        bool decision;
        std::optional<std::string> stored; // the Space's name; none: nothing changed
        std::optional<Step> next;
    };
    // The name is trimmed first and then cut to 24 characters: 30 letters between spaces become 24
    // letters, not 22 after two blanks. A name of white space alone is refused and the step stays.
    // With a decision already stored, the account step is skipped and the tour comes next.
    const Case cases[] = {
        {"blank name", "  \n ", false, std::nullopt, Step::space},
        {"long name", "  " + std::string(30, 'n') + "  ", false, std::string(24, 'n'), Step::account},
        {"decision stored", "Personal", true, "Personal", Step::tour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store("space", false, false, c.decision);
        StoreHarness h(std::nullopt);
        ASSERT_EQ(h.onboarding->initialOnboardingStep(), Step::space);
        // Opacity and texture are deliberately out of range. The model has to limit them, to 0.9
        // and 0 as checked below, before they reach the Space.
        h.onboarding->completeInitialSpaceSetup(
            {.name = c.given, .symbolName = "leaf", .themeOpacity = 1.0, .themeTexture = -2});
        EXPECT_EQ(describe(h.onboarding->initialOnboardingStep()), describe(c.next));
        // Taken after the setup has run, since a reference into the list would not survive a
        // change to it.
        const BrowserSpace& space = h.store->spaces().front();
        std::vector<std::string> favorites;
        for (const auto& tab : h.store->tabs()) {
            if (!tab.isFavorite)
                continue;
            // Title and position are joined into one text, so a single comparison checks which
            // favorites exist, how they are numbered and in what order they stand.
            favorites.push_back(tab.title + "@" + std::to_string(int(tab.sortOrder)));
            // Each favorite belongs to the new Space and is neither pinned nor in a folder, so it
            // cannot show up in a second place.
            EXPECT_EQ(tab.spaceID, space.id);
            EXPECT_FALSE(tab.isPinned);
            EXPECT_FALSE(tab.folderID);
        }
        // A refused name changes nothing at all: the Space stays unnamed and no favorites are
        // added, so trying again does not produce them twice.
        if (!c.stored) {
            EXPECT_TRUE(space.name.empty());
            EXPECT_TRUE(favorites.empty());
            continue;
        }
        EXPECT_EQ(space.name, *c.stored);
        EXPECT_EQ(space.symbolName, "leaf");
        EXPECT_DOUBLE_EQ(space.themeOpacity, 0.9);
        EXPECT_DOUBLE_EQ(space.themeTexture, 0);
        EXPECT_EQ(favorites, (std::vector<std::string>{"YouTube@0", "Wikipedia@1", "Gmail@2", "Google Maps@3",
                                                       "GitHub@4"}));
    }
}

TEST_F(InitialOnboardingTest, EndingTheTourRemovesTheWelcomeTabUnlessTheUserKeptIt) {
    struct Case {
        const char* name;
        bool pinsWelcomeTab;
        bool replayFromTab;
        std::string activeAfter; // a title, "welcome" for the welcome tab
    };
    // A pin keeps the welcome tab only in the first run, where it then stays active. In a replay
    // the tab goes even when pinned, and the tab the replay was started from becomes active again.
    const Case cases[] = {
        {"first run", false, false, "x"},
        {"first run, welcome tab pinned", true, false, "welcome"},
        {"replay from a tab", false, true, "x"},
        {"replay with the welcome tab pinned", true, true, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first run resumes at a stored tour and is not completed. The replay starts from a
        // completed run without a stored step, so there showQuickTour opens the tour.
        store(c.replayFromTab ? std::nullopt : std::optional<std::string>("tour"), c.replayFromTab,
              c.replayFromTab, true);
        StoreHarness h(namedSpace());
        if (c.replayFromTab)
            h.onboarding->showQuickTour();
        ASSERT_EQ(h.onboarding->initialOnboardingStep(), Step::tour);
        ASSERT_TRUE(h.store->activeTab() && h.store->activeTab()->isWelcomePage());
        // Copied now, because ending the tour may remove the tab and change the active one.
        const Uuid welcome = *h.store->activeTabID();
        if (c.pinsWelcomeTab)
            modifyField(h.store->tabs, [&](auto& tabs) {
                for (auto& tab : tabs)
                    if (tab.id == welcome)
                        tab.isPinned = true;
            });
        h.onboarding->completeInitialTour();
        EXPECT_FALSE(h.onboarding->initialOnboardingStep());
        EXPECT_TRUE(Preferences::standard().boolValue(completedKey, false));
        EXPECT_FALSE(Preferences::standard().string(stepKey));
        const bool kept = std::any_of(h.store->tabs().begin(), h.store->tabs().end(),
                                      [&](const BrowserTab& t) { return t.id == welcome; });
        // The welcome tab may remain exactly when it is expected to be active. This also catches
        // one left behind in the background.
        EXPECT_EQ(kept, c.activeAfter == "welcome");
        if (c.activeAfter == "welcome")
            EXPECT_EQ(h.store->activeTabID(), welcome);
        else
            EXPECT_EQ(h.titleOf(h.store->activeTabID()), c.activeAfter);
        // Only one move ends the tour.
        h.onboarding->completeInitialTour();
        EXPECT_FALSE(h.onboarding->initialOnboardingStep());
    }
}

// The Space screen's form with its defaults, as a user who only names the Space.
TEST_F(InitialOnboardingTest, TheFirstRunEndsOnThePageItWasStartedWithLoadedOnce) {
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "started with an address" : "started without one");
        store(std::nullopt, false, false, false);
        StoreHarness h(std::nullopt);
        ASSERT_EQ(h.onboarding->initialOnboardingStep(), Step::welcome);
        // Empty in the run without an address; otherwise it follows the one tab whose page must
        // outlive the whole setup.
        std::optional<Uuid> startedID;
        if (started) {
            // Opened while the welcome step still covers the window, as when the browser is
            // launched with a link. The new tab becomes the active one, which is how its id is
            // found.
            h.store->openExternalURL(*Url::parse("https://started.example/"));
            startedID = h.store->activeTabID();
        }
        h.onboarding->completeInitialWelcome();
        h.onboarding->completeInitialImport();
        SpaceComposer(*h.window, SpaceComposerMode::initial).save();
        // No decision is stored yet, so the saved Space leads to the account step, and only the
        // recorded choice below lets that one go on to the tour.
        ASSERT_EQ(h.onboarding->initialOnboardingStep(), Step::account);
        recordLocalAccountChoice();
        h.onboarding->completeInitialAccountSetup();
        ASSERT_EQ(h.onboarding->initialOnboardingStep(), Step::tour);
        h.onboarding->completeInitialTour();
        ASSERT_FALSE(h.onboarding->initialOnboardingStep());
        if (!started) {
            // No page of the user's own: no starter favorite is chosen and loaded unasked.
            EXPECT_EQ(h.store->activeTabID(), std::nullopt);
            EXPECT_TRUE(h.engine->callsNamed("load").empty());
            EXPECT_TRUE(h.engine->callsNamed("ensureLoaded").empty());
            continue;
        }
        EXPECT_EQ(h.store->activeTabID(), startedID);
        int loads = 0;
        // The engine records calls for every tab, so those of other tabs, such as the welcome
        // page, are passed over.
        for (const auto& call : h.engine->calls) {
            if (call.id != *startedID)
                continue;
            EXPECT_NE(call.name, "removeWebView") << "the started page's view was torn down and made again";
            // Either call makes the page load, so both count towards the single load allowed.
            // Going through the setup and back must not fetch it a second time.
            loads += call.name == "load" || call.name == "ensureLoaded";
        }
        EXPECT_EQ(loads, 1);
    }
}

TEST(OnboardingCardGeometry, TheCardFollowsTheWindowWithinItsBounds) {
    struct Case {
        bool account;
        double width, height;
        OnboardingCardSize card;
    };
    // Both cards are the window less 64 in each direction, held within bounds: 720 to 1080 by 480
    // to 680 for the setup, 440 to 560 by 500 to 580 for the account. The setup's rail is 40
    // percent of the card's width, held between 330 and 430. A width of 900 gives 836 and a rail
    // of 334.4; 1280 gives 1080, where 432 is cut to 430. The account card has no rail, hence 0.
    const Case cases[] = {
        {false, 900, 600, {836, 536, 334.4}}, {false, 1280, 800, {1080, 680, 430}},
        {false, 784, 544, {720, 480, 330}},   {false, 500, 300, {720, 480, 330}},
        {false, 1144, 744, {1080, 680, 430}}, {false, 2000, 1500, {1080, 680, 430}},
        {false, 889, 600, {825, 536, 330}},   {false, 1139, 600, {1075, 536, 430}},
        {true, 560, 600, {496, 536, 0}},      {true, 1280, 800, {560, 580, 0}},
        {true, 504, 564, {440, 500, 0}},      {true, 624, 644, {560, 580, 0}},
        {true, 300, 400, {440, 500, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)) +
                     (c.account ? " account" : ""));
        const auto card = c.account ? OnboardingCardGeometry::accountCard(c.width, c.height)
                                    : OnboardingCardGeometry::setupCard(c.width, c.height);
        EXPECT_DOUBLE_EQ(card.width, c.card.width);
        EXPECT_DOUBLE_EQ(card.height, c.card.height);
        // The rail comes from a fraction that binary floating point cannot hold exactly, so a tiny
        // difference is allowed.
        EXPECT_NEAR(card.setupRailWidth, c.card.setupRailWidth, 1e-9);
    }
    // A window narrower than the card leaves it centred, overhanging both edges alike.
    EXPECT_DOUBLE_EQ(OnboardingCardGeometry::centredOrigin(500, 720), -110);
    // Half of what is left over: (900 - 836) / 2 is 32, and (500 - 720) / 2 is -110 above. The
    // origin is not held at 0.
    EXPECT_DOUBLE_EQ(OnboardingCardGeometry::centredOrigin(900, 836), 32);
}

/*
 * Checks the sidebar's small rules and the two halves of the swipe between Spaces. The slug,
 * address, layout and reveal checks mostly run tables of inputs through plain functions or a small
 * state object. For swipes, the tracker turns scroll input into began, progress, settle and done
 * events, while the controller turns such steps into a Space change, an announcement and a theme
 * blend. The halves are tested apart, so the controller tests make those calls by hand. Both use 1
 * for next, -1 for previous and 0 for cancelled, and progress is negative while moving to the next
 * Space.
 */
#include "stores/CommandPaletteModel.h"
#include "stores/TabDragModel.h"
#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include "models/DeveloperModeConfiguration.h"
#include "models/SidebarAccessibilitySlug.h"
#include "models/SidebarAddress.h"
#include "models/SidebarLayout.h"
#include "models/SidebarRevealState.h"
#include "models/SpaceSwipeTracker.h"
#include "platform/Preferences.h"
#include "stores/SpaceSwipeController.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Tests that use preferences or a store run on this fixture, while those on plain values use TEST
// and need no environment.
class SidebarTest : public EnvironmentTest {};

// Letters are lowercased, accented ones included, and a run of other characters between words
// becomes one hyphen, so the space, ampersand and space in the second title give a single one.
// Hyphens at the ends are dropped, and a title with nothing left becomes item. Slugs are not
// unique: two of the titles here both give work-stuff.
TEST(SidebarAccessibilitySlug, FollowsTheTitleRule) {
    struct Case {
        const char* title;
        const char* slug;
    };
    const Case cases[] = {
        {"My Folder", "my-folder"},
        {"  News & Weather!  ", "news-weather"},
        {"Q3 - Plans", "q3-plans"},
        {"Café", "café"},
        {"Café  Menu", "café-menu"},
        {"Hello, World!", "hello-world"},
        {"Q3 report (final)", "q3-report-final"},
        {"WORK  STUFF!", "work-stuff"},
        {"work-stuff", "work-stuff"},
        {"Project 2", "project-2"},
        {"ÉCOLE", "école"},
        {"%%%", "item"},
        {"🙂 🙂", "item"},
        {"", "item"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sidebarAccessibilitySlug(c.title), c.slug) << c.title;
}

TEST_F(SidebarTest, AddressPillTextAndSymbol) {
    using Connection = SiteSecuritySummary::Connection;
    const SiteSecuritySummary accepted{.connection = Connection::secure};
    const SiteSecuritySummary rejected{.connection = Connection::insecure};
    // A missing url means that no address is shown, and a missing security means that nothing is
    // known about the connection. The second is treated like a rejected one: both give the
    // struck-out lock.
    struct Case {
        std::optional<const char*> url;
        std::optional<SiteSecuritySummary> security;
        const char* text;
        const char* symbol; // "" without an address
    };
    // Outside Developer Mode a web address shows its host without port or path, so
    // example.com:8080/a/b becomes example.com. In Developer Mode the address stays whole, except
    // that a bare closing slash after the port goes; the slash stays when a path or a query
    // follows, as in localhost:3000/?q=1.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Search...", ""},
        {"https://www.apple.com/mac/", accepted, "apple.com", "lock"},
        // Only a leading "www." goes.
        {"https://paypal.cwww.om/", accepted, "paypal.cwww.om", "lock"},
        {"https://www.www.example.com/", accepted, "www.example.com", "lock"},
        {"https://WWW.example.com/", accepted, "WWW.example.com", "lock"},
        // https alone is not enough for the lock.
        {"https://expired.example/", rejected, "expired.example", "lock.slash"},
        {"https://unknown.example/", std::nullopt, "unknown.example", "lock.slash"},
        {"http://example.com:8080/a/b", std::nullopt, "example.com", "lock.slash"},
        // Local development starts in Developer Mode: the whole address.
        {"http://localhost:3000/", std::nullopt, "http://localhost:3000", "info.circle"},
        {"http://127.0.0.1:8000/app/", std::nullopt, "http://127.0.0.1:8000/app/", "info.circle"},
        {"http://localhost:3000/?q=1", std::nullopt, "http://localhost:3000/?q=1", "info.circle"},
        {"file:///tmp/a.html", std::nullopt, "file:///tmp/a.html", "doc"},
        {"about:blank", std::nullopt, "about:blank", "lock.slash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("none"));
        auto url = c.url ? Url::parse(*c.url) : std::nullopt;
        // This stops the test when an address fails to parse. Otherwise the row would go on as if
        // it had no address and report a misleading text.
        ASSERT_EQ(url.has_value(), c.url.has_value());
        // Developer Mode is worked out once here and handed to both functions, so text and symbol
        // cannot disagree about it. The check for a url comes first because the call dereferences
        // it.
        bool developer = url && DeveloperModeConfiguration::isEnabled(*url, std::string());
        EXPECT_EQ(SidebarAddress::text(url, developer), c.text);
        // The symbol function needs a real address, so the empty symbol of the first row is
        // supplied by the test itself.
        EXPECT_EQ(url ? SidebarAddress::siteInfoSymbol(*url, developer, c.security) : "", c.symbol);
    }

    // A stored choice wins over the local-development rule.
    auto local = *Url::parse("http://localhost:3000/");
    // The choice is written before it is read back through the same preferences. With Developer
    // Mode off, localhost follows the ordinary rule: the port goes, and the struck-out lock
    // replaces the info symbol.
    DeveloperModeConfiguration::setEnabled(Preferences::standard(), false, local);
    bool developer = DeveloperModeConfiguration::isEnabled(Preferences::standard(), local);
    EXPECT_EQ(SidebarAddress::text(local, developer), "localhost");
    EXPECT_EQ(SidebarAddress::siteInfoSymbol(local, developer, std::nullopt), "lock.slash");
}

// A page of the active Space shows the active tab. A page of another Space shows the tab used last
// there, and an empty Space shows none.
TEST_F(SidebarTest, DisplayedTabOfASpacePage) {
    WorkspaceBuilder w;
    w.space("Home");
    w.space("Work");
    w.space("Empty");
    w.tab("Home", "h1", {.accessedAt = 5});
    w.tab("Work", "w1", {.accessedAt = 3});
    // w2 and w3 tie at 7 and both beat w1 at 3. The tie goes to w2 because it was added first, and
    // being pinned does not keep a tab out of the choice.
    w.tab("Work", "w2", {.pinned = true, .accessedAt = 7});
    w.tab("Work", "w3", {.accessedAt = 7}); // same instant: the earlier in the list wins
    w.activate("Home", "h1");
    StoreHarness h(w.state);
    const auto& s = *h.store;
    auto shown = [&](const char* space) {
        return SidebarAddress::displayedActiveTabID(w.spaceID(space), s.activeSpaceID(), s.activeTabID(),
                                                    s.tabs());
    };
    EXPECT_EQ(h.titleOf(shown("Home")), "h1");
    EXPECT_EQ(h.titleOf(shown("Work")), "w2");
    EXPECT_EQ(shown("Empty"), std::nullopt);
    EXPECT_EQ(SidebarAddress::displayedURL(shown("Work"), s.tabs())->absoluteString(), "https://w2.example/");

    // The field is set directly, so Home stays the active Space while no tab is active. Home still
    // has h1, yet the answer is none, which is what separates it from the fallback used for Work.
    setField(h.store->activeTabID, std::nullopt);
    EXPECT_EQ(shown("Home"), std::nullopt); // the active Space never falls back
}

TEST(SidebarLayout, FavoriteColumnsAndInsets) {
    // The column count follows the number of favorites but stays between 1 and 4. The lower limit
    // matters for an empty list, where a grid with zero columns could not be laid out.
    const std::pair<std::size_t, std::size_t> columns[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3},
                                                           {4, 4}, {5, 4}, {8, 4}};
    for (auto [count, expected] : columns)
        EXPECT_EQ(SidebarLayout::essentialColumnCount(count), expected) << count;
    // The inset is not the plain sum with the argument: 0 gives 106, while 40 gives 156, which is
    // 50 more and not 40.
    EXPECT_EQ(SidebarLayout::spaceContentTopInset(0), 106);
    EXPECT_EQ(SidebarLayout::spaceContentTopInset(40), 156);
    // With the second flag set, turning on the first adds 44 to the bottom inset, from 60 to 104.
    EXPECT_EQ(SidebarLayout::spaceSwipeBottomInset(false, true), 60);
    EXPECT_EQ(SidebarLayout::spaceSwipeBottomInset(true, true), 104);
}

// The pointer reveals the hidden sidebar at 10 or less and hides it again beyond 340. Between the
// two the current state holds, so a small movement near the edge does not make it flicker. Hiding
// by the toggle also sets the suppressed flag, which keeps a pointer still resting at the edge
// from bringing the sidebar straight back until it has moved past 48.
TEST(SidebarRevealState, PointerMovesAndTheToggle) {
    struct Step {
        const char* what;
        std::optional<double> x; // none: the toggle
        bool visible, revealed, suppressed;
    };
    // The steps run on one state object, so each expected result depends on the steps before it.
    // Adding or moving a step changes what the later ones start from.
    const Step steps[] = {
        {"pinned ignores the edge", 0, true, false, false},
        {"toggle hides and suppresses", std::nullopt, false, false, true},
        {"the edge right after hiding", 5, false, false, true},
        {"48 keeps the suppression", 48, false, false, true},
        {"past 48 lifts it without revealing", 49, false, false, false},
        {"10.5 is not the edge", 10.5, false, false, false},
        {"back under 10 reveals", 9, false, true, false},
        {"340 stays", 340, false, true, false},
        {"340.5 hides", 340.5, false, false, false},
        {"x = 10 reveals", 10, false, true, false},
        {"toggle pins", std::nullopt, true, false, false},
    };
    SidebarRevealState state;
    for (const auto& step : steps) {
        // This asks whether a position is present, not whether it is nonzero, so the first step
        // with x 0 counts as a pointer move and not as the toggle.
        if (step.x)
            state.pointerMoved(*step.x);
        else
            state.toggle();
        EXPECT_EQ(state, (SidebarRevealState{step.visible, step.revealed, step.suppressed})) << step.what;
    }
}

TEST(SpaceSwipeTracker, TouchpadAndWheelGestures) {
    using Unit = SpaceSwipeTracker::Unit;
    struct Case {
        const char* what;
        std::function<void(SpaceSwipeTracker&)> input;
        std::vector<std::string> events;
    };
    // The helper plays a whole touchpad gesture with one scroll call for each delta. The returned
    // function copies the deltas and flags because it runs later, after the helper's own
    // parameters are gone.
    auto swipe = [](std::vector<double> deltas, double dy = 0, bool shift = false) {
        return [=](SpaceSwipeTracker& t) {
            t.scrollBegan();
            for (double dx : deltas)
                t.scroll(dx, dy, Unit::surface, shift, 0);
            t.scrollEnded();
        };
    };
    // Progress is the sum of the horizontal deltas divided by the page width of 200, with the sign
    // turned. Two deltas of -60 give 0.3 and then 0.6, and the swipe completes. A single -40 gives
    // 0.2 and ends with done 0. A delta of -500 would give 2.5 and is held at 1.
    const Case cases[] = {
        {"fingers right past half a page: previous",
         swipe({-60, -60}),
         {"began -1", "progress 0.3", "progress 0.6", "done -1"}},
        {"fingers left past half a page: next",
         swipe({120, 10}),
         {"began 1", "progress -0.6", "progress -0.65", "done 1"}},
        {"let go early: cancelled", swipe({-40}), {"began -1", "progress 0.2", "done 0"}},
        {"vertical dominant: nothing", swipe({10}, 30), {}},
        {"shift held: nothing", swipe({-100}, 0, true), {}},
        {"progress is clamped", swipe({-500}), {"began -1", "progress 1", "done -1"}},
        {"a wheel step slides at once",
         [](SpaceSwipeTracker& t) {
             // A wheel has no begin and end calls, so one step starts the gesture and the slide
             // together. The done event waits for finishSlide, which stands in for the end of the
             // animation.
             t.scroll(1, 0, Unit::wheel, false, 1);
             t.finishSlide();
         },
         {"began 1", "settle 1", "done 1"}},
        {"wheel steps closer than 0.2 s count once",
         [](SpaceSwipeTracker& t) {
             // The last argument is the time in seconds. The step at 1.1 comes 0.1 after the first
             // and is ignored, and so is the half step. The step at 1.3 counts, being 0.3 after
             // the one at 1, which also shows that the ignored half step at 2 left no time behind.
             // The second slide is not finished, so it has no done event.
             t.scroll(-1, 0, Unit::wheel, false, 1);
             t.finishSlide();
             t.scroll(-1, 0, Unit::wheel, false, 1.1);
             t.scroll(-0.5, 0, Unit::wheel, false, 2);
             t.scroll(-1, 0, Unit::wheel, false, 1.3);
         },
         {"began -1", "settle -1", "done -1", "began -1", "settle -1"}},
        {"a new settle request slides once, also while disabled",
         [](SpaceSwipeTracker& t) {
             // Being disabled stops user input, as the wheel step at the end shows, but not a
             // slide asked for by the program.
             t.isEnabled = false;
             SpaceSwipeSettleRequest request{Uuid::random(), 1};
             t.requestSettle(request);
             // The same request with the same id may be delivered again and must not start a
             // second slide.
             t.requestSettle(request);
             t.finishSlide();
             t.scroll(1, 0, Unit::wheel, false, 5);
         },
         {"settle 1", "done 1"}},
        {"a settle taking over a tracked swipe ends the tracking",
         [](SpaceSwipeTracker& t) {
             t.scrollBegan();
             t.scroll(-40, 0, Unit::surface, false, 0);
             // The settle request arrives at progress 0.2, in the middle of a gesture. The later
             // scroll and the end of the gesture are then ignored, so the outcome is the requested
             // 1 and not the done 0 that a swipe this short would give.
             t.requestSettle(SpaceSwipeSettleRequest{Uuid::random(), 1});
             t.scroll(-40, 0, Unit::surface, false, 0);
             t.scrollEnded();
             t.finishSlide();
         },
         {"began -1", "progress 0.2", "settle 1", "done 1"}},
        {"new content cancels a slide",
         [](SpaceSwipeTracker& t) {
             t.requestSettle(SpaceSwipeSettleRequest{Uuid::random(), -1});
             // Once the content has changed, the pending slide belongs to pages that are gone. The
             // late finishSlide must therefore report no completion.
             t.setContentID(Uuid::random());
             t.finishSlide();
         },
         {"settle -1"}},
    };
    for (const auto& c : cases) {
        SpaceSwipeTracker tracker;
        // The width has to be set before any input, since progress is measured against it.
        tracker.setPageWidth(200);
        std::vector<std::string> events;
        // The short number format rounds to six significant digits, so 0.6 is compared as text and
        // tiny floating-point differences do not matter.
        auto number = [](double v) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", v);
            return std::string(text);
        };
        // The four callbacks write into one list, so the order between different kinds of event is
        // checked as well as their values.
        tracker.onGestureBegan = [&](int d) { events.push_back("began " + number(d)); };
        tracker.onSwipeProgress = [&](double a) { events.push_back("progress " + number(a)); };
        tracker.onSettleBegan = [&](int d) { events.push_back("settle " + number(d)); };
        tracker.onCompletion = [&](int d) { events.push_back("done " + number(d)); };
        c.input(tracker);
        EXPECT_EQ(events, c.events) << c.what;
    }
}

// The order is Home, Work, Last, with Last active at the start. A case therefore expects Last when
// nothing may change, and an announcement only when the switch came through a completed swipe.
TEST_F(SidebarTest, SpaceSwipeStateMachine) {
    struct Case {
        const char* what;
        std::function<void(BrowserWindowModel&, SpaceSwipeController&, WorkspaceBuilder&)> act;
        const char* activeAfter;
        std::vector<std::string> announced;
    };
    const Case cases[] = {
        {"swipe forward from the last wraps to the first",
         [](BrowserWindowModel&, SpaceSwipeController& c, WorkspaceBuilder&) {
             // There is no Space after Last, so direction 1 wraps round to Home.
             c.beginSpaceSwipeGesture(1);
             c.updateSpaceSwipeThemeProgress(-0.7);
             c.completeSpaceSwipe(1);
         },
         "Home",
         {"Home Space"}},
        {"swipe back goes to the previous",
         [](BrowserWindowModel&, SpaceSwipeController& c, WorkspaceBuilder&) {
             c.beginSpaceSwipeGesture(-1);
             c.completeSpaceSwipe(-1);
         },
         "Work",
         {"Work Space"}},
        {"a cancelled swipe switches nothing",
         [](BrowserWindowModel&, SpaceSwipeController& c, WorkspaceBuilder&) {
             c.beginSpaceSwipeGesture(1);
             c.updateSpaceSwipeThemeProgress(-0.3);
             // Completing with 0 is how a cancelled swipe is reported. The call is still needed,
             // but it neither switches nor announces.
             c.completeSpaceSwipe(0);
         },
         "Last",
         {}},
        {"the active Space changed meanwhile",
         [](BrowserWindowModel& m, SpaceSwipeController& c, WorkspaceBuilder& w) {
             c.beginSpaceSwipeGesture(1);
             // The swipe began from Last, so once Work has become active its destination no longer
             // fits. Carrying on would move the user away from the Space just chosen.
             m.store().switchSpace(w.spaceID("Work"));
             c.completeSpaceSwipe(1);
         },
         "Work",
         {}},
        {"a completion without a swipe",
         [](BrowserWindowModel&, SpaceSwipeController& c, WorkspaceBuilder&) { c.completeSpaceSwipe(1); },
         "Last",
         {}},
        {"swiping while the palette is open picks at once, silently",
         [](BrowserWindowModel& m, SpaceSwipeController& c, WorkspaceBuilder& w) {
             setField(m.palette().isCommandPalettePresented, true);
             // With the palette open there is no slide to wait for: Home is active right after
             // this call, without a completion call and without an announcement.
             c.animateSpaceSelection(w.spaceID("Home"));
         },
         "Home",
         {}},
        {"a pick slides toward the picked Space through the neighbour page",
         [](BrowserWindowModel&, SpaceSwipeController& c, WorkspaceBuilder& w) {
             c.animateSpaceSelection(w.spaceID("Home"));
             // Home comes before Last in the list, so the slide goes backward. The page at -1
             // would normally show Work, so it is made to show Home for the length of the slide;
             // otherwise the wrong Space would slide in.
             EXPECT_EQ(c.spaceSwipeSettleRequest()->destination, -1);
             EXPECT_EQ(c.spaceID(-1), w.spaceID("Home"));
             // The test takes the place of the sliding view here, passing back the requested
             // direction first as the settle and then as the completion.
             c.settleSpaceSwipeTheme(-1);
             c.completeSpaceSwipe(-1);
         },
         "Home",
         {"Home Space"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorkspaceBuilder w;
        w.space("Home");
        w.space("Work");
        w.space("Last");
        w.activate("Last");
        StoreHarness h(w.state);
        // The controller is built on the harness's window, so its switches show up in the store
        // that is checked below.
        SpaceSwipeController controller(*h.window);
        std::vector<std::string> announced;
        controller.onAnnounce = [&](const std::string& text) { announced.push_back(text); };
        c.act(*h.window, controller, w);
        EXPECT_EQ(h.store->activeSpaceID(), w.spaceID(c.activeAfter));
        EXPECT_EQ(announced, c.announced);
        // Every path ends idle once the store's Space change resets the pages.
        controller.resetSpaceSwipeProgress();
        EXPECT_FALSE(controller.isSettlingSpaceSwipe());
        EXPECT_EQ(h.store->chromeTransition().fraction(), 0);
        EXPECT_EQ(h.store->chromeTransition().destinationSpaceID(), std::nullopt);
    }
}

TEST_F(SidebarTest, SwipeThemeBlendAndPermission) {
    WorkspaceBuilder w;
    w.space("Home");
    w.space("Work");
    w.activate("Home");
    StoreHarness h(w.state);
    SpaceSwipeController c(*h.window);
    // This is a reference to the store's own transition object, so the later checks see what the
    // controller has changed since.
    auto& blend = h.store->chromeTransition();

    // Two Spaces: both neighbours show the other.
    EXPECT_EQ(c.spaceID(-1), w.spaceID("Work"));
    EXPECT_EQ(c.spaceID(1), w.spaceID("Work"));
    c.beginSpaceSwipeGesture(1);
    // The sign gives the direction and the blend takes the size, so -0.4 toward the next Space
    // becomes a fraction of 0.4.
    c.updateSpaceSwipeThemeProgress(-0.4);
    EXPECT_EQ(blend.fraction(), 0.4);
    EXPECT_EQ(blend.destinationSpaceID(), w.spaceID("Work"));
    // Fingers back at the start do not end the gesture. The destination has to stay, because the
    // swipe can still go on toward it.
    c.updateSpaceSwipeThemeProgress(0);
    EXPECT_EQ(blend.destinationSpaceID(), w.spaceID("Work"));
    c.beginSpaceSwipeGesture(-1); // ignored while settling
    EXPECT_EQ(c.selectedSpaceTransitionDirection(), 1);
    // Settling brings the blend to its full value, whatever progress the fingers had reached.
    c.settleSpaceSwipeTheme(1);
    EXPECT_EQ(blend.fraction(), 1);
    // The reset comes before the permission checks so that the swipe above cannot be what blocks a
    // new one.
    c.resetSpaceSwipeProgress();

    EXPECT_TRUE(c.canSwipeSpaces());
    // A random id that belongs to no tab is enough, since the check is whether a drag is recorded
    // and not which tab it moves.
    setField(h.window->tabDrag().draggedTabID, Uuid::random());
    EXPECT_FALSE(c.canSwipeSpaces());
    // The drag is cleared first, so the refusal below can come only from the onboarding step.
    setField(h.window->tabDrag().draggedTabID, std::nullopt);
    setField(h.onboarding->initialOnboardingStep, InitialOnboardingStep::tour);
    EXPECT_FALSE(c.canSwipeSpaces());
}

} // namespace

/*
 * Checks the logic behind small overlays: key labels for shortcuts, the delayed shortcut tooltip,
 * the toast for a copied address and the text for a hovered link. The label and link functions are
 * run through tables of inputs and expected texts. The tooltip and toast classes take a
 * VirtualScheduler, so time passes when a test advances it and limits can be tested closely
 * without waiting. Both act through callbacks: the tooltip's are recorded as events, and the
 * toast's clears a flag that the test owns and passes back in.
 */
#include "models/LinkHoverText.h"
#include "models/ShortcutKeyCaps.h"
#include "platform/Preferences.h"
#include "stores/CopiedURLToastDismissal.h"
#include "stores/ShortcutTooltipTracker.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;
using Caps = std::vector<std::string>;

namespace {

// The names are GTK's accelerator labels' ("Shift+Ctrl+Tab", "Ctrl+Page Up").
TEST(ShortcutKeyCaps, CapsNameTheKeysAsTheDesktopDoesInItsOrder) {
    // Modifiers come out as Shift, Ctrl, Alt whatever their order in the text:
    // "Option-Shift-Command-C" gives Shift, Ctrl, Alt, C. Hyphens separate the parts, but in
    // "Command--" the last one is the key itself. A key without a name of its own is put in
    // capitals, hence "T" and also "ESCAPE".
    struct {
        const char* text;
        Caps caps;
    } cases[] = {
        {"Option-Shift-Command-C", {"Shift", "Ctrl", "Alt", "C"}},
        {"Shift-Command-Tab", {"Shift", "Ctrl", "Tab"}},
        {"Command--", {"Ctrl", "-"}},
        {"Option-Command-Left", {"Ctrl", "Alt", "Left"}},
        {"Shift-Command-PageDown", {"Shift", "Ctrl", "Page Down"}},
        {"Command-PageUp", {"Ctrl", "Page Up"}},
        {"Command-\u00D6", {"Ctrl", "\u00D6"}},
        {"Command-Right", {"Ctrl", "Right"}},
        {"Up", {"Up"}},
        {"Down", {"Down"}},
        {"Command-t", {"Ctrl", "T"}},
        {"Command-Escape", {"Ctrl", "ESCAPE"}},
        {"command-T", {"COMMAND", "T"}}, // names are matched exactly
        {"None", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutKeyCaps::caps(c.text), c.caps) << c.text;
    EXPECT_EQ(ShortcutKeyCaps::spaceDigit("3"), (Caps{"Alt", "3"}))
        << "the Space gesture is Alt with the digit";
    EXPECT_EQ(ShortcutKeyCaps::joined(ShortcutKeyCaps::caps("Shift-Command-T")), "Shift+Ctrl+T");
}

TEST_F(EnvironmentTest, ShortcutKeyCapsReadTheUsersShortcutEachTime) {
    auto& prefs = Preferences::standard();
    EXPECT_EQ(ShortcutKeyCaps::current(ShortcutDefinition::newTab, Preferences::standard()),
              (Caps{"Ctrl", "T"}));
    // Nothing is rebuilt between the calls, so a cached label would show up as the old "Ctrl",
    // "T".
    prefs.setString("OrvaneShortcut.newTab", "Option-Command-N");
    EXPECT_EQ(ShortcutKeyCaps::current(ShortcutDefinition::newTab, Preferences::standard()),
              (Caps{"Ctrl", "Alt", "N"}));
    // "none" means that the user removed the shortcut and gives no caps, while an empty text
    // counts as not set and brings the default back.
    prefs.setString("OrvaneShortcut.newTab", "none");
    EXPECT_TRUE(ShortcutKeyCaps::current(ShortcutDefinition::newTab, Preferences::standard()).empty());
    prefs.setString("OrvaneShortcut.newTab", "");
    EXPECT_EQ(ShortcutKeyCaps::current(ShortcutDefinition::newTab, Preferences::standard()),
              (Caps{"Ctrl", "T"}));
    // Nothing is stored for this action and it has no default shortcut, so the result is empty.
    EXPECT_TRUE(
        ShortcutKeyCaps::current(ShortcutDefinition::captureFullPage, Preferences::standard()).empty());
}

class ShortcutTooltipTrackerTest : public ::testing::Test {
protected:
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::vector<std::string> events;
    bool windowVisible = true;
    int contentCalls = 0;
    // Declared after the scheduler, events and windowVisible, which it uses: members are built in
    // this order and destroyed in reverse, so the callbacks do not outlive what they touch.
    ShortcutTooltipTracker tracker{
        scheduler,
        {[this](ShortcutTooltipTracker::AnchorID anchor, const ShortcutTooltipTracker::Content& content) {
             // False tells the tracker that nothing appeared, so it must not report this anchor as
             // shown.
             if (!windowVisible)
                 return false;
             events.push_back("show " + std::to_string(anchor) + " " + content.title);
             return true;
         },
         [this] { events.push_back("hide"); }}};

    // Hands out a function rather than the content, so contentCalls reveals when the tracker
    // really asks for it.
    std::function<ShortcutTooltipTracker::Content()> content(std::string title) {
        return [this, title] {
            ++contentCalls;
            return ShortcutTooltipTracker::Content{title, {"⌘", "T"}};
        };
    }
};

TEST_F(ShortcutTooltipTrackerTest, ShowsAfterSevenTenthsOfASecondOnTheSameAnchor) {
    tracker.pointerMoved(1, content("New Tab"));
    scheduler->advance(Seconds(0.69));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(contentCalls, 0); // read only when about to show
    tracker.pointerMoved(std::nullopt);
    scheduler->advance(Seconds(1));
    EXPECT_TRUE(events.empty()) << "left before the delay";

    tracker.pointerMoved(1, content("New Tab"));
    scheduler->advance(Seconds(0.7));
    EXPECT_EQ(events, (std::vector<std::string>{"show 1 New Tab"}));

    // Straight to the neighbour: the first goes at once, the second after a full delay.
    tracker.pointerMoved(2, content("Back"));
    EXPECT_EQ(events.back(), "hide");
    scheduler->advance(Seconds(0.5));
    tracker.pointerMoved(2, content("Back")); // moves within the same anchor change nothing
    scheduler->advance(Seconds(0.2));
    EXPECT_EQ(events.back(), "show 2 Back");
}

TEST_F(ShortcutTooltipTrackerTest, AClickHoldsAShownTooltipBackUntilThePointerReenters) {
    tracker.pointerMoved(1, content("New Tab"));
    tracker.userInteracted(); // during the wait: no effect
    scheduler->advance(Seconds(0.7));
    ASSERT_EQ(tracker.shownAnchor(), 1u);

    // With the tooltip showing, a click hides it and blocks this anchor. Another move on the same
    // anchor is no new entry, so even five seconds bring nothing; leaving and coming back lifts
    // the block.
    tracker.userInteracted();
    EXPECT_EQ(events.back(), "hide");
    tracker.pointerMoved(1, content("New Tab"));
    scheduler->advance(Seconds(5));
    EXPECT_FALSE(tracker.shownAnchor());

    tracker.pointerMoved(std::nullopt);
    tracker.pointerMoved(1, content("New Tab"));
    scheduler->advance(Seconds(0.7));
    EXPECT_EQ(tracker.shownAnchor(), 1u);

    tracker.anchorRemoved(1); // its window closed
    EXPECT_EQ(events.back(), "hide");
    EXPECT_FALSE(tracker.hoveredAnchor());

    // The delay runs out but the callback refuses. The tracker must then stop waiting as well, not
    // try again.
    windowVisible = false;
    tracker.pointerMoved(3, content("Hidden"));
    scheduler->advance(Seconds(1));
    EXPECT_FALSE(tracker.shownAnchor());
    EXPECT_FALSE(tracker.isWaiting());
}

TEST(CopiedURLToastDismissal, GoesAfterTwoSecondsUnlessHoveredOrShared) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    bool hasToast = false;
    // The class does not own the toast: it calls back to remove it and is told with each hover or
    // share report whether one is there.
    CopiedURLToastDismissal dismissal(scheduler, [&] { hasToast = false; });
    auto present = [&] {
        // The flag is set before the report, so the two agree by the time the countdown starts.
        hasToast = true;
        dismissal.toastPresented();
    };

    present();
    scheduler->advance(Seconds(1.99));
    EXPECT_TRUE(hasToast);
    scheduler->advance(Seconds(0.01));
    EXPECT_FALSE(hasToast);

    // Hovering holds it; leaving starts a full 2 s again.
    present();
    // Hovering begins with 0.5 seconds left. After the pointer leaves, the toast outlasts 1.9
    // seconds, which it could not do if the old countdown went on.
    scheduler->advance(Seconds(1.5));
    dismissal.setHovered(true, hasToast);
    scheduler->advance(Seconds(10));
    EXPECT_TRUE(hasToast);
    dismissal.setHovered(false, hasToast);
    scheduler->advance(Seconds(1.9));
    EXPECT_TRUE(hasToast);
    scheduler->advance(Seconds(0.1));
    EXPECT_FALSE(hasToast);

    // While the share menu is open hover reports change nothing; closing it counts down.
    present();
    // Leaving with the pointer would normally start the countdown; the open share menu must
    // prevent that until it closes.
    dismissal.setSharing(true, hasToast);
    dismissal.setHovered(false, hasToast);
    scheduler->advance(Seconds(10));
    EXPECT_TRUE(hasToast);
    dismissal.setSharing(false, hasToast);
    EXPECT_FALSE(dismissal.isSharing());
    scheduler->advance(Seconds(2));
    EXPECT_FALSE(hasToast);

    // A new toast while one counts down restarts the count and the sharing mark.
    present();
    dismissal.setSharing(true, hasToast);
    scheduler->advance(Seconds(1));
    // The second toast arrives while the first is still marked as shared. If the mark stayed, the
    // new toast would not go away by itself.
    present();
    EXPECT_FALSE(dismissal.isSharing());
    scheduler->advance(Seconds(2));
    EXPECT_FALSE(hasToast);

    dismissal.setSharing(true, false); // no toast: only the mark is cleared
    EXPECT_FALSE(dismissal.isSharing());
    EXPECT_FALSE(dismissal.isCountingDown());
}

TEST(LinkHoverText, RemovesHttpsOnlyAtTheStart) {
    struct {
        const char* href;
        const char* shown;
    } cases[] = {
        {"https://example.com/a?b=1#c", "example.com/a?b=1#c"},
        {"http://example.com/", "http://example.com/"},
        {"HTTPS://example.com/", "HTTPS://example.com/"},
        {"ftp://example.com/", "ftp://example.com/"},
        {"https://", ""},
        {"http://example.com/?next=https://other.example/",
         "http://example.com/?next=https://other.example/"},
        {"https://a.example/%20x", "a.example/%20x"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linkHoverDisplayText(c.href), c.shown) << c.href;
}

} // namespace

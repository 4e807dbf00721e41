/*
 * Checks how stored shortcut texts show up in the settings search, in a settings row and at a key
 * press. The tests write a text under a command's storage key in the shared
 * Preferences::standard(), or let storeShortcut write it, and then read it back through matching,
 * ShortcutSettingsRowState::of or KeyboardShortcutMonitor. Nothing is handed over directly, so a
 * store has to come before the read that depends on it. Commands a test does not touch are
 * expected to be at their defaults.
 */
#include "models/ShortcutDefinition.h"
#include "models/ShortcutSettingsRowState.h"
#include "platform/Preferences.h"
#include "stores/KeyboardShortcutMonitor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Keeps the order of the commands, so comparing two results checks the order of the matches as
// well as their number.
std::vector<std::string> ids(const std::vector<ShortcutDefinition>& commands) {
    std::vector<std::string> result;
    for (const auto& command : commands)
        result.push_back(command.id());
    return result;
}

} // namespace

// The search looks at what the rows show: the keys as pressed here, the
// default's and the one in force.
TEST_F(EnvironmentTest, ShortcutSearchMatchesTitleCategoryAndTheShownShortcuts) {
    const auto all = ids(ShortcutDefinition::allCases());
    // Zoom Out now shows Ctrl+T and must turn up under "ctrl+t", while New Tab, removed below, is
    // still found there through its default.
    Preferences::standard().setString(ShortcutDefinition(ShortcutDefinition::zoomOut).storageKey(),
                                      "Command-T");
    // Makes New Tab read "None" in force. Capture Full Page reads the same without any stored
    // value, because its default is "None", so the query "none" finds both.
    Preferences::standard().setString(ShortcutDefinition(ShortcutDefinition::newTab).storageKey(), "none");
    const std::vector<std::string> tabBrowser{"newTab", "closeCurrentTab", "reopenClosedTab",
                                              "pinOrUnpinTab"};
    // Blank queries keep the whole list. "command-t" finds nothing although Zoom Out stores
    // Command-T, since only the shown form is searched. The title of Find in Page ends in the
    // single ellipsis character, so three typed dots do not match it.
    struct {
        std::string query;
        std::vector<std::string> expected;
    } cases[] = {
        {"", all},
        {" \t\n ", all},
        {"tab browser", tabBrowser},
        {"  TAB bROWSER\n", tabBrowser},
        // A substring of the shown keys, as of the titles: Ctrl+Tab holds Ctrl+T.
        {"ctrl+t", {"newTab", "reopenClosedTab", "nextRecentTab", "previousRecentTab", "zoomOut"}},
        {"CTRL+T", {"newTab", "reopenClosedTab", "nextRecentTab", "previousRecentTab", "zoomOut"}},
        // Typed as a chord, in any order of its modifiers.
        {"ctrl+shift+t", {"reopenClosedTab"}},
        {"Ctrl + Page Down", {"nextTab"}},
        // Control chords read as pressed: Ctrl where it reaches them, else Super.
        {"ctrl+tab", {"nextRecentTab", "previousRecentTab"}},
        {"super+tab", {}},
        {"super+shift+=", {"addSplitView"}},
        {"ctrl+alt+h", {"splitLayoutHorizontal"}},
        {"command-t", {}},
        {"none", {"newTab", "captureFullPage"}},
        {"split view",
         {"addSplitView", "closeSplitView", "splitLayoutHorizontal", "splitLayoutVertical",
          "splitLayoutGrid"}},
        {"Find in Page\u2026", {"findInPage"}},
        {"Find in Page...", {}},
        {"zzz", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(ShortcutDefinition::matching(c.query, Preferences::standard())), c.expected)
            << "'" << c.query << "'";
    // Compares the definitions themselves, not their ids: outer blanks and letter case must make
    // no difference.
    EXPECT_EQ(ShortcutDefinition::matching("tab", Preferences::standard()),
              ShortcutDefinition::matching(" TAB ", Preferences::standard()));
}

TEST_F(EnvironmentTest, ShortcutRowShowsAndTogglesTheStoredValue) {
    const ShortcutDefinition clear = ShortcutDefinition::clearUnpinnedTabs;
    const ShortcutDefinition capture = ShortcutDefinition::captureFullPage;
    // The removed flag follows the stored "none", not the word shown: Capture Full Page shows
    // "None" by default and still counts as not removed. The reset flag follows any non-empty
    // stored text, so Shift-Command-K can be reset although it equals the default.
    struct {
        ShortcutDefinition command;
        std::optional<std::string> stored; // nullopt: nothing stored
        std::string display;
        bool removed, canReset;
        // The value after a toggle is what storeShortcut is to be given next: "none" removes the
        // shortcut, empty text goes back to the default.
        std::string symbol, tooltip, afterToggle;
    } cases[] = {
        {clear, std::nullopt, "Shift+Ctrl+K", false, false, "minus", "Remove Shortcut", "none"},
        {clear, "", "Shift+Ctrl+K", false, false, "minus", "Remove Shortcut", "none"},
        {clear, "Shift-Command-K", "Shift+Ctrl+K", false, true, "minus", "Remove Shortcut", "none"},
        {clear, "none", "None", true, true, "plus", "Restore Shortcut", ""},
        {clear, "Option-Command-J", "Ctrl+Alt+J", false, true, "minus", "Remove Shortcut", "none"},
        // Not in the shortcut text form: shown as stored, removable like any other.
        {clear, "ctrl+j", "ctrl+j", false, true, "minus", "Remove Shortcut", "none"},
        {capture, std::nullopt, "None", false, false, "minus", "Remove Shortcut", "none"},
        {capture, "none", "None", true, true, "plus", "Restore Shortcut", ""},
    };
    // The preferences live on from one case to the next, so a case without a stored value has to
    // remove the key.
    for (const auto& c : cases) {
        if (c.stored)
            Preferences::standard().setString(c.command.storageKey(), *c.stored);
        else
            Preferences::standard().remove(c.command.storageKey());
        const auto state = ShortcutSettingsRowState::of(c.command, Preferences::standard());
        const std::string label = c.command.id() + " '" + c.stored.value_or("<absent>") + "'";
        EXPECT_EQ(state.displayShortcut, c.display) << label;
        EXPECT_EQ(state.isRemoved, c.removed) << label;
        EXPECT_EQ(state.canReset, c.canReset) << label;
        EXPECT_EQ(state.toggleSymbol, c.symbol) << label;
        EXPECT_EQ(state.toggleTooltip, c.tooltip) << label;
        EXPECT_EQ(state.valueAfterToggle, c.afterToggle) << label;
    }

    // Removing a custom shortcut and restoring brings back the default, and
    // the key stays stored as empty text.
    clear.storeShortcut(Preferences::standard(), "Option-Command-J");
    // The row is read before the store runs: with Option-Command-J in force it yields "none".
    clear.storeShortcut(Preferences::standard(),
                        ShortcutSettingsRowState::of(clear, Preferences::standard()).valueAfterToggle);
    EXPECT_EQ(Preferences::standard().string(clear.storageKey()), "none");
    // Now the row reads "none" and yields empty text. Option-Command-J is not remembered, so the
    // toggle leads to the default and not to the custom chord.
    clear.storeShortcut(Preferences::standard(),
                        ShortcutSettingsRowState::of(clear, Preferences::standard()).valueAfterToggle);
    EXPECT_EQ(Preferences::standard().string(clear.storageKey()), "");
    EXPECT_EQ(ShortcutSettingsRowState::of(clear, Preferences::standard()).displayShortcut, "Shift+Ctrl+K");
}

TEST_F(EnvironmentTest, AStoredShortcutActsAtTheNextPressWithoutConflictChecks) {
    // Two commands may carry one shortcut: the one tested first wins.
    ShortcutDefinition(ShortcutDefinition::clearUnpinnedTabs)
        .storeShortcut(Preferences::standard(), "Option-Command-J");
    // The second store leaves the first one in place, so both commands now hold the same text.
    ShortcutDefinition(ShortcutDefinition::zoomIn).storeShortcut(Preferences::standard(), "Option-Command-J");
    const std::string text = "Option-Command-J";
    // This looks at one command at a time, so both answer true; the choice between them is made in
    // handle.
    EXPECT_TRUE(
        KeyboardShortcutMonitor::matchesConfiguredShortcut(ShortcutDefinition::clearUnpinnedTabs, text));
    EXPECT_TRUE(KeyboardShortcutMonitor::matchesConfiguredShortcut(ShortcutDefinition::zoomIn, text));
    int cleared = 0, zoomed = 0;
    WindowShortcutCallbacks callbacks;
    callbacks.onClearUnpinnedTabs = [&] { ++cleared; };
    callbacks.onZoomIn = [&] { ++zoomed; };
    // Ctrl reads as Command and Alt as Option, so this press gives Option-Command-J.
    ShortcutKeyPress press;
    press.ctrl = press.alt = true;
    press.key = "J";
    EXPECT_TRUE(KeyboardShortcutMonitor::handle(press, callbacks));
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(zoomed, 0);
    // Reset to the default: the default is in force at the very next press.
    ShortcutDefinition(ShortcutDefinition::clearUnpinnedTabs).storeShortcut(Preferences::standard(), "");
    // Clear Unpinned Tabs is back at Shift-Command-K and no longer takes the press, so the same
    // chord falls through to Zoom In.
    EXPECT_TRUE(KeyboardShortcutMonitor::handle(press, callbacks));
    EXPECT_EQ(zoomed, 1);
    EXPECT_EQ(Preferences::standard().string("OrvaneShortcut.clearUnpinnedTabs"), "");
}

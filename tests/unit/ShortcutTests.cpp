/*
 * Follows shortcuts from a key press to the callback it reaches, and from a stored text to the
 * keys shown for it. The helpers build a press from modifier letters, hand it to
 * KeyboardShortcutMonitor::handle and return the label a recorder noted. Stored texts travel
 * through the shared Preferences::standard(), so the tests set or remove keys before each reading
 * and clear leftovers where cases could mix. Two smaller tests cover the boolean settings reader
 * and the dock icon choice. The last test collects the default chords and compares them with the
 * key bindings in the installed GNOME schemas.
 */
#include "models/DockIconPreference.h"
#include "models/SettingsOption.h"
#include "models/ShortcutDefinition.h"
#include "models/ShortcutKeyCaps.h"
#include "models/ShortcutSettingsRowState.h"
#include "platform/Preferences.h"
#include "stores/BrowserMenuModel.h"
#include "stores/KeyboardShortcutMonitor.h"
#include "support/TestEnvironment.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace orvane;
using orvane::testing::EnvironmentTest;

namespace {

// Records which callback a key press reached.
struct ShortcutRecorder {
    // Empty means that no callback has run; a later callback overwrites the label of an earlier
    // one.
    std::string last;
    // The answer onStopLoading gives, which decides whether its press is consumed.
    bool stopsLoading = false;
    // The callbacks hold a pointer to this recorder, so it has to outlive them and stay where it
    // is while they are in use.
    WindowShortcutCallbacks callbacks() {
        // The inner lambda copies the name, because the parameter is gone by the time a callback
        // runs.
        auto named = [this](std::string name) { return [this, name] { last = name; }; };
        WindowShortcutCallbacks c;
        // The labels are the recorder's own and not always command ids: closeCurrentTab is noted
        // as "closeTabOrWindow" and addSplitView as "addSplit". The tables of expected actions use
        // these labels.
        c.onCommandT = named("newTab");
        c.onCommandW = named("closeTabOrWindow");
        c.onReopenClosedTab = named("reopenClosedTab");
        c.onFocusAddressBar = named("focusAddressBar");
        c.onCopyURL = named("copyURL");
        c.onCopyURLAsMarkdown = named("copyURLAsMarkdown");
        c.onCaptureFullPage = named("captureFullPage");
        c.onPinOrUnpinTab = named("pinOrUnpinTab");
        c.onToggleSidebar = named("toggleSidebar");
        c.onToggleAISidebar = named("toggleAISidebar");
        c.onFindInPage = named("findInPage");
        c.onFindNext = named("findNext");
        c.onFindPrevious = named("findPrevious");
        c.onReload = named("reload");
        c.onReloadFromOrigin = named("reloadFromOrigin");
        // The label is noted even when the answer is false, so a test can tell "ran but did not
        // consume" from "was not reached".
        c.onStopLoading = [this] {
            last = "stopLoading";
            return stopsLoading;
        };
        c.onClearUnpinnedTabs = named("clearUnpinnedTabs");
        c.onControlTab = named("nextRecentTab");
        c.onControlShiftTab = named("previousRecentTab");
        c.onControlReleased = named("controlReleased");
        // The digit goes into the label, so Ctrl+3 gives "tab 3" and Alt+2 gives "space 2" through
        // the callback below.
        c.onCommandDigit = [this](int digit) { last = "tab " + std::to_string(digit); };
        c.onControlDigit = [this](int digit) { last = "space " + std::to_string(digit); };
        c.onGoBack = named("goBack");
        c.onGoForward = named("goForward");
        c.onZoomIn = named("zoomIn");
        c.onZoomOut = named("zoomOut");
        c.onResetZoom = named("resetZoom");
        c.onNextTab = named("nextTab");
        c.onPreviousTab = named("previousTab");
        c.onNextSpace = named("nextSpace");
        c.onPreviousSpace = named("previousSpace");
        c.onAddSplit = named("addSplit");
        c.onCloseSplit = named("closeSplit");
        c.onSplitLayout = [this](SplitViewLayout layout) {
            last = "layout " + SplitViewLayouts::rawValue(layout);
        };
        return c;
    }
};

// Presses written as modifier letters: C Ctrl, A Alt, S Shift, W Super (the
// logo key), T a focused text field.
ShortcutKeyPress press(const std::string& modifiers, const std::string& key) {
    // The order of the letters does not matter and other letters are ignored. "CST" with the key
    // "Right" is Ctrl+Shift+Right pressed in a text field; the T is not a key.
    ShortcutKeyPress p;
    p.ctrl = modifiers.find('C') != std::string::npos;
    p.alt = modifiers.find('A') != std::string::npos;
    p.shift = modifiers.find('S') != std::string::npos;
    p.super = modifiers.find('W') != std::string::npos;
    p.inTextField = modifiers.find('T') != std::string::npos;
    p.key = key;
    return p;
}

// The callback a press reaches, or "" when it passes on.
std::string fire(const std::string& modifiers, const std::string& key, ShortcutRecorder recorder = {}) {
    // The recorder is taken by value, so each call starts with its own, and the callbacks point to
    // this parameter, which lives until the return.
    const bool consumed = KeyboardShortcutMonitor::handle(press(modifiers, key), recorder.callbacks());
    // Consuming a press and running a callback must go together. The stop-loading press breaks
    // this rule when nothing stopped, which is why it is tested without this helper.
    EXPECT_EQ(consumed, !recorder.last.empty()) << modifiers << " " << key;
    return recorder.last;
}

} // namespace

TEST(ShortcutDefinition, TableIsComplete) {
    const auto& all = ShortcutDefinition::allCases();
    // Stops here on a wrong size, because the checks of the first and last entry below need a
    // filled table.
    ASSERT_EQ(all.size(), 33u);
    std::set<std::string> ids;
    for (const auto& command : all) {
        ids.insert(command.id());
        // The id has to lead back to the same command, since stored keys and menu lookups are
        // built on ids.
        EXPECT_EQ(ShortcutDefinition::fromRawValue(command.id()), command);
        EXPECT_EQ(command.storageKey(), "OrvaneShortcut." + command.id());
        EXPECT_FALSE(command.title().empty()) << command.id();
    }
    // A set drops duplicates, so 33 entries here mean that no two commands share an id.
    EXPECT_EQ(ids.size(), 33u);
    EXPECT_EQ(all.front().id(), "newTab");
    EXPECT_EQ(all.back().id(), "resetZoom");
    // Raw values are matched with their exact case.
    EXPECT_EQ(ShortcutDefinition::fromRawValue("NewTab"), std::nullopt);
    const ShortcutDefinition kivo = ShortcutDefinition::toggleAISidebar;
    EXPECT_EQ(kivo.title(), "Toggle Kivo Sidebar");
    EXPECT_EQ(kivo.category(), "AI");
    EXPECT_EQ(ShortcutDefinition(ShortcutDefinition::findInPage).title(), "Find in Page\u2026");
}

// An absent key and an empty text both mean the default, while "none" means no shortcut at all.
TEST_F(EnvironmentTest, ShortcutInForceFollowsTheStoredValue) {
    auto& prefs = Preferences::standard();
    const ShortcutDefinition newTab = ShortcutDefinition::newTab;
    const ShortcutDefinition capture = ShortcutDefinition::captureFullPage;
    const ShortcutDefinition zoomIn = ShortcutDefinition::zoomIn;
    struct {
        ShortcutDefinition command;
        std::optional<std::string> stored; // nullopt: nothing stored
        // No value stands for a removed shortcut. The text "None" is something else: it is the
        // default of Capture Full Page, and it comes back as a text.
        std::optional<std::string> inForce;
    } cases[] = {
        {newTab, std::nullopt, "Command-T"}, {newTab, "", "Command-T"},
        {newTab, "none", std::nullopt},      {newTab, "Option-Command-N", "Option-Command-N"},
        {capture, std::nullopt, "None"},     {capture, "Shift-Command-P", "Shift-Command-P"},
        {zoomIn, std::nullopt, "Command-="},
    };
    for (const auto& c : cases) {
        // Setting or removing on each round keeps the value of an earlier case for the same
        // command from leaking into this one.
        if (c.stored)
            prefs.setString(c.command.storageKey(), *c.stored);
        else
            prefs.remove(c.command.storageKey());
        EXPECT_EQ(c.command.currentShortcutText(Preferences::standard()), c.inForce) << c.command.id();
        // The parsed chord has to agree with the text: it is compared with the same text parsed on
        // its own, or with no value when the shortcut is removed.
        EXPECT_EQ(c.command.currentKeyboardShortcut(Preferences::standard()),
                  c.inForce ? KeyEquivalent::fromShortcutText(*c.inForce) : std::nullopt)
            << c.command.id();
    }
}

TEST(KeyboardShortcutMonitor, PressesReadAsShortcutText) {
    // Ctrl reads as Command, Super as Control and Alt as Option, written in the order Control,
    // Option, Shift, Command and then the key. Super+Alt+Shift with "-" therefore gives
    // "Control-Option-Shift--", where the last dash is the key. Without a modifier or without a
    // key there is no text, but Shift alone is enough for one.
    struct {
        const char* modifiers;
        const char* key;
        std::optional<std::string> text;
    } cases[] = {
        {"C", "T", "Command-T"},
        {"CS", "T", "Shift-Command-T"},
        {"WS", "Tab", "Control-Shift-Tab"},
        {"CA", "Left", "Option-Command-Left"},
        {"CS", "=", "Shift-Command-="},
        {"WS", "=", "Control-Shift-="},
        {"WAS", "-", "Control-Option-Shift--"},
        {"CS", "PageDown", "Shift-Command-PageDown"},
        {"C", "\u00D6", "Command-\u00D6"},
        {"S", "T", "Shift-T"},
        {"", "T", std::nullopt},
        {"C", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardShortcutMonitor::shortcutString(press(c.modifiers, c.key)), c.text)
            << c.modifiers << " " << c.key;
}

TEST_F(EnvironmentTest, DefaultShortcutsReachTheirActions) {
    // A Control default can be reached with Super, and with Ctrl too unless a Command chord claims
    // the same keys. Ctrl+Shift+- and Super+Shift+- both close the split, but Ctrl+Shift+= goes to
    // Zoom In and only Super+Shift+= adds a split. The digit gestures take no extra modifier, so
    // Ctrl+Shift+5 and Alt+Shift+2 pass on.
    struct {
        const char* modifiers;
        const char* key;
        const char* action; // empty: the key passes on
    } cases[] = {
        {"C", "T", "newTab"},
        {"C", "W", "closeTabOrWindow"},
        {"CS", "T", "reopenClosedTab"},
        {"C", "L", "focusAddressBar"},
        {"CS", "C", "copyURL"},
        {"CAS", "C", "copyURLAsMarkdown"},
        {"C", "D", "pinOrUnpinTab"},
        {"C", "S", "toggleSidebar"},
        {"C", "E", "toggleAISidebar"},
        {"C", "F", "findInPage"},
        {"C", "G", "findNext"},
        {"CS", "G", "findPrevious"},
        {"C", "R", "reload"},
        {"CA", "R", "reloadFromOrigin"},
        {"C", "Left", "goBack"},
        {"C", "[", "goBack"},
        {"C", "Right", "goForward"},
        {"C", "]", "goForward"},
        // Alt with an arrow, as on every Linux browser, also in a text field.
        {"A", "Left", "goBack"},
        {"A", "Right", "goForward"},
        {"AT", "Left", "goBack"},
        {"AS", "Left", ""},
        {"CS", "K", "clearUnpinnedTabs"},
        {"C", "Tab", "nextRecentTab"},
        {"W", "Tab", "nextRecentTab"},
        {"CS", "Tab", "previousRecentTab"},
        {"C", "3", "tab 3"},
        {"A", "2", "space 2"},
        {"W", "2", "space 2"},
        // Ctrl+Shift+= is Zoom In's Shift chord; Super is Control's own key.
        {"CS", "=", "zoomIn"},
        {"WS", "=", "addSplit"},
        {"CS", "-", "closeSplit"},
        {"WS", "-", "closeSplit"},
        {"CA", "H", "layout horizontal"},
        {"WA", "V", "layout vertical"},
        {"CA", "G", "layout grid"},
        {"C", "=", "zoomIn"},
        // The keypad's +, and the + key of a German or Nordic layout.
        {"C", "+", "zoomIn"},
        {"C", "-", "zoomOut"},
        {"C", "0", "resetZoom"},
        {"C", "PageDown", "nextTab"},
        {"C", "PageUp", "previousTab"},
        {"CS", "PageDown", "nextSpace"},
        {"CS", "PageUp", "previousSpace"},
        // The desktop's workspace keys are left to it.
        {"CA", "Down", ""},
        {"CA", "Right", ""},
        {"WA", "Left", ""},
        // Text fields keep their editing chords, not the window's others.
        {"CT", "Left", ""},
        {"CST", "Right", ""},
        {"CT", "PageDown", "nextTab"},
        {"CT", "T", "newTab"},
        {"", "T", ""},
        {"S", "T", ""},
        {"", "Escape", ""},
        {"CS", "5", ""},
        {"CA", "5", ""},
        {"AS", "2", ""},
        {"C", "Q", ""},
    };
    // Nothing is stored in this test, so the defaults and their alternates decide each case.
    for (const auto& c : cases)
        EXPECT_EQ(fire(c.modifiers, c.key), c.action) << c.modifiers << " " << c.key;
}

// All the texts are stored before the first press, so the cases also show how the stored shortcuts
// compete with each other and with the digit gestures.
TEST_F(EnvironmentTest, StoredShortcutsReplaceTheDefaults) {
    auto& prefs = Preferences::standard();
    // A stored chord replaces the default together with its alternates: Ctrl+Left, Ctrl+[ and
    // Alt+Left all stop going back.
    prefs.setString("OrvaneShortcut.goBack", "Option-Command-B");
    prefs.setString("OrvaneShortcut.closeCurrentTab", "none");
    // New Tab is tested before the digit gestures, so Ctrl+1 opens a tab instead of picking the
    // first one.
    prefs.setString("OrvaneShortcut.newTab", "Command-1");
    // Zoom In comes after the digit gestures, so Ctrl+2 still picks tab 2 and this shortcut is not
    // reached.
    prefs.setString("OrvaneShortcut.zoomIn", "Command-2");
    // No Command chord claims these keys, so Ctrl+Alt+Z works as well as Super+Alt+Z.
    prefs.setString("OrvaneShortcut.toggleSidebar", "Control-Option-Z");
    prefs.setString("OrvaneShortcut.findNext", "Command-g"); // not canonical: never matches
    // Written with a capital this is still no chord, and it does not bring the default back:
    // Ctrl+R passes on.
    prefs.setString("OrvaneShortcut.reloadTab", "None");
    prefs.setString("OrvaneShortcut.captureFullPage", "Shift-A");
    struct {
        const char* modifiers;
        const char* key;
        const char* action;
    } cases[] = {
        {"CA", "B", "goBack"},
        {"C", "Left", ""},
        {"C", "[", ""},
        {"A", "Left", ""},
        {"C", "W", ""},
        {"C", "1", "newTab"},
        {"C", "2", "tab 2"},
        {"WA", "Z", "toggleSidebar"},
        {"CA", "Z", "toggleSidebar"},
        {"C", "G", ""},
        {"C", "R", ""},
        {"C", "T", ""},
        // Shift alone: a field types the capital instead.
        {"S", "A", "captureFullPage"},
        {"ST", "A", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fire(c.modifiers, c.key), c.action) << c.modifiers << " " << c.key;
}

TEST_F(EnvironmentTest, StopLoadingConsumesOnlyWhenItStopped) {
    ShortcutRecorder recorder;
    // The callback runs but answers false, so the press is not consumed and can go on to whatever
    // has the focus.
    EXPECT_FALSE(KeyboardShortcutMonitor::handle(press("C", "."), recorder.callbacks()));
    EXPECT_EQ(recorder.last, "stopLoading");
    // The callbacks read this flag through the recorder at the time of the press, so the same
    // chord is now consumed.
    recorder.stopsLoading = true;
    EXPECT_TRUE(KeyboardShortcutMonitor::handle(press("C", "."), recorder.callbacks()));

    // Without clearing, the label of the stop-loading press would hide whether the next call ran a
    // callback.
    recorder.last.clear();
    // With true no callback may run; onControlReleased belongs to the call with false.
    KeyboardShortcutMonitor::handleModifiersChanged(true, recorder.callbacks());
    EXPECT_EQ(recorder.last, "");
    KeyboardShortcutMonitor::handleModifiersChanged(false, recorder.callbacks());
    EXPECT_EQ(recorder.last, "controlReleased");
}

// A stored text as every place that shows shortcuts shows it (the Settings
// rows and their search, the tooltips, the menus): Control is Ctrl where Ctrl
// reaches it, else Super. Each shown chord, pressed, reaches the command that
// stores the text, and a Super one is shown only where Ctrl does not.
TEST_F(EnvironmentTest, AControlChordIsShownWithTheKeyThatReachesIt) {
    auto& prefs = Preferences::standard();
    struct {
        const char* text;
        // The stored texts of other commands matter because they decide whether Ctrl is still
        // free. Control-T is shown as Super+T while New Tab holds Command-T, and as Ctrl+T once
        // New Tab is removed.
        std::vector<std::pair<const char*, const char*>> others; // other commands' stored texts
        const char* shown;
    } cases[] = {
        {"Control-Tab", {}, "Ctrl+Tab"},
        {"Control-Shift-Tab", {}, "Shift+Ctrl+Tab"},
        {"Control-Option-H", {}, "Ctrl+Alt+H"},
        {"Control-Shift--", {}, "Shift+Ctrl+-"},
        // Ctrl+Shift+= is Zoom In's alternate while it keeps its default.
        {"Control-Shift-=", {}, "Shift+Super+="},
        {"Control-Shift-=", {{"zoomIn", "Command-="}}, "Shift+Ctrl+="},
        {"Control-T", {}, "Super+T"},
        {"Control-T", {{"newTab", "none"}}, "Ctrl+T"},
        {"Control-Option-H", {{"clearUnpinnedTabs", "Option-Command-H"}}, "Alt+Super+H"},
        // Ctrl with a digit picks a tab.
        {"Control-5", {}, "Super+5"},
        {"Control-Command-T", {}, "Ctrl+Super+T"},
        {"Option-Command-Z", {}, "Ctrl+Alt+Z"},
    };
    // This command has no default chord, so a press can reach it only through the text stored
    // here.
    const ShortcutDefinition holder = ShortcutDefinition::captureFullPage;
    for (const auto& c : cases) {
        // Clears what an earlier case stored for other commands; a New Tab left at "none", for
        // example, would change which key reaches Control-T.
        for (const auto& command : ShortcutDefinition::allCases())
            prefs.remove(command.storageKey());
        // The result is used without a test, so each id in the table has to be a real raw value.
        for (const auto& [id, stored] : c.others)
            prefs.setString(ShortcutDefinition::fromRawValue(id)->storageKey(), stored);
        holder.storeShortcut(prefs, c.text);
        const std::string label = std::string(c.text) + (c.others.empty() ? "" : " beside others");

        // The same text goes through four routes that must agree: shown directly, as the caps of
        // the command in force, in the settings row and in a menu item.
        EXPECT_EQ(ShortcutKeyCaps::shown(c.text, prefs), c.shown) << label;
        EXPECT_EQ(ShortcutKeyCaps::joined(ShortcutKeyCaps::current(holder, prefs)), c.shown) << label;
        EXPECT_EQ(ShortcutSettingsRowState::of(holder, prefs).displayShortcut, c.shown) << label;
        // A split item of the menus carrying the text.
        std::optional<KeyEquivalent> menuKeys;
        // The function passed in supplies the shortcut for each command id. Only the grid layout
        // gets one, taken from the holder, and the other ids get none, so the item found below
        // carries the text under test.
        for (const auto& menu : BrowserMenuModel::build(nullptr, {}, [&](const std::string& id) {
                 return id == "splitLayoutGrid" ? holder.currentKeyboardShortcut(prefs) : std::nullopt;
             }))
            for (const auto& item : menu.items)
                if (item.action == "win.split-layout-grid")
                    menuKeys = item.pressedKeys;
        // Ends the test if the item or its keys were not found, because the next check reads the
        // value.
        ASSERT_TRUE(menuKeys) << label;
        // The item already holds the keys as pressed, so they are only split into caps here and
        // not translated a second time.
        EXPECT_EQ(ShortcutKeyCaps::joined(ShortcutKeyCaps::caps(menuKeys->shortcutText())), c.shown) << label;

        const std::string shown = c.shown;
        // Rebuilds the press from the shown text itself, so the check covers what a user would
        // read and type.
        auto holds = [&](const char* cap) { return shown.find(cap) != std::string::npos; };
        ShortcutKeyPress pressed;
        pressed.ctrl = holds("Ctrl");
        pressed.super = holds("Super");
        pressed.alt = holds("Alt");
        pressed.shift = holds("Shift");
        // The key is what follows the last plus sign: "Shift+Ctrl+-" gives "-" and "Ctrl+Alt+H"
        // gives "H". A key that is itself a plus sign would come out empty, so the table has none.
        pressed.key = shown.substr(shown.rfind('+') + 1);
        ShortcutRecorder reached;
        KeyboardShortcutMonitor::handle(pressed, reached.callbacks());
        EXPECT_EQ(reached.last, "captureFullPage") << label << ": " << c.shown << " reaches another command";
        // Checks the other half of the rule: swapping Super for Ctrl must not reach the holder.
        // For "Super+T" the swapped press is Ctrl+T, which belongs to New Tab. Chords that show
        // both keys are left out, since Ctrl is already held in them.
        if (pressed.super && !pressed.ctrl) {
            pressed.super = false;
            pressed.ctrl = true;
            ShortcutRecorder byCtrl;
            KeyboardShortcutMonitor::handle(pressed, byCtrl.callbacks());
            EXPECT_NE(byCtrl.last, "captureFullPage") << label << ": Ctrl reaches it too";
        }
    }
    // The last case leaves a stored text behind, and the search texts below are those of the
    // defaults.
    for (const auto& command : ShortcutDefinition::allCases())
        prefs.remove(command.storageKey());
    // The search text is the title, the category and the shown keys. Keys in force that equal the
    // default appear once, and the alternates are not part of it: Zoom In lists Ctrl+= but not
    // Ctrl+Shift+=.
    EXPECT_EQ(ShortcutDefinition(ShortcutDefinition::previousRecentTab).searchText(prefs),
              "Previous Recent Tab Navigation Shift+Ctrl+Tab");
    EXPECT_EQ(ShortcutDefinition(ShortcutDefinition::zoomIn).searchText(prefs),
              "Zoom In Media & Display Ctrl+=");
}

TEST_F(EnvironmentTest, SettingsOptionReadsOnlyBooleans) {
    auto& prefs = Preferences::standard();
    const std::string key = "Orvane.Settings.ZuvOption.AskBeforeQuitting";
    // With nothing stored, the answer is the fallback given by the caller.
    EXPECT_TRUE(SettingsOption::boolean(Preferences::standard(), key, true));
    EXPECT_FALSE(SettingsOption::boolean(Preferences::standard(), key, false));
    struct {
        nlohmann::json stored;
        // The results with a fallback of true and of false. Where they are equal the stored value
        // decided; where they differ it was ignored. The numbers 1 and 0 count as booleans, but 2,
        // the text "true" and an array do not.
        bool withTrue, withFalse;
    } cases[] = {
        {false, false, false},
        {true, true, true},
        {1, true, true},
        {0, false, false},
        {2, true, false},
        {"true", true, false},
        {nlohmann::json::array(), true, false},
    };
    for (const auto& c : cases) {
        prefs.setObject(key, c.stored);
        EXPECT_EQ(SettingsOption::boolean(Preferences::standard(), key, true), c.withTrue) << c.stored.dump();
        EXPECT_EQ(SettingsOption::boolean(Preferences::standard(), key, false), c.withFalse)
            << c.stored.dump();
    }
}

TEST_F(EnvironmentTest, DockIconFollowsTheStoredChoice) {
    // Stands in for the desktop's dark mode; the installed callback reads it at each update.
    bool dark = true;
    std::string applied;
    // The first callback tells whether the desktop is dark, the second receives the image name and
    // reports success. Both refer to local variables of this test, so they must be uninstalled
    // before it ends.
    DockIconPreference::install({[&] { return dark; },
                                 [&](const std::string& name) {
                                     applied = name;
                                     return true;
                                 }});
    auto& prefs = Preferences::standard();
    // Only the exact texts "light" and "dark" fix the image. An absent, empty or unknown value
    // follows the desktop, so "Dark" on a light desktop gives the light icon.
    struct {
        std::optional<std::string> stored;
        bool dark;
        const char* image;
    } cases[] = {
        {std::nullopt, true, "DockIconDark"}, {std::nullopt, false, "DockIconLight"},
        {"", true, "DockIconDark"},           {"Dark", false, "DockIconLight"},
        {"light", true, "DockIconLight"},     {"dark", false, "DockIconDark"},
        {"system", true, "DockIconDark"},
    };
    for (const auto& c : cases) {
        if (c.stored)
            prefs.setString(DockIconPreference::storageKey, *c.stored);
        else
            prefs.remove(DockIconPreference::storageKey);
        // Has to be set before the update, which asks for it while choosing the image.
        dark = c.dark;
        DockIconPreference::updateApplicationIcon(Preferences::standard());
        EXPECT_EQ(applied, c.image) << c.stored.value_or("(absent)") << " dark " << c.dark;
    }
    EXPECT_EQ(DockIconPreference::fromRawValue("System"), std::nullopt);
    EXPECT_EQ(DockIconPreference(DockIconPreference::system).title(), "Follow System");
    // Drops the callbacks while the variables they refer to still exist; a later update would
    // otherwise reach into a finished test.
    DockIconPreference::install({});
    DockIconPreference::updateApplicationIcon(Preferences::standard()); // no toolkit: nothing happens
}

namespace {

// A chord as an accelerator names it: the modifiers held and the key's name,
// in lower case ("<Primary><Alt>Left" and "<Control><Alt>left" are one).
using Chord = std::pair<std::set<std::string>, std::string>;

// Reads leading modifiers in angle brackets and takes the rest as the key: "<Primary><Alt>Left"
// becomes the set of alt and ctrl with the key "left". An unclosed bracket or a missing key gives
// no chord.
std::optional<Chord> parseAccelerator(const std::string& text) {
    // Different spellings of one modifier map to a single name, so that two accelerators for the
    // same keys compare equal.
    static const std::map<std::string, std::string> names = {
        {"control", "ctrl"}, {"primary", "ctrl"}, {"ctrl", "ctrl"},   {"shift", "shift"},
        {"alt", "alt"},      {"mod1", "alt"},     {"super", "super"}, {"mod4", "super"}};
    Chord chord;
    std::size_t at = 0;
    while (at < text.size() && text[at] == '<') {
        const std::size_t end = text.find('>', at);
        if (end == std::string::npos)
            return std::nullopt;
        // In "<Alt>F" the bracket opens at 0 and closes at 4, so three characters from position 1
        // give "Alt" and reading goes on at 5.
        std::string name = text.substr(at + 1, end - at - 1);
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes outside ASCII can have.
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto known = names.find(name);
        // An unknown modifier is kept under its own name. Dropping it would make the chord look
        // like a simpler one and report a false clash. The set also makes order and repeats
        // irrelevant.
        chord.first.insert(known == names.end() ? name : known->second);
        at = end + 1;
    }
    chord.second = text.substr(at);
    for (auto& c : chord.second)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An empty accelerator ends up here, as does one made of modifiers alone; neither is a chord
    // that could clash.
    if (chord.second.empty())
        return std::nullopt;
    return chord;
}

// Every key binding GNOME's window manager, shell and media keys keep by
// default, from the schemas installed here: "schema key" for each chord.
std::map<Chord, std::string> desktopKeys(std::vector<std::string>& found) {
    static const char* const schemas[] = {"org.gnome.desktop.wm.keybindings", "org.gnome.mutter.keybindings",
                                          "org.gnome.mutter.wayland.keybindings",
                                          "org.gnome.shell.keybindings",
                                          "org.gnome.settings-daemon.plugins.media-keys"};
    std::map<Chord, std::string> keys;
    // The list ends with a null pointer and belongs to GLib, so it is not freed.
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir) {
        const auto folder = std::filesystem::path(*dir) / "glib-2.0" / "schemas";
        // A data directory without compiled schemas is normal and is passed over.
        if (!std::filesystem::exists(folder / "gschemas.compiled"))
            continue;
        // No parent source is given, so a lookup sees this directory alone. A failed load returns
        // null and skips the directory.
        GSettingsSchemaSource* source =
            g_settings_schema_source_new_from_directory(folder.c_str(), nullptr, FALSE, nullptr);
        if (!source)
            continue;
        for (const char* id : schemas) {
            GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, FALSE);
            if (!schema)
                continue;
            // Tells the caller which schemas were really read. An id is added once for each
            // directory that holds it, so it can occur more than once.
            found.push_back(id);
            gchar** names = g_settings_schema_list_keys(schema);
            for (gchar** name = names; *name; ++name) {
                GSettingsSchemaKey* key = g_settings_schema_get_key(schema, *name);
                // Takes the default from the schema and not the user's current setting, so changed
                // bindings on the machine running the test do not alter the result.
                GVariant* value = g_settings_schema_key_get_default_value(key);
                // g_variant_get_strv accepts only an array of strings, and the schemas may also
                // hold keys of other types.
                if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
                    gsize count = 0;
                    // Only the array is allocated here; the strings belong to the value. So the
                    // array is released with g_free, and the value must stay referenced until the
                    // loop is done.
                    const gchar** accelerators = g_variant_get_strv(value, &count);
                    for (gsize i = 0; i < count; ++i)
                        if (auto chord = parseAccelerator(accelerators[i]))
                            keys.emplace(*chord, std::string(id) + " " + *name);
                    g_free(accelerators);
                }
                g_variant_unref(value);
                g_settings_schema_key_unref(key);
            }
            // Frees the names as well as their array, so it has to wait until the loop over them
            // has ended.
            g_strfreev(names);
            g_settings_schema_unref(schema);
        }
        g_settings_schema_source_unref(source);
    }
    return keys;
}

} // namespace

// Every default chord (the commands' shortcuts and their alternates, the
// menus' keys, the digit gestures) as the rows and the menus show it, the
// keys a user presses, against the keys GNOME keeps for itself: the desktop
// would take them before the window.
TEST_F(EnvironmentTest, DefaultShortcutsLeaveTheDesktopsOwnKeysFree) {
    std::vector<std::string> schemas;
    const auto desktop = desktopKeys(schemas);
    // Without this schema the map could be empty and the comparison would pass without having
    // compared anything.
    ASSERT_NE(std::find(schemas.begin(), schemas.end(), "org.gnome.desktop.wm.keybindings"), schemas.end())
        << "gsettings-desktop-schemas is not installed (scripts/deps.txt)";

    auto& prefs = Preferences::standard();
    std::vector<std::pair<std::string, KeyEquivalent>> defaults; // where, the keys as pressed
    // Turns a shortcut text into the keys a user presses, which depends on what the other commands
    // hold in the preferences. A text that does not parse, such as "None", adds nothing.
    auto shown = [&](const std::string& where, const std::string& text) {
        if (auto keys = KeyEquivalent::fromShortcutText(text)) // not "None"
            defaults.emplace_back(where, ShortcutDefinition::pressedKeys(*keys, prefs));
    };
    for (const auto& command : ShortcutDefinition::allCases()) {
        shown(command.id(), command.defaultShortcut());
        for (const auto& alternate : command.alternateDefaultShortcuts())
            shown(command.id() + " (alternate)", alternate);
    }
    // A std::function, because the lambda calls itself by name to go down into submenus. The path
    // grows with each level, so a clash can be traced to its menu item.
    std::function<void(const std::string&, const std::vector<MenuItem>&)> walk =
        [&](const std::string& where, const std::vector<MenuItem>& items) {
            for (const auto& item : items) {
                // Menu items carry the keys as pressed, so they are added without the translation
                // used for shortcut texts.
                if (item.pressedKeys)
                    defaults.emplace_back(where + "/" + item.title, *item.pressedKeys);
                walk(where + "/" + item.title, item.items);
            }
        };
    for (const auto& menu : BrowserMenuModel::build(nullptr, {}))
        walk(menu.title, menu.items);
    // The digit gestures are no commands and have to be added by hand. Zero is left out, since
    // Ctrl+0 already comes in as the default of Reset Zoom.
    for (int digit = 1; digit <= 9; ++digit) {
        shown("tab by number", "Command-" + std::to_string(digit));
        shown("Space by number", "Option-" + std::to_string(digit));
    }

    // Collects a line for each chord, free or taken, so that a failure prints the whole picture
    // and free chords can be seen beside the taken ones.
    std::ostringstream table;
    int taken = 0;
    for (const auto& [where, keys] : defaults) {
        // The accelerator goes through the same parser as the desktop's bindings, so both sides
        // use the same modifier names and lower case.
        const std::string accelerator = keys.gtkAccelerator();
        auto chord = parseAccelerator(accelerator);
        // Checked before the chord is looked up, because a key without a readable accelerator
        // could not be compared.
        ASSERT_TRUE(chord) << where << ": " << keys.shortcutText();
        auto clash = desktop.find(*chord);
        table << (clash == desktop.end() ? "  free   " : "  TAKEN  ") << accelerator << "  " << where
              << (clash == desktop.end() ? "" : "  by " + clash->second) << "\n";
        // The comparison counts as 1 or 0, so the sum is the number of taken chords.
        taken += clash != desktop.end();
    }
    EXPECT_EQ(taken, 0) << "schemas read: " << schemas.size() << "\n" << table.str();
    // Guards against a collection that silently came up short. The 33 commands and 18 digit chords
    // give at most 51 entries, so alternates and menu items must have contributed too.
    EXPECT_GT(defaults.size(), 60u);
}

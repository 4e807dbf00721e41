#include "models/DockIconPreference.h"
#include "models/SettingsOption.h"
#include "models/ShortcutDefinition.h"
#include "platform/Preferences.h"
#include "services/window/KeyboardShortcutMonitor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

using namespace orvane;
using orvane::testing::EnvironmentTest;

namespace {

// Records which callback a key press reached.
struct ShortcutRecorder {
    std::string last;
    bool stopsLoading = false;
    WindowShortcutCallbacks callbacks() {
        auto named = [this](std::string name) { return [this, name] { last = name; }; };
        WindowShortcutCallbacks c;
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
        c.onStopLoading = [this] {
            last = "stopLoading";
            return stopsLoading;
        };
        c.onClearUnpinnedTabs = named("clearUnpinnedTabs");
        c.onControlTab = named("nextRecentTab");
        c.onControlShiftTab = named("previousRecentTab");
        c.onControlReleased = named("controlReleased");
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
    const bool consumed = KeyboardShortcutMonitor::handle(press(modifiers, key), recorder.callbacks());
    EXPECT_EQ(consumed, !recorder.last.empty()) << modifiers << " " << key;
    return recorder.last;
}

} // namespace

TEST(ShortcutDefinition, TableIsComplete) {
    const auto& all = ShortcutDefinition::allCases();
    ASSERT_EQ(all.size(), 33u);
    std::set<std::string> ids;
    for (const auto& command : all) {
        ids.insert(command.id());
        EXPECT_EQ(ShortcutDefinition::fromRawValue(command.id()), command);
        EXPECT_EQ(command.storageKey(), "OrvaneShortcut." + command.id());
        EXPECT_FALSE(command.title().empty()) << command.id();
    }
    EXPECT_EQ(ids.size(), 33u);
    EXPECT_EQ(all.front().id(), "newTab");
    EXPECT_EQ(all.back().id(), "resetZoom");
    EXPECT_EQ(ShortcutDefinition::fromRawValue("NewTab"), std::nullopt);
    const ShortcutDefinition kivo = ShortcutDefinition::toggleAISidebar;
    EXPECT_EQ(kivo.title(), "Toggle Kivo Sidebar");
    EXPECT_EQ(kivo.category(), "AI");
    EXPECT_EQ(ShortcutDefinition(ShortcutDefinition::findInPage).title(), "Find in Page\u2026");
    EXPECT_EQ(ShortcutDefinition(ShortcutDefinition::zoomIn).searchText(),
              "Zoom In Media & Display Command-=");
}

TEST_F(EnvironmentTest, ShortcutInForceFollowsTheStoredValue) {
    auto& prefs = Preferences::standard();
    const ShortcutDefinition newTab = ShortcutDefinition::newTab;
    const ShortcutDefinition capture = ShortcutDefinition::captureFullPage;
    const ShortcutDefinition zoomIn = ShortcutDefinition::zoomIn;
    struct {
        ShortcutDefinition command;
        std::optional<std::string> stored; // nullopt: nothing stored
        std::optional<std::string> inForce;
    } cases[] = {
        {newTab, std::nullopt, "Command-T"}, {newTab, "", "Command-T"},
        {newTab, "none", std::nullopt},      {newTab, "Option-Command-N", "Option-Command-N"},
        {capture, std::nullopt, "None"},     {capture, "Shift-Command-P", "Shift-Command-P"},
        {zoomIn, std::nullopt, "Command-="},
    };
    for (const auto& c : cases) {
        if (c.stored)
            prefs.setString(c.command.storageKey(), *c.stored);
        else
            prefs.remove(c.command.storageKey());
        EXPECT_EQ(c.command.currentShortcutText(Preferences::standard()), c.inForce) << c.command.id();
        EXPECT_EQ(c.command.currentKeyboardShortcut(Preferences::standard()),
                  c.inForce ? KeyEquivalent::fromShortcutText(*c.inForce) : std::nullopt)
            << c.command.id();
    }
}

TEST(KeyboardShortcutMonitor, PressesReadAsShortcutText) {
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
        {"S", "T", "Shift-T"},
        {"", "T", std::nullopt},
        {"C", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardShortcutMonitor::shortcutString(press(c.modifiers, c.key)), c.text)
            << c.modifiers << " " << c.key;
}

TEST_F(EnvironmentTest, DefaultShortcutsReachTheirActions) {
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
        {"C", "-", "zoomOut"},
        {"C", "0", "resetZoom"},
        {"CA", "Down", "nextTab"},
        {"CA", "Up", "previousTab"},
        {"CA", "Right", "nextSpace"},
        {"CA", "Left", "previousSpace"},
        // Text fields keep their editing chords, not the window's others.
        {"CT", "Left", ""},
        {"CST", "Right", ""},
        {"CAT", "Left", "previousSpace"},
        {"CT", "T", "newTab"},
        {"", "T", ""},
        {"S", "T", ""},
        {"", "Escape", ""},
        {"CS", "5", ""},
        {"CA", "5", ""},
        {"AS", "2", ""},
        {"C", "Q", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fire(c.modifiers, c.key), c.action) << c.modifiers << " " << c.key;
}

TEST_F(EnvironmentTest, StoredShortcutsReplaceTheDefaults) {
    auto& prefs = Preferences::standard();
    prefs.setString("OrvaneShortcut.goBack", "Option-Command-B");
    prefs.setString("OrvaneShortcut.closeCurrentTab", "none");
    prefs.setString("OrvaneShortcut.newTab", "Command-1");
    prefs.setString("OrvaneShortcut.zoomIn", "Command-2");
    prefs.setString("OrvaneShortcut.toggleSidebar", "Control-Option-Z");
    prefs.setString("OrvaneShortcut.findNext", "Command-g"); // not canonical: never matches
    prefs.setString("OrvaneShortcut.reloadTab", "None");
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(fire(c.modifiers, c.key), c.action) << c.modifiers << " " << c.key;
}

TEST_F(EnvironmentTest, StopLoadingConsumesOnlyWhenItStopped) {
    ShortcutRecorder recorder;
    EXPECT_FALSE(KeyboardShortcutMonitor::handle(press("C", "."), recorder.callbacks()));
    EXPECT_EQ(recorder.last, "stopLoading");
    recorder.stopsLoading = true;
    EXPECT_TRUE(KeyboardShortcutMonitor::handle(press("C", "."), recorder.callbacks()));

    recorder.last.clear();
    KeyboardShortcutMonitor::handleModifiersChanged(true, recorder.callbacks());
    EXPECT_EQ(recorder.last, "");
    KeyboardShortcutMonitor::handleModifiersChanged(false, recorder.callbacks());
    EXPECT_EQ(recorder.last, "controlReleased");
}

TEST_F(EnvironmentTest, SettingsOptionReadsOnlyBooleans) {
    auto& prefs = Preferences::standard();
    const std::string key = "Orvane.Settings.ZuvOption.AskBeforeQuitting";
    EXPECT_TRUE(SettingsOption::boolean(Preferences::standard(), key, true));
    EXPECT_FALSE(SettingsOption::boolean(Preferences::standard(), key, false));
    struct {
        nlohmann::json stored;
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
    bool dark = true;
    std::string applied;
    DockIconPreference::install({[&] { return dark; },
                                 [&](const std::string& name) {
                                     applied = name;
                                     return true;
                                 }});
    auto& prefs = Preferences::standard();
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
        dark = c.dark;
        DockIconPreference::updateApplicationIcon(Preferences::standard());
        EXPECT_EQ(applied, c.image) << c.stored.value_or("(absent)") << " dark " << c.dark;
    }
    EXPECT_EQ(DockIconPreference::fromRawValue("System"), std::nullopt);
    EXPECT_EQ(DockIconPreference(DockIconPreference::system).title(), "Follow System");
    DockIconPreference::install({});
    DockIconPreference::updateApplicationIcon(Preferences::standard()); // no toolkit: nothing happens
}

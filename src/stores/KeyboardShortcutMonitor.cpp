/*
 * Turns a key press into one or more chords and runs the callback of the first command that
 * answers one of them. handle() first leaves editing keys to a focused text field, then tries the
 * readings from chords() in order, each against the whole command list in handleChord. The
 * configured shortcuts are looked up in the preferences at each press, so no state is kept here
 * between calls.
 */
#include "stores/KeyboardShortcutMonitor.h"

#include "platform/Preferences.h"

#include <algorithm>
#include <array>

namespace orvane::KeyboardShortcutMonitor {
namespace {

using S = ShortcutDefinition;

// The order of the tests is the priority: when two commands answer the same text, the upper one
// wins. True means the press is used up, even if the matching callback is not set.
bool handleChord(const KeyEquivalent& chord, const WindowShortcutCallbacks& c) {
    const std::string text = chord.shortcutText();
    auto is = [&](ShortcutDefinition command) { return matchesConfiguredShortcut(command, text); };
    auto run = [](const std::function<void()>& action) {
        if (action)
            action();
        return true;
    };
    auto layout = [&](SplitViewLayout value) {
        if (c.onSplitLayout)
            c.onSplitLayout(value);
        return true;
    };

    if (is(S::newTab))
        return run(c.onCommandT);
    if (is(S::closeCurrentTab))
        return run(c.onCommandW);
    if (is(S::reopenClosedTab))
        return run(c.onReopenClosedTab);
    if (is(S::focusAddressBar))
        return run(c.onFocusAddressBar);
    if (is(S::copyURLAsMarkdown))
        return run(c.onCopyURLAsMarkdown);
    if (is(S::copyURL))
        return run(c.onCopyURL);
    if (is(S::captureFullPage))
        return run(c.onCaptureFullPage);
    if (is(S::pinOrUnpinTab))
        return run(c.onPinOrUnpinTab);
    if (is(S::toggleSidebar))
        return run(c.onToggleSidebar);
    if (is(S::toggleAISidebar))
        return run(c.onToggleAISidebar);
    if (is(S::findInPage))
        return run(c.onFindInPage);
    if (is(S::findNext))
        return run(c.onFindNext);
    if (is(S::findPrevious))
        return run(c.onFindPrevious);
    if (is(S::reloadTab))
        return run(c.onReload);
    if (is(S::reloadTabFromOrigin))
        return run(c.onReloadFromOrigin);
    // Unlike the others, this command takes the key just when its callback reports that it did
    // something; otherwise the tests below still get the chord.
    if (is(S::stopLoading) && c.onStopLoading && c.onStopLoading())
        return true;
    if (is(S::goBack))
        return run(c.onGoBack);
    if (is(S::goForward))
        return run(c.onGoForward);
    if (is(S::clearUnpinnedTabs))
        return run(c.onClearUnpinnedTabs);
    if (is(S::previousRecentTab))
        return run(c.onControlShiftTab);
    if (is(S::nextRecentTab))
        return run(c.onControlTab);
    // Fixed digit chords, with 0 meaning none. Commands tested above can take such a chord first;
    // those below never see it.
    if (int value = chord.digit(KeyEquivalent::command)) {
        if (c.onCommandDigit)
            c.onCommandDigit(value);
        return true;
    }
    if (int value = chord.digit(KeyEquivalent::control)) {
        if (c.onControlDigit)
            c.onControlDigit(value);
        return true;
    }
    if (is(S::addSplitView))
        return run(c.onAddSplit);
    if (is(S::closeSplitView))
        return run(c.onCloseSplit);
    if (is(S::splitLayoutHorizontal))
        return layout(SplitViewLayout::horizontal);
    if (is(S::splitLayoutVertical))
        return layout(SplitViewLayout::vertical);
    if (is(S::splitLayoutGrid))
        return layout(SplitViewLayout::grid);
    if (is(S::zoomIn))
        return run(c.onZoomIn);
    if (is(S::zoomOut))
        return run(c.onZoomOut);
    if (is(S::resetZoom))
        return run(c.onResetZoom);
    if (is(S::nextTab))
        return run(c.onNextTab);
    if (is(S::previousTab))
        return run(c.onPreviousTab);
    if (is(S::nextSpace))
        return run(c.onNextSpace);
    if (is(S::previousSpace))
        return run(c.onPreviousSpace);
    return false;
}

} // namespace

// Ctrl is read as command, Super as control and Alt as option. The literal reading comes first,
// and an alternative may follow it.
std::vector<KeyEquivalent> chords(const ShortcutKeyPress& press) {
    unsigned modifiers = 0;
    if (press.super)
        modifiers |= KeyEquivalent::control;
    if (press.alt)
        modifiers |= KeyEquivalent::option;
    if (press.shift)
        modifiers |= KeyEquivalent::shift;
    if (press.ctrl)
        modifiers |= KeyEquivalent::command;
    // A key without modifiers is never a shortcut here.
    if (press.key.empty() || modifiers == 0)
        return {};
    std::vector<KeyEquivalent> result{{press.key, modifiers}};
    if (press.ctrl && !press.super) {
        // Ctrl can also stand for control: Ctrl+Shift+Tab is read as command+shift+Tab, then as
        // control+shift+Tab if ctrlReaches allows it. With Super held, control is already in the
        // first reading.
        const KeyEquivalent control{press.key,
                                    (modifiers & ~unsigned(KeyEquivalent::command)) | KeyEquivalent::control};
        // The rule the shortcuts are shown by, so Ctrl is named only where it works.
        if (ShortcutDefinition::ctrlReaches(control, Preferences::standard()))
            result.push_back(control);
    } else if (KeyEquivalent{press.key, modifiers}.digit(KeyEquivalent::option)) {
        // Alt with a digit also reads as control with that digit, so Alt+3 can reach
        // onControlDigit with 3 if no command answers option+3.
        result.push_back({press.key, KeyEquivalent::control});
    }
    return result;
}

std::optional<std::string> shortcutString(const ShortcutKeyPress& press) {
    auto readings = chords(press);
    if (readings.empty())
        return std::nullopt;
    // The literal reading, without the alternative: Ctrl+T gives the text of command+T.
    return readings.front().shortcutText();
}

bool matchesConfiguredShortcut(const ShortcutDefinition& command, const std::string& text) {
    return command.answers(text, Preferences::standard());
}

bool isTextEditingChord(const ShortcutKeyPress& press) {
    // Shift alone types a capital or a symbol, and with an arrow or Tab
    // selects or moves on: a shortcut recorded on it must not eat typing.
    if (press.shift && !press.ctrl && !press.alt && !press.super)
        return true;
    // Of the chords with Alt or Super, none counts as editing, so they stay open to shortcuts
    // inside a text field.
    if (!press.ctrl || press.alt || press.super)
        return false;
    static const std::array<const char*, 4> moves{"Left", "Right", "Up", "Down"};
    // Tested before Shift, so that Ctrl+Left and Ctrl+Shift+Left both stay with the field.
    if (std::find(moves.begin(), moves.end(), press.key) != moves.end())
        return true; // word and paragraph moves, with Shift selecting
    // Ctrl+Shift+Z is left to the field, while Ctrl+Shift+T can still be a shortcut. Letters are
    // compared as capitals.
    if (press.shift)
        return press.key == "Z"; // redo
    static const std::array<const char*, 6> edits{"A", "C", "V", "X", "Y", "Z"};
    return std::find(edits.begin(), edits.end(), press.key) != edits.end();
}

bool handle(const ShortcutKeyPress& press, const WindowShortcutCallbacks& callbacks) {
    if (press.inTextField && isTextEditingChord(press))
        return false;
    // A command that answers the literal reading wins over one that answers the alternative,
    // wherever they stand in the list.
    for (const auto& chord : chords(press))
        if (handleChord(chord, callbacks))
            return true;
    return false;
}

// Keeps no earlier state: the callback runs at each call with controlHeld false, not just at the
// moment of release, so it must bear being called again.
void handleModifiersChanged(bool controlHeld, const WindowShortcutCallbacks& callbacks) {
    if (!controlHeld && callbacks.onControlReleased)
        callbacks.onControlReleased();
}

} // namespace orvane::KeyboardShortcutMonitor

/*
 * Turns a key press into shortcut texts and runs the command that matches one of them.
 * shortcutTexts() may give two readings of the same press, and handleKeyPress() tests the commands
 * in a fixed order, so the order of its tests, not that of the texts, decides which reading wins.
 * Both sides must spell a chord identically, since matching is plain string comparison.
 */
#include "services/window/WindowShortcuts.h"

#include <algorithm>
#include <initializer_list>

namespace orvane::WindowShortcuts {
namespace {

// The modifiers come out in the fixed order Control, Option, Shift, Command. A shortcut spelled in
// another order, such as "Command-Shift-T", would never match.
std::string join(bool control, bool option, bool shift, bool command, const std::string& key) {
    std::string text;
    if (control)
        text += "Control-";
    if (option)
        text += "Option-";
    if (shift)
        text += "Shift-";
    if (command)
        text += "Command-";
    return text + key;
}

// Accepts "1" to "9" and leaves digit untouched otherwise. "0" is left out: it belongs to the zoom
// reset, and digitOf() uses 0 for no match.
bool isDigitKey(const std::string& key, int& digit) {
    if (key.size() != 1 || key[0] < '1' || key[0] > '9')
        return false;
    digit = key[0] - '0';
    return true;
}

} // namespace

std::vector<std::string> shortcutTexts(bool ctrl, bool alt, bool shift, const std::string& key) {
    std::vector<std::string> texts;
    int digit = 0;
    // Ctrl gives both readings: Ctrl+Tab becomes "Command-Tab" and "Control-Tab", and only the
    // second has a command.
    if (ctrl) {
        texts.push_back(join(false, alt, shift, true, key));
        texts.push_back(join(true, alt, shift, false, key));
    } else {
        texts.push_back(join(false, alt, shift, false, key));
        // Alt+3 gives "Option-3" and also "Control-3". With Shift or Ctrl held there is no such
        // extra reading.
        if (alt && !shift && isDigitKey(key, digit))
            texts.push_back(join(true, false, false, false, key));
    }
    return texts;
}

bool handleKeyPress(const std::vector<std::string>& texts, const WindowShortcutCallbacks& c) {
    auto is = [&](std::initializer_list<const char*> shortcuts) {
        for (const char* shortcut : shortcuts)
            if (std::find(texts.begin(), texts.end(), shortcut) != texts.end())
                return true;
        return false;
    };
    // A matched chord is consumed even when its callback is empty.
    auto run = [](const std::function<void()>& action) {
        if (action)
            action();
        return true;
    };
    // The text must be the modifier, a dash and one digit: "Command-3" gives 3, while
    // "Shift-Command-3" and "Command-Left" give 0.
    auto digitOf = [&](const char* modifier) -> int {
        const std::string prefix = std::string(modifier) + "-";
        for (const auto& text : texts) {
            int digit = 0;
            if (text.rfind(prefix, 0) == 0 && isDigitKey(text.substr(prefix.size()), digit))
                return digit;
        }
        return 0;
    };
    auto layout = [&](SplitViewLayout value) {
        if (c.onSplitLayout)
            c.onSplitLayout(value);
        return true;
    };

    if (is({"Command-T"}))
        return run(c.onCommandT);
    if (is({"Command-W"}))
        return run(c.onCommandW);
    if (is({"Shift-Command-T"}))
        return run(c.onReopenClosedTab);
    if (is({"Command-L"}))
        return run(c.onFocusAddressBar);
    if (is({"Option-Shift-Command-C"}))
        return run(c.onCopyURLAsMarkdown);
    if (is({"Shift-Command-C"}))
        return run(c.onCopyURL);
    // captureFullPage has no default shortcut.
    if (is({"Command-D"}))
        return run(c.onPinOrUnpinTab);
    if (is({"Command-S"}))
        return run(c.onToggleSidebar);
    if (is({"Command-E"}))
        return run(c.onToggleAISidebar);
    if (is({"Command-F"}))
        return run(c.onFindInPage);
    if (is({"Command-G"}))
        return run(c.onFindNext);
    if (is({"Shift-Command-G"}))
        return run(c.onFindPrevious);
    if (is({"Command-R"}))
        return run(c.onReload);
    if (is({"Option-Command-R"}))
        return run(c.onReloadFromOrigin);
    // The one command that can decline. No later test takes this chord, so an unset callback or a
    // false result leaves the key unconsumed.
    if (is({"Command-."}) && c.onStopLoading && c.onStopLoading())
        return true;
    if (is({"Command-Left", "Command-["}))
        return run(c.onGoBack);
    if (is({"Command-Right", "Command-]"}))
        return run(c.onGoForward);
    if (is({"Shift-Command-K"}))
        return run(c.onClearUnpinnedTabs);
    if (is({"Control-Shift-Tab"}))
        return run(c.onControlShiftTab);
    if (is({"Control-Tab"}))
        return run(c.onControlTab);
    // Must stay ahead of the Control digits: Ctrl+3 yields both "Command-3" and "Control-3", and
    // this test makes it a Command digit. Alt+3 has no Command reading and reaches the next test.
    if (int digit = digitOf("Command")) {
        if (c.onCommandDigit)
            c.onCommandDigit(digit);
        return true;
    }
    if (int digit = digitOf("Control")) {
        if (c.onControlDigit)
            c.onControlDigit(digit);
        return true;
    }
    // Ctrl+Shift+= also yields "Shift-Command-=", which zooms in further down; being tested first,
    // the split wins.
    if (is({"Control-Shift-="}))
        return run(c.onAddSplit);
    if (is({"Control-Shift--"}))
        return run(c.onCloseSplit);
    // Reached with Ctrl+Alt+H, whose other reading, "Option-Command-H", has no command.
    if (is({"Control-Option-H"}))
        return layout(SplitViewLayout::horizontal);
    if (is({"Control-Option-V"}))
        return layout(SplitViewLayout::vertical);
    if (is({"Control-Option-G"}))
        return layout(SplitViewLayout::grid);
    if (is({"Command-=", "Shift-Command-="}))
        return run(c.onZoomIn);
    if (is({"Command--"}))
        return run(c.onZoomOut);
    if (is({"Command-0"}))
        return run(c.onResetZoom);
    if (is({"Option-Command-Down"}))
        return run(c.onNextTab);
    if (is({"Option-Command-Up"}))
        return run(c.onPreviousTab);
    if (is({"Option-Command-Right"}))
        return run(c.onNextSpace);
    if (is({"Option-Command-Left"}))
        return run(c.onPreviousSpace);
    return false;
}

// Runs on every call with Control up, not just on its release, so the callback has to cope with no
// cycle being under way.
void handleModifiersChanged(bool controlHeld, const WindowShortcutCallbacks& callbacks) {
    if (!controlHeld && callbacks.onControlReleased)
        callbacks.onControlReleased();
}

} // namespace orvane::WindowShortcuts

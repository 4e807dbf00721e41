#pragma once

#include "models/KeyEquivalent.h"
#include "models/ShortcutDefinition.h"
#include "models/SplitViewLayout.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What a browser window does for each of its keyboard commands; the window
// root fills every member.
struct WindowShortcutCallbacks {
    using Action = std::function<void()>;
    Action onCommandT;
    Action onCommandW;
    Action onReopenClosedTab;
    Action onFocusAddressBar;
    Action onCopyURL;
    Action onCopyURLAsMarkdown;
    Action onCaptureFullPage;
    Action onPinOrUnpinTab;
    Action onToggleSidebar;
    Action onToggleAISidebar;
    Action onFindInPage;
    Action onFindNext;
    Action onFindPrevious;
    Action onReload;
    Action onReloadFromOrigin;
    std::function<bool()> onStopLoading; // true consumes the key
    Action onClearUnpinnedTabs;
    Action onControlTab;
    Action onControlShiftTab;
    Action onControlReleased;
    std::function<void(int)> onCommandDigit;
    std::function<void(int)> onControlDigit;
    Action onGoBack;
    Action onGoForward;
    Action onZoomIn;
    Action onZoomOut;
    Action onResetZoom;
    Action onNextTab;
    Action onPreviousTab;
    Action onNextSpace;
    Action onPreviousSpace;
    Action onAddSplit;
    Action onCloseSplit;
    std::function<void(SplitViewLayout)> onSplitLayout;
};

// One key press at the keyboard: the modifiers held and the key's name as
// shortcut texts write it, from the unshifted key ("T", "=", "-", "Tab",
// "Left", "1"; empty for a key without a name).
struct ShortcutKeyPress {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    std::string key;
    // A text field of the window has the keyboard focus.
    bool inTextField = false;
};

// The window's keyboard commands: each key press is tested against the
// shortcuts in force of the commands in a fixed order, and the first match
// runs. At the keyboard Command is Ctrl, Option is Alt and Control is Super;
// Ctrl also stands for Control where no command takes the press as a Command
// chord (ShortcutDefinition::ctrlReaches: Ctrl+Tab is Control-Tab), and Alt
// with a digit is the Control-digit Space gesture.
namespace KeyboardShortcutMonitor {

// The readings of a press in the order they are tried; empty without a
// modifier or a key name.
std::vector<KeyEquivalent> chords(const ShortcutKeyPress& press);
// The press's own shortcut text, the one a shortcut field records.
std::optional<std::string> shortcutString(const ShortcutKeyPress& press);

// Whether the command's shortcut in force, read now, is this text: a stored
// text must equal it exactly; without one the default or an alternate does.
bool matchesConfiguredShortcut(const ShortcutDefinition& command, const std::string& text);

// Chords that text fields use for typing and editing (Shift with a key, word
// moves, copy, undo); the window leaves them to a focused text field.
bool isTextEditingChord(const ShortcutKeyPress& press);

// Runs the first command the press matches; true when the key is consumed.
// A stop-loading match that stops nothing lets the search go on.
bool handle(const ShortcutKeyPress& press, const WindowShortcutCallbacks& callbacks);

// A modifier change that leaves Control up ends a Control-Tab cycle.
void handleModifiersChanged(bool controlHeld, const WindowShortcutCallbacks& callbacks);

} // namespace KeyboardShortcutMonitor

} // namespace orvane

#pragma once

#include "models/SplitViewLayout.h"

#include <functional>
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

// The window's key-press matching on shortcut texts ("Shift-Command-T"): the
// commands are tried in a fixed order and the first match runs.
namespace WindowShortcuts {

// The shortcut texts a key press may stand for. Ctrl is Command, and Control
// as well for the chords no Command chord takes (Control-Tab); Alt is Option,
// and Alt with a digit alone is the Control-digit Space gesture. The key is
// the unshifted key name: "T", "=", "-", "Tab", "Left", "1".
std::vector<std::string> shortcutTexts(bool ctrl, bool alt, bool shift, const std::string& key);

// Runs the first command that one of the texts matches; true when the key is
// consumed. A stop-loading match that stops nothing lets the search go on.
bool handleKeyPress(const std::vector<std::string>& texts, const WindowShortcutCallbacks& callbacks);

// A modifier change that leaves Control up ends a Control-Tab cycle.
void handleModifiersChanged(bool controlHeld, const WindowShortcutCallbacks& callbacks);

} // namespace WindowShortcuts

} // namespace orvane

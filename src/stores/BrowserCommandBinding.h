#pragma once

#include "models/BrowserCommandActions.h"
#include "models/Uuid.h"

#include <functional>
#include <optional>
#include <string>

namespace orvane {

class BrowserWindowModel;

// What the window root adds to its store when it builds its command bridge:
// its own view state (sidebar, assistant sidebar, History view), closing the
// window, printing through its coordinator, and the commands whose targets the
// window root owns.
struct BrowserWindowCommandState {
    using Action = std::function<void()>;

    Action toggleSidebar;
    Action showSidebar;
    bool isSidebarVisible = false;
    // Runs a step once a sidebar just shown is laid out (a popover needs its
    // anchor); on the next main-loop turn when empty.
    std::function<void(std::function<void()>)> afterSidebarLayout;
    Action toggleAISidebar;
    Action closeAISidebar;
    bool isAISidebarVisible = false;
    // The window's own full screen, as F11 gives it.
    Action toggleFullScreen;
    bool isFullScreen = false;
    Action toggleHistory;
    bool isHistoryVisible = false;
    // As if the window's close button were clicked.
    Action closeWindow;
    std::function<void(const Uuid& tabID)> printTab;

    // Commands the window root binds to its palette, find bar, file panels,
    // page zoom, reader, the clear-browsing-data prompt and the quick tour.
    // Without a prompt the clear-browsing-data command is disabled.
    Action openNewTabPalette;
    Action focusAddressBar;
    Action openCommandPalette;
    Action presentClearBrowsingData;
    Action toggleReader;
    bool canToggleReader = false;
    bool isReaderActive = false;
    Action startQuickTour;
    Action openLocalFile;
    Action saveActiveTabAsWebArchive;
    Action exportActiveTabAsPDF;
    std::function<void(TextEditingCommand)> editFocused;
    Action copyURL;
    Action copyURLAsMarkdown;
    Action showFindBar;
    Action findNext;
    Action findPrevious;
    Action zoomIn;
    Action zoomOut;
    Action resetZoom;
};

// Builds one window's BrowserCommandActions from its window model and its
// window state; the window rebuilds it whenever either changes.
namespace BrowserCommandBinding {
BrowserCommandActions make(BrowserWindowModel& model, const BrowserWindowCommandState& window);
constexpr const char* focusHistorySearchNotification = "Orvane.FocusHistorySearch";
} // namespace BrowserCommandBinding

} // namespace orvane

#pragma once

#include "models/SplitViewLayout.h"

#include <functional>

namespace orvane {

// What the Edit menu asks of the field or page that has the keyboard.
enum class TextEditingCommand { undo, redo, cut, copy, paste, selectAll };

// One browser window's commands as the menu bar sees them: closures bound by
// the window to its own store and view state, and flags computed when the
// window builds the value. The window rebuilds and republishes it whenever a
// flag's source changes; the menus hold no state of their own.
struct BrowserCommandActions {
    using Action = std::function<void()>;

    Action newTab;
    Action focusAddressBar;
    Action openCommandPalette;
    Action toggleSidebar;
    bool isSidebarVisible = false;
    Action toggleAISidebar;
    bool isAISidebarVisible = false;
    Action toggleFullScreen;
    bool isFullScreen = false;
    Action showHistory;
    bool isHistoryVisible = false;
    Action clearBrowsingData;
    bool canClearBrowsingData = false;
    Action showDownloads;
    bool isDownloadsVisible = false;
    Action showSiteInfo;
    bool canShowSiteInfo = false;
    Action showPrivacyReport;
    Action toggleReader;
    bool canToggleReader = false;
    bool isReaderActive = false;
    Action showQuickTour;
    Action reloadTab;
    Action reloadTabFromOrigin;
    Action printPage;
    bool canPrintActiveTab = false;
    Action openLocalFile;
    Action saveActiveTabAs;
    Action exportActiveTabAsPDF;
    bool canSaveActiveTab = false;
    Action stopLoading;
    bool isActiveTabLoading = false;
    bool canReloadActiveTab = false;
    Action goBack;
    Action goForward;
    Action closeCurrentTab;
    Action nextTab;
    Action previousTab;
    Action nextSpace;
    Action previousSpace;
    Action reopenClosedTab;
    Action pinOrUnpinTab;
    bool isActiveTabPinned = false;
    Action duplicateTab;
    Action clearUnpinnedTabs;
    std::function<void(TextEditingCommand)> editFocused;
    Action copyURL;
    Action copyURLAsMarkdown;
    Action findInPage;
    Action findNext;
    Action findPrevious;
    Action zoomIn;
    Action zoomOut;
    Action resetZoom;
    Action addSplitView;
    Action closeSplitView;
    std::function<void(SplitViewLayout)> setSplitLayout;
    bool isWorkspaceICloudSyncEnabled = false;
    bool isHistoryICloudSyncEnabled = false;
    std::function<void(bool)> setWorkspaceICloudSyncEnabled;
    std::function<void(bool)> setHistoryICloudSyncEnabled;
    bool isDeveloperModeAvailable = false;
    bool isDeveloperModeEnabled = false;
    std::function<void(bool)> setDeveloperMode;
};

} // namespace orvane

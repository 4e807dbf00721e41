/*
 * Declares one accessor for each command title, all static, so no object is ever needed. The
 * strings live in the functions that return them and are handed out by const reference, which lets
 * callers keep the reference instead of copying the text.
 */
#pragma once

#include <string>

namespace orvane {

// The user-visible titles of the browser's commands, shared by the menus,
// the shortcut settings, the sidebar and the developer toolbar, so one
// command carries one title everywhere. Each is localised once, on first use.
struct BrowserCommandTitles {
    // Also serves as the title of an untitled tab through BrowserDefaults::newTabTitle, so a
    // change of wording shows in both places.
    static const std::string& newTab();
    static const std::string& focusAddressBar();
    static const std::string& commandBar();
    static const std::string& toggleSidebar();
    // The text says "Kivo Sidebar", not "AI", to match the name used in the agent's confirmations.
    static const std::string& toggleAISidebar();
    static const std::string& reloadTab();
    static const std::string& reloadTabFromOrigin();
    static const std::string& stopLoading();
    static const std::string& back();
    static const std::string& forward();
    static const std::string& closeCurrentTab();
    static const std::string& nextTab();
    static const std::string& previousTab();
    static const std::string& nextSpace();
    static const std::string& previousSpace();
    static const std::string& duplicateTab();
    static const std::string& toggleSplitView();
    static const std::string& createSpace();
    static const std::string& reopenClosedTab();
    static const std::string& clearHistory();
    // One text names both directions, so it needs no knowledge of the tab's state, unlike the
    // reader and developer mode pairs below.
    static const std::string& pinOrUnpinTab();
    static const std::string& clearUnpinnedTabs();
    static const std::string& siteInfo();
    static const std::string& privacyReport();
    // This and hideReader are two texts for the two directions of one switch; the caller picks by
    // the current state.
    static const std::string& showReader();
    static const std::string& hideReader();
    static const std::string& copyURL();
    static const std::string& copyURLAsMarkdown();
    static const std::string& turnOnDeveloperMode();
    static const std::string& turnOffDeveloperMode();
    static const std::string& printPage();
    static const std::string& openFile();
    static const std::string& saveAs();
    static const std::string& exportAsPDF();
    static const std::string& findInPage();
    static const std::string& findNext();
    static const std::string& findPrevious();
    static const std::string& zoomIn();
    static const std::string& zoomOut();
    static const std::string& resetZoom();
    static const std::string& addSplitView();
    static const std::string& closeSplitView();
    static const std::string& splitLayoutHorizontal();
    static const std::string& splitLayoutVertical();
    static const std::string& splitLayoutGrid();
    // The sync texts speak only of "Sync" and never show the word iCloud from the member names.
    static const std::string& enableWorkspaceICloudSync();
    static const std::string& disableWorkspaceICloudSync();
    static const std::string& enableHistoryICloudSync();
    static const std::string& disableHistoryICloudSync();
};

} // namespace orvane

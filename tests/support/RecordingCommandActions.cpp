/*
 * Builds a set of command callbacks that do nothing but append a line to calls, in the order they
 * are invoked. Three small factories cover the cases: commands without an argument log their name,
 * switches add their value, and the two commands taking an enum add its name. The callbacks hold a
 * pointer to the recorder, so it must outlive the actions made from it and stay in place.
 */
#include "support/RecordingCommandActions.h"

namespace orvane::testing {

BrowserCommandActions RecordingCommandActions::make(bool flags) {
    BrowserCommandActions a;
    // Keeps only the pointer to the name, which is enough because the names passed in are string
    // literals and last as long as the program.
    auto record = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
    auto recordBool = [this](const char* name) {
        return
            [this, name](bool value) { calls.push_back(std::string(name) + (value ? "(true)" : "(false)")); };
    };
// Takes the logged text from the member's own name, so the two cannot drift apart:
// ORVANE_RECORD(newTab) becomes a.newTab = record("newTab").
#define ORVANE_RECORD(member) a.member = record(#member)
    ORVANE_RECORD(newTab);
    ORVANE_RECORD(focusAddressBar);
    ORVANE_RECORD(openCommandPalette);
    ORVANE_RECORD(toggleSidebar);
    ORVANE_RECORD(toggleAISidebar);
    ORVANE_RECORD(toggleFullScreen);
    ORVANE_RECORD(showHistory);
    ORVANE_RECORD(clearBrowsingData);
    ORVANE_RECORD(showDownloads);
    ORVANE_RECORD(showSiteInfo);
    ORVANE_RECORD(showPrivacyReport);
    ORVANE_RECORD(toggleReader);
    ORVANE_RECORD(showQuickTour);
    ORVANE_RECORD(reloadTab);
    ORVANE_RECORD(reloadTabFromOrigin);
    ORVANE_RECORD(printPage);
    ORVANE_RECORD(openLocalFile);
    ORVANE_RECORD(saveActiveTabAs);
    ORVANE_RECORD(exportActiveTabAsPDF);
    ORVANE_RECORD(stopLoading);
    ORVANE_RECORD(goBack);
    ORVANE_RECORD(goForward);
    ORVANE_RECORD(closeCurrentTab);
    ORVANE_RECORD(nextTab);
    ORVANE_RECORD(previousTab);
    ORVANE_RECORD(nextSpace);
    ORVANE_RECORD(previousSpace);
    ORVANE_RECORD(reopenClosedTab);
    ORVANE_RECORD(pinOrUnpinTab);
    ORVANE_RECORD(duplicateTab);
    ORVANE_RECORD(clearUnpinnedTabs);
    ORVANE_RECORD(copyURL);
    ORVANE_RECORD(copyURLAsMarkdown);
    ORVANE_RECORD(findInPage);
    ORVANE_RECORD(findNext);
    ORVANE_RECORD(findPrevious);
    ORVANE_RECORD(zoomIn);
    ORVANE_RECORD(zoomOut);
    ORVANE_RECORD(resetZoom);
    ORVANE_RECORD(addSplitView);
    ORVANE_RECORD(closeSplitView);
#undef ORVANE_RECORD
    a.editFocused = [this](TextEditingCommand command) {
        // Indexed by the enum's value, so the names must follow the order of TextEditingCommand,
        // and a new command needs its name here: value 2 logs "editFocused(cut)".
        static const char* names[] = {"undo", "redo", "cut", "copy", "paste", "selectAll"};
        calls.push_back(std::string("editFocused(") + names[static_cast<int>(command)] + ")");
    };
    a.setSplitLayout = [this](SplitViewLayout layout) {
        // The same rule holds for SplitViewLayout: value 1 logs "setSplitLayout(vertical)".
        const char* names[] = {"horizontal", "vertical", "grid"};
        calls.push_back(std::string("setSplitLayout(") + names[static_cast<int>(layout)] + ")");
    };
    // Switching this on logs "setWorkspaceICloudSyncEnabled(true)".
    a.setWorkspaceICloudSyncEnabled = recordBool("setWorkspaceICloudSyncEnabled");
    a.setHistoryICloudSyncEnabled = recordBool("setHistoryICloudSyncEnabled");
    a.setDeveloperMode = recordBool("setDeveloperMode");
    // The listed flags all get the one value, so a test can build the actions with these states
    // all on or all off; a flag left out of the list keeps its default.
    for (bool* flag : {&a.isSidebarVisible, &a.isAISidebarVisible, &a.isFullScreen, &a.isHistoryVisible,
                       &a.canClearBrowsingData, &a.isDownloadsVisible, &a.canShowSiteInfo, &a.canToggleReader,
                       &a.isReaderActive, &a.canPrintActiveTab, &a.canSaveActiveTab, &a.isActiveTabLoading,
                       &a.canReloadActiveTab, &a.isActiveTabPinned, &a.isWorkspaceICloudSyncEnabled,
                       &a.isHistoryICloudSyncEnabled, &a.isDeveloperModeAvailable, &a.isDeveloperModeEnabled})
        *flag = flags;
    return a;
}

} // namespace orvane::testing

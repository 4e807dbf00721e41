/*
 * Defines the accessors for the command titles through one macro, so each title is a single line
 * pairing a member name with its English text. A call runs the function's own static initialiser
 * the first time, passing the English text to tr, and later calls return the same string by
 * reference. No table or start-up step is involved, and titles that are never asked for are never
 * localised. Since the result is kept, localisation must be ready before the first call, and a
 * later change of language leaves a title already fetched as it was.
 */
#include "models/BrowserCommandTitles.h"

#include "platform/Localization.h"

namespace orvane {

// Function-local statics: localised once, safe to read from any thread.
#define ORVANE_COMMAND_TITLE(member, english)                                                                \
    const std::string& BrowserCommandTitles::member() {                                                      \
        static const std::string title = tr(english);                                                        \
        return title;                                                                                        \
    }

// Each line expands to a whole function definition, which is why none ends in a semicolon. This
// one becomes BrowserCommandTitles::newTab(), holding tr("New Tab"). The first argument must match
// a declaration in the struct; a declared title without a line here fails at link time once it is
// used. The second is the text handed to tr, so rewording it also changes what tr is asked to look
// up.
ORVANE_COMMAND_TITLE(newTab, "New Tab")
ORVANE_COMMAND_TITLE(focusAddressBar, "Focus Address Bar")
ORVANE_COMMAND_TITLE(commandBar, "Command Bar")
ORVANE_COMMAND_TITLE(toggleSidebar, "Toggle Sidebar")
ORVANE_COMMAND_TITLE(toggleAISidebar, "Toggle Kivo Sidebar")
ORVANE_COMMAND_TITLE(reloadTab, "Reload Page")
ORVANE_COMMAND_TITLE(reloadTabFromOrigin, "Reload Page From Origin")
ORVANE_COMMAND_TITLE(stopLoading, "Stop")
ORVANE_COMMAND_TITLE(back, "Back")
ORVANE_COMMAND_TITLE(forward, "Forward")
ORVANE_COMMAND_TITLE(closeCurrentTab, "Close Current Tab")
ORVANE_COMMAND_TITLE(nextTab, "Next Tab")
ORVANE_COMMAND_TITLE(previousTab, "Previous Tab")
ORVANE_COMMAND_TITLE(nextSpace, "Next Space")
ORVANE_COMMAND_TITLE(previousSpace, "Previous Space")
ORVANE_COMMAND_TITLE(duplicateTab, "Duplicate Tab")
ORVANE_COMMAND_TITLE(toggleSplitView, "Toggle Split View")
ORVANE_COMMAND_TITLE(createSpace, "Create Space")
ORVANE_COMMAND_TITLE(reopenClosedTab, "Reopen Closed Tab")
ORVANE_COMMAND_TITLE(clearHistory, "Clear History\u2026")
ORVANE_COMMAND_TITLE(pinOrUnpinTab, "Pin or Unpin Tab")
ORVANE_COMMAND_TITLE(clearUnpinnedTabs, "Clear Unpinned Tabs")
ORVANE_COMMAND_TITLE(siteInfo, "Site Info\u2026")
ORVANE_COMMAND_TITLE(privacyReport, "Privacy Report\u2026")
ORVANE_COMMAND_TITLE(showReader, "Show Reader")
ORVANE_COMMAND_TITLE(hideReader, "Hide Reader")
ORVANE_COMMAND_TITLE(copyURL, "Copy URL")
ORVANE_COMMAND_TITLE(copyURLAsMarkdown, "Copy URL as Markdown")
ORVANE_COMMAND_TITLE(turnOnDeveloperMode, "Turn On Developer Mode")
ORVANE_COMMAND_TITLE(turnOffDeveloperMode, "Turn Off Developer Mode")
ORVANE_COMMAND_TITLE(printPage, "Print\u2026")
ORVANE_COMMAND_TITLE(openFile, "Open File\u2026")
ORVANE_COMMAND_TITLE(saveAs, "Save As\u2026")
ORVANE_COMMAND_TITLE(exportAsPDF, "Export as PDF\u2026")
ORVANE_COMMAND_TITLE(findInPage, "Find in Page\u2026")
ORVANE_COMMAND_TITLE(findNext, "Find Next")
ORVANE_COMMAND_TITLE(findPrevious, "Find Previous")
ORVANE_COMMAND_TITLE(zoomIn, "Zoom In")
ORVANE_COMMAND_TITLE(zoomOut, "Zoom Out")
ORVANE_COMMAND_TITLE(resetZoom, "Reset Zoom")
ORVANE_COMMAND_TITLE(addSplitView, "Add Split View")
ORVANE_COMMAND_TITLE(closeSplitView, "Close Split View")
ORVANE_COMMAND_TITLE(splitLayoutHorizontal, "Horizontal Split Layout")
ORVANE_COMMAND_TITLE(splitLayoutVertical, "Vertical Split Layout")
ORVANE_COMMAND_TITLE(splitLayoutGrid, "Grid Split Layout")
ORVANE_COMMAND_TITLE(enableWorkspaceICloudSync, "Enable Sync for Spaces and Tabs")
ORVANE_COMMAND_TITLE(disableWorkspaceICloudSync, "Disable Sync for Spaces and Tabs")
ORVANE_COMMAND_TITLE(enableHistoryICloudSync, "Enable Sync for History")
ORVANE_COMMAND_TITLE(disableHistoryICloudSync, "Disable Sync for History")

#undef ORVANE_COMMAND_TITLE

} // namespace orvane

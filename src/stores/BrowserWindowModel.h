#pragma once

#include "stores/BrowserStore.h"

#include <memory>

namespace orvane {

class BookmarkImportModel;
class BrowserAgentPageOperations;
class CommandPaletteModel;
class CopiedURLToastModel;
class FindBarModel;
class FolderRenameModel;
class HoveredLinkModel;
class InitialTourModel;
class KivoSidebarModel;
class MiniPlayerModel;
class OnboardingModel;
class PageExportModel;
class PageStateModel;
class SpaceSetupModel;
class TabDragModel;
class TabSwitcherModel;
class UserStore;
class WindowPopoversModel;

// One browser window's state: the store with the workspace and the session,
// the first run's onboarding, the live state of its pages, the agent's page operations, the saving of a
// page to a file, the first run's bookmark import, and beside them the owners of what the window
// shows for a while (popovers,
// the copied-URL toast, the find bar, the hovered link, a folder renamed in
// the sidebar, a tab dragged from the sidebar, the Space composer and its
// theme preview, the command palette, the mini player, the Control-Tab
// switcher, the tour's tips, the assistant panel and its conversation, ...),
// each with its own fields and operations, reaching the workspace through the
// store. Built once per window; the views read the owners they draw. Main
// loop only.
class BrowserWindowModel {
public:
    // The account store, when given, ends the assistant's hosted replies at a sign-out.
    explicit BrowserWindowModel(BrowserStore::Collaborators collaborators, UserStore* userStore = nullptr);
    ~BrowserWindowModel();
    BrowserWindowModel(const BrowserWindowModel&) = delete;
    BrowserWindowModel& operator=(const BrowserWindowModel&) = delete;

    BrowserStore& store() { return *store_; }
    const BrowserStore& store() const { return *store_; }
    OnboardingModel& onboarding() { return *onboarding_; }
    PageStateModel& pageState() { return *pageState_; }
    BrowserAgentPageOperations& browserAgentPages() { return *browserAgentPages_; }
    PageExportModel& pageExport() { return *pageExport_; }
    BookmarkImportModel& bookmarkImport() { return *bookmarkImport_; }
    WindowPopoversModel& popovers() { return *popovers_; }
    CopiedURLToastModel& toast() { return *toast_; }
    FindBarModel& findBar() { return *findBar_; }
    HoveredLinkModel& hoveredLink() { return *hoveredLink_; }
    FolderRenameModel& folderRename() { return *folderRename_; }
    TabDragModel& tabDrag() { return *tabDrag_; }
    SpaceSetupModel& spaceSetup() { return *spaceSetup_; }
    CommandPaletteModel& palette() { return *palette_; }
    MiniPlayerModel& miniPlayer() { return *miniPlayer_; }
    TabSwitcherModel& tabSwitcher() { return *tabSwitcher_; }
    InitialTourModel& initialTour() { return *initialTour_; }
    KivoSidebarModel& kivoSidebar() { return *kivoSidebar_; }

private:
    // Takes the monitor factory and the bookmark importer out of the
    // collaborators before the store gets them.
    BrowserWindowModel(bool restoresWebViews,
                       std::function<std::unique_ptr<NetworkPathMonitor>()> makeNetworkPathMonitor,
                       std::optional<BrowserImportService> browserImportService,
                       BrowserStore::Collaborators&& collaborators, UserStore* userStore);

    // Declared first: the owners go before the store they reach.
    std::unique_ptr<BrowserStore> store_;
    // Next: its step is chosen as the window opens, before anything else hears the store.
    std::unique_ptr<OnboardingModel> onboarding_;
    std::unique_ptr<PageStateModel> pageState_;
    std::unique_ptr<BrowserAgentPageOperations> browserAgentPages_;
    std::unique_ptr<PageExportModel> pageExport_;
    std::unique_ptr<BookmarkImportModel> bookmarkImport_;
    std::unique_ptr<WindowPopoversModel> popovers_;
    std::unique_ptr<CopiedURLToastModel> toast_;
    std::unique_ptr<FindBarModel> findBar_;
    std::unique_ptr<HoveredLinkModel> hoveredLink_;
    std::unique_ptr<FolderRenameModel> folderRename_;
    std::unique_ptr<TabDragModel> tabDrag_;
    std::unique_ptr<SpaceSetupModel> spaceSetup_;
    std::unique_ptr<CommandPaletteModel> palette_;
    std::unique_ptr<MiniPlayerModel> miniPlayer_;
    std::unique_ptr<TabSwitcherModel> tabSwitcher_;
    std::unique_ptr<InitialTourModel> initialTour_;
    std::unique_ptr<KivoSidebarModel> kivoSidebar_;
};

} // namespace orvane

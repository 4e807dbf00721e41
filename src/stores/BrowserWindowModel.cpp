/*
 * Builds and owns one window's BrowserStore and the models around it, and wires them together. The
 * models work on the shared store by reference, some also on each other, while the store reaches
 * back through the page state, mini player and hovered link attached to its web coordinator and
 * through the tab switch interceptor. Restoring web views waits until that wiring is done, and the
 * destructor undoes the wiring before the models go.
 */
#include "stores/BrowserWindowModel.h"

#include "stores/BookmarkImportModel.h"
#include "stores/BrowserAgentPageOperations.h"
#include "stores/CommandPaletteModel.h"
#include "stores/CopiedURLToastModel.h"
#include "stores/FindBarModel.h"
#include "stores/FolderRenameModel.h"
#include "stores/HoveredLinkModel.h"
#include "stores/InitialTourModel.h"
#include "stores/KivoSidebarModel.h"
#include "stores/MiniPlayerModel.h"
#include "stores/OnboardingModel.h"
#include "stores/PageExportModel.h"
#include "stores/PageStateModel.h"
#include "stores/SpaceSetupModel.h"
#include "stores/TabDragModel.h"
#include "stores/TabSwitcherModel.h"
#include "stores/WindowPopoversModel.h"

#include <utility>

namespace orvane {

// Takes out the parts the window needs itself, so the store receives restoresWebViews as false and
// does not get the import service. The order in which arguments are evaluated does not matter: the
// target takes Collaborators by rvalue reference, so the last std::move moves nothing until store_
// is built. Taking it by value there would break this.
BrowserWindowModel::BrowserWindowModel(BrowserStore::Collaborators collaborators, UserStore* userStore)
    : BrowserWindowModel(std::exchange(collaborators.restoresWebViews, false),
                         std::move(collaborators.makeNetworkPathMonitor),
                         std::exchange(collaborators.browserImportService, std::nullopt),
                         std::move(collaborators), userStore) {}

// Members are initialized in the order the header declares them, not the order written here.
// Models dereference their siblings, so store_ has to be declared first, onboarding_ before the
// import, Space setup, palette and tour models, pageState_ and miniPlayer_ before tabSwitcher_,
// and browserAgentPages_ before kivoSidebar_.
BrowserWindowModel::BrowserWindowModel(bool restoresWebViews,
                                       PageStateModel::NetworkPathMonitorFactory makeNetworkPathMonitor,
                                       std::optional<BrowserImportService> browserImportService,
                                       BrowserStore::Collaborators&& collaborators, UserStore* userStore)
    : store_(std::make_unique<BrowserStore>(std::move(collaborators))),
      onboarding_(std::make_unique<OnboardingModel>(*store_)),
      pageState_(std::make_unique<PageStateModel>(*store_, std::move(makeNetworkPathMonitor))),
      browserAgentPages_(std::make_unique<BrowserAgentPageOperations>(*store_)),
      pageExport_(std::make_unique<PageExportModel>(*store_)),
      bookmarkImport_(
          std::make_unique<BookmarkImportModel>(*store_, *onboarding_, std::move(browserImportService))),
      popovers_(std::make_unique<WindowPopoversModel>(*store_)),
      toast_(std::make_unique<CopiedURLToastModel>(*store_)),
      findBar_(std::make_unique<FindBarModel>(*store_)),
      hoveredLink_(std::make_unique<HoveredLinkModel>(*store_)),
      folderRename_(std::make_unique<FolderRenameModel>(*store_)),
      tabDrag_(std::make_unique<TabDragModel>(*store_)),
      spaceSetup_(std::make_unique<SpaceSetupModel>(*store_, *onboarding_)),
      palette_(std::make_unique<CommandPaletteModel>(*store_, *spaceSetup_, *onboarding_)),
      miniPlayer_(std::make_unique<MiniPlayerModel>(*store_)),
      tabSwitcher_(std::make_unique<TabSwitcherModel>(*store_, *pageState_, *miniPlayer_)),
      initialTour_(std::make_unique<InitialTourModel>(*onboarding_)),
      kivoSidebar_(std::make_unique<KivoSidebarModel>(*store_, *browserAgentPages_, userStore)) {
    // The coordinator gets plain pointers while the window keeps ownership, which is why the
    // destructor sets them back to null.
    store_->webCoordinator().attachPageState(pageState_.get());
    store_->webCoordinator().attachMiniPlayer(miniPlayer_.get());
    store_->webCoordinator().attachHoveredLink(hoveredLink_.get());
    store_->setTabSwitchInterceptor([this](const Uuid& tabID, AccessTime accessTime) {
        // Whether the tab switcher is presented is asked at each switch, not remembered. A true
        // result keeps switchTab from going on to performSwitchTab.
        return miniPlayer_->interceptTabSwitch(tabID, accessTime, tabSwitcher_->isTabSwitcherPresented());
    });
    // Once the owners hear the pages: a page brought back may at once tell
    // that it waits for the user.
    if (restoresWebViews)
        store_->restoreVisibleWebViews();
}

// The body runs while the members still exist. The interceptor captures this and uses miniPlayer_
// and tabSwitcher_, so left in place it could be called after they are destroyed; the attached
// pointers would dangle in the same way.
BrowserWindowModel::~BrowserWindowModel() {
    store_->setTabSwitchInterceptor(nullptr);
    store_->webCoordinator().attachMiniPlayer(nullptr);
    store_->webCoordinator().attachHoveredLink(nullptr);
    store_->webCoordinator().attachPageState(nullptr);
}

} // namespace orvane

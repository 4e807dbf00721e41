/*
 * Builds one window's objects from the inside out: coordinator and platform, then the bundle of
 * collaborators, then the window model, and last the content view that takes the model over. The
 * store and the view share the same coordinator and platform, so both act on the same web views
 * and window. With a launch address, the restoring of pages is held back while the model is made
 * and started by hand afterwards.
 */
#include "app/WindowContents.h"

#include "platform/StartupTrace.h"
#include "services/persistence/PersistenceService.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserWindowModel.h"
#include "views/window/ContentView.h"
#include "views/window/GtkWindowPlatform.h"
#include "web/WebViewCoordinator.h"

#include <memory>
#include <utility>

namespace orvane {

views::ContentView& makeWindowContents(ApplicationServices& services, bool isPrivate,
                                       std::optional<Url> launchURL, std::string windowID,
                                       std::shared_ptr<Scheduler> scheduler) {
    // The scheduler is copied here because it is moved into the collaborators below; swapping the
    // two would hand the coordinator a null one.
    auto coordinator = std::make_shared<WebViewCoordinator>(isPrivate ? WebViewCoordinator::Privacy::isPrivate
                                                                      : WebViewCoordinator::Privacy::normal,
                                                            services.preferences(), scheduler);
    auto platform = std::make_shared<views::GtkWindowPlatform>();
    BrowserStore::Collaborators collaborators;
    collaborators.isPrivate = isPrivate;
    collaborators.scheduler = std::move(scheduler);
    // A private window keeps its history in memory over the databases' and
    // has its own icon cache, downloads list and no tab pictures on disk.
    collaborators.persistenceService = std::make_shared<PersistenceService>(services.persistence());
    collaborators.preferences = &services.preferences();
    if (!isPrivate) {
        collaborators.faviconService = services.favicons();
        collaborators.downloadsStore = services.downloads();
        collaborators.tabSnapshotStore = services.snapshots();
    }
    collaborators.platform = platform;
    collaborators.webCoordinator = coordinator;
    // False with a launch address, which is why restoreVisibleWebViews() has to be called below
    // once that address is open.
    collaborators.restoresWebViews = !launchURL;
    if (auto readAhead = services.takeReadAheadWorkspace(windowID); readAhead && !isPrivate)
        collaborators.workspaceRepository = std::move(readAhead);
    // Moved only after the lookup above, which still reads the id.
    collaborators.windowID = std::move(windowID);
    auto window = std::make_unique<BrowserWindowModel>(std::move(collaborators), &services.user());
    StartupTrace::mark("window: store made");
    if (launchURL) {
        window->store().openHandedOverURL(*launchURL);
        window->store().restoreVisibleWebViews();
    }
    // A managed widget belongs to the container it is put in, so the caller must give it a parent.
    auto& content = *Gtk::make_managed<views::ContentView>(services, std::move(window),
                                                           std::move(coordinator), std::move(platform));
    StartupTrace::mark("window: content view made");
    return content;
}

} // namespace orvane

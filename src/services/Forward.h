#pragma once

// Declarations of the services' main types, for headers that only hold or
// name a service by reference or pointer and should not pull in its header.

namespace orvane {

class AppDelegate;
class AppUpdateService;
class BrowserImportService;
class CloudAPI;
class FaviconService;
class NavigationService;
class PersistenceService;
class RemoteKivoService;
class SoftwareUpdater;
class TabSnapshotStore;
class WhatsNewService;
class WindowSceneRegistry;
struct PersistenceError;

} // namespace orvane

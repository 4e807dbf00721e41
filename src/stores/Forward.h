#pragma once

// Declarations of the stores, the window model and its owners, for headers
// that only name them by reference or pointer: a view that is handed the
// store includes BrowserStore.h in its source file, not in its header.

namespace orvane {

class ApplicationServices;
class BookmarkImportModel;
class BrowserStore;
class BrowserWindowModel;
class CommandPaletteModel;
class CopiedURLToastModel;
class DownloadsStore;
class FindBarModel;
class FolderRenameModel;
class HistoryStore;
class HoveredLinkModel;
class InitialTourModel;
class MiniPlayerModel;
class NetworkPathMonitor;
class OnboardingModel;
class PageExportModel;
class PageStateModel;
class SessionSaver;
class SpaceComposer;
class SpaceSetupModel;
class SpaceThemePanelModel;
class TabDragModel;
class TabSwitcherModel;
class UserStore;
class WebEngineStore;
class WebViewCoordinating;
class WindowPopoversModel;
struct WindowBackdropModel;

} // namespace orvane

#pragma once

// Declarations of the views that other views and the application hold by
// reference or pointer.

namespace orvane::views {

class CommandPaletteView;
class ContentView;
class DownloadsPopoverView;
class GtkWindowPlatform;
class HistoryView;
class SettingsWindow;
class SidebarView;
class SpaceSwitcherView;
class TabSwitcherOverlay;
class WebViewContainer;
class WindowFocusKeeper;

} // namespace orvane::views

#pragma once

#include "models/Url.h"
#include "platform/Scheduler.h"

#include <memory>
#include <optional>
#include <string>

namespace orvane {

class ApplicationServices;
namespace views {
class ContentView;
}

// One browser window's contents as the application builds them: the
// window's web-view coordinator and platform, its window model over the
// process's services (a normal window on the shared databases, a private one
// on nothing lasting) and the content view that shows them, managed, for a
// window to take as its child. A launch address opens before the restored
// pages load, so the tab it covers never gets a web view; a window id (its
// scene's) brings back the window's own selection. The scheduler is the
// window's clock and timers (its store's and its web views'), the main loop's
// unless a benchmark moves time itself.
views::ContentView& makeWindowContents(ApplicationServices& services, bool isPrivate,
                                       std::optional<Url> launchURL = std::nullopt, std::string windowID = {},
                                       std::shared_ptr<Scheduler> scheduler = Scheduler::mainLoop());

} // namespace orvane

#pragma once

#include "web/WebViewCoordinator.h"

#include <optional>
#include <set>
#include <string>

namespace orvane {

// What the coordinator keeps for one live web view.
struct WebViewCoordinator::Entry {
    GObjectRef<WebKitWebView> view;
    GObjectRef<WebKitUserContentManager> manager;
    std::set<std::string> scriptSources; // what addUserScriptOnce installed
    std::function<void(bool)> pendingFind;
    // The page's current user gesture has opened its one pop-up.
    bool popupGestureSpent = false;
};

// GObject callbacks of the coordinator; each finds the coordinator in its user data.
struct WebViewSignals {
    static void connect(WebViewCoordinator& coordinator, WebKitWebView* view,
                        WebKitUserContentManager* manager);
};

// Page scripts shipped as resources ("scripts/<name>").
std::string pageScriptSource(const std::string& name);
// A script's result when it is a string.
std::optional<std::string> javaScriptText(JSCValue* value);

} // namespace orvane

#pragma once

#include "web/ScriptDialogPanel.h"
#include "web/WebViewCoordinator.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace orvane {

// What the coordinator keeps for one live web view.
struct WebViewCoordinator::Entry {
    GObjectRef<WebKitWebView> view;
    GObjectRef<WebKitUserContentManager> manager;
    std::set<std::string> scriptSources; // what addUserScriptOnce installed
    // Held by every live view of one web process: a pop-up shares its opener's.
    std::shared_ptr<const int> webProcess = std::make_shared<const int>(0);
    std::function<void(bool)> pendingFind;
    // The page's current user gesture has opened its one pop-up.
    bool popupGestureSpent = false;
    // The page's dialog waiting for the user, and the panel over the page that asks.
    GLibPtr<WebKitScriptDialog, webkit_script_dialog_unref> scriptDialog;
    std::unique_ptr<ScriptDialogPanel> scriptPanel;
    // The dialogs of the page's origin so far; once stopped, they are answered unseen.
    std::string scriptDialogOrigin;
    int scriptDialogCount = 0;
    bool scriptDialogsStopped = false;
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

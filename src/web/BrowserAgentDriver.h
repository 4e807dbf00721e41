#pragma once

#include "models/BrowserAgentSnapshot.h"
#include "models/PageActionProposal.h"
#include "models/PageActionResult.h"
#include "models/Uuid.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>
#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace orvane {

// Takes a snapshot of a page's visible controls and performs a validated
// action on the element a snapshot referenced, by running the agent's page
// scripts ("BrowserAgent/<name>.js" among the resources under `bundle`) in the
// main frame, in a script world of their own, never the page's.
class BrowserAgentDriver {
public:
    struct DriverError {
        enum class Kind {
            missingScript,       // detail: the script's name
            invalidStringResult, // the script's value was not text
            actionNotGrounded,   // the proposal lacks its snapshot reference
            scriptFailed,        // the script threw or the page went away; detail: the engine's text
            undecodableResult,   // the script's text was not the expected JSON; detail: why
        };
        Kind kind = Kind::scriptFailed;
        std::string detail;
    };

    using SnapshotCompletion = std::function<void(tl::expected<BrowserAgentSnapshot, DriverError>)>;
    using ActionCompletion = std::function<void(tl::expected<PageActionResult, DriverError>)>;

    // `bundle` is a resource path such as "/app/orvane/Orvane"; `contentWorld`
    // the name of the script world every script runs in.
    BrowserAgentDriver(std::string bundle, std::string contentWorld);

    // A proposal or script that cannot run fails inside the call; otherwise the
    // completion runs once the page has answered.
    void snapshot(WebKitWebView* webView, const Uuid& id, SnapshotCompletion completion) const;
    void performAction(const PageActionProposal& proposal, WebKitWebView* webView,
                       ActionCompletion completion) const;

    // What each script is handed: a dictionary of named text values. Snapshot
    // ids go in lower case.
    static std::string snapshotIDArgument(const Uuid& id);

private:
    using ScriptCompletion = std::function<void(tl::expected<std::string, DriverError>)>;
    tl::expected<std::string, DriverError> source(const std::string& script) const;
    void execute(const std::string& script, const nlohmann::json& arguments, WebKitWebView* webView,
                 ScriptCompletion completion) const;

    std::string bundle_;
    std::string contentWorld_;
};

} // namespace orvane

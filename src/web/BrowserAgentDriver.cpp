/*
 * Runs bundled scripts in a web view and turns their text answers into typed results. A snapshot
 * or an action first becomes a JSON object of named strings; execute then loads the script and
 * sends both through PageChannel. The reply is unwrapped twice, first as a JSON string and then as
 * the JSON inside it. Failures at each stage reach the caller's completion as a DriverError, and
 * the driver itself changes no state between calls.
 */
#include "web/BrowserAgentDriver.h"

#include "platform/BundledResources.h"
#include "web/PageChannel.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace orvane {

namespace {

using DriverError = BrowserAgentDriver::DriverError;

// Starts from an explicit object because a default json value is null: with no arguments the
// script gets {} and not null.
nlohmann::json argumentsObject(const std::vector<std::pair<const char*, std::string>>& arguments) {
    auto object = nlohmann::json::object();
    for (const auto& [name, value] : arguments)
        object[name] = value;
    return object;
}

tl::expected<nlohmann::json, DriverError> parsed(const std::string& text) {
    // The false turns off exceptions, so malformed text comes back as a discarded value to test
    // for.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        return tl::unexpected(DriverError{DriverError::Kind::undecodableResult, "not JSON"});
    return json;
}

tl::expected<std::vector<BrowserAgentControl>, DriverError> decodedControls(const std::string& text) {
    auto json = parsed(text);
    if (!json)
        return tl::unexpected(json.error());
    if (!json->is_array())
        return tl::unexpected(DriverError{DriverError::Kind::undecodableResult, "not a list of controls"});
    std::vector<BrowserAgentControl> controls;
    for (const auto& item : *json) {
        auto control = BrowserAgentControl::fromJson(item);
        // One bad item rejects the whole list, so a caller never gets a partial snapshot. An empty
        // array is valid and gives no controls.
        if (!control)
            return tl::unexpected(
                DriverError{DriverError::Kind::undecodableResult, control.error().description()});
        controls.push_back(std::move(*control));
    }
    return controls;
}

tl::expected<PageActionResult, DriverError> decodedActionResult(const std::string& text) {
    auto json = parsed(text);
    if (!json)
        return tl::unexpected(json.error());
    // The order of the tests matters: operator[] throws on a value such as an array, and on an
    // object it would insert a missing key as null.
    if (!json->is_object() || !json->contains("ok") || !(*json)["ok"].is_boolean() ||
        !json->contains("message") || !(*json)["message"].is_string())
        return tl::unexpected(DriverError{DriverError::Kind::undecodableResult, "not an action result"});
    auto message = (*json)["message"].get<std::string>();
    // An "ok" of false is still a decoded answer: it arrives as a failed PageActionResult, not as
    // a DriverError.
    return (*json)["ok"].get<bool>() ? PageActionResult::executed(std::move(message))
                                     : PageActionResult::failed(std::move(message));
}

// The flag must be the one that chose the arguments in performAction, since the two scripts are
// handed different names.
const char* scriptName(bool scroll) {
    return scroll ? "scroll" : "performReferencedAction";
}

} // namespace

BrowserAgentDriver::BrowserAgentDriver(std::string bundle, std::string contentWorld)
    : bundle_(std::move(bundle)), contentWorld_(std::move(contentWorld)) {}

std::string BrowserAgentDriver::snapshotIDArgument(const Uuid& id) {
    std::string text = id.string();
    // g_ascii_tolower ignores the locale and changes A to Z alone, so "3F-A0" becomes "3f-a0" on
    // every system.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    return text;
}

// Read afresh on every call. The snapshot reads the page as the page-reading
// scripts do: it runs after their helpers.
tl::expected<std::string, DriverError> BrowserAgentDriver::source(const std::string& script) const {
    // With the bundle "/app/orvane/Orvane" and the script "snapshot" this gives
    // "/app/orvane/Orvane/BrowserAgent/snapshot.js".
    const std::string path = bundle_ + "/BrowserAgent/" + script + ".js";
    auto source = bundledResourceText(path);
    if (!source)
        return tl::unexpected(DriverError{DriverError::Kind::missingScript, script});
    if (script != "snapshot")
        return *source;
    auto helpers = bundledResourceText(bundle_ + "/BrowserAgent/PageReadingHelpers.js");
    if (!helpers)
        return tl::unexpected(DriverError{DriverError::Kind::missingScript, "PageReadingHelpers"});
    // The newline keeps a line comment at the end of the helpers from swallowing the script's
    // first line.
    return *helpers + "\n" + *source;
}

// Hands the completion the script's own string, still undecoded. A script that can't be loaded is
// reported before this returns, so callers must be ready for the completion to run inside the
// call.
void BrowserAgentDriver::execute(const std::string& script, const nlohmann::json& arguments,
                                 WebKitWebView* webView, ScriptCompletion completion) const {
    auto body = source(script);
    if (!body) {
        completion(tl::unexpected(body.error()));
        return;
    }
    // Main frame only: the channel's call runs in the main frame.
    PageChannel::call(
        webView, contentWorld_.c_str(), *body, arguments,
        [completion = std::move(completion)](PageChannel::Result result) {
            if (!result) {
                completion(tl::unexpected(DriverError{DriverError::Kind::scriptFailed, result.error()}));
                return;
            }
            // The channel's result is itself JSON text. A script returning the string [] arrives
            // as "[]" with its quotes, and this parse strips them. Text that doesn't parse is
            // discarded, which is not a string either, so it also ends as invalidStringResult.
            auto value = nlohmann::json::parse(*result, nullptr, false);
            if (!value.is_string()) {
                completion(tl::unexpected(DriverError{DriverError::Kind::invalidStringResult, {}}));
                return;
            }
            completion(value.get<std::string>());
        });
}

void BrowserAgentDriver::snapshot(WebKitWebView* webView, const Uuid& id,
                                  SnapshotCompletion completion) const {
    // The callback copies the id because the parameter is a reference that may be gone when the
    // page answers. The finished snapshot carries that same id, which a later proposal must bring
    // back to act on its controls.
    execute("snapshot", argumentsObject({{"snapshotID", snapshotIDArgument(id)}}), webView,
            [id, completion](tl::expected<std::string, DriverError> text) {
                if (!text) {
                    completion(tl::unexpected(text.error()));
                    return;
                }
                auto controls = decodedControls(*text);
                if (!controls) {
                    completion(tl::unexpected(controls.error()));
                    return;
                }
                completion(BrowserAgentSnapshot{id, std::move(*controls)});
            });
}

void BrowserAgentDriver::performAction(const PageActionProposal& proposal, WebKitWebView* webView,
                                       ActionCompletion completion) const {
    const bool scroll = proposal.kind == PageActionKind::scroll;
    std::vector<std::pair<const char*, std::string>> arguments;
    if (scroll) {
        // A scroll acts on no single control, so the snapshot id is all it needs; the proposal's
        // target serves as the direction.
        if (!proposal.browserAgentSnapshotID) {
            completion(tl::unexpected(DriverError{DriverError::Kind::actionNotGrounded, {}}));
            return;
        }
        arguments = {{"snapshotID", snapshotIDArgument(*proposal.browserAgentSnapshotID)},
                     {"direction", proposal.target}};
    } else {
        // All three are dereferenced below, so a proposal lacking one stops here and no script
        // runs.
        if (!proposal.browserAgentReference || !proposal.browserAgentSnapshotID ||
            !proposal.browserAgentControlKind) {
            completion(tl::unexpected(DriverError{DriverError::Kind::actionNotGrounded, {}}));
            return;
        }
        // The label and kind the proposal expects travel with the reference, so the script has
        // them to compare with the element it finds. A missing value is sent as an empty string,
        // so the script can't tell it from one that was given empty.
        arguments = {{"snapshotID", snapshotIDArgument(*proposal.browserAgentSnapshotID)},
                     {"ref", *proposal.browserAgentReference},
                     {"expectedLabel", proposal.target},
                     {"expectedKind", BrowserAgentControl::kindRawValue(*proposal.browserAgentControlKind)},
                     {"kind", PageActionKinds::rawValue(proposal.kind)},
                     {"value", proposal.value.value_or("")}};
    }
    execute(scriptName(scroll), argumentsObject(arguments), webView,
            [completion](tl::expected<std::string, DriverError> text) {
                if (!text) {
                    completion(tl::unexpected(text.error()));
                    return;
                }
                completion(decodedActionResult(*text));
            });
}

} // namespace orvane

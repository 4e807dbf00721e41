#include "web/BrowserAgentDriver.h"

#include "platform/BundledResources.h"
#include "platform/GLibError.h"
#include "platform/GObjectRef.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>
#include <vector>

namespace orvane {

namespace {

using DriverError = BrowserAgentDriver::DriverError;

GVariant* argumentsVariant(const std::vector<std::pair<const char*, std::string>>& arguments) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& [name, value] : arguments)
        g_variant_builder_add(&builder, "{sv}", name, g_variant_new_string(value.c_str()));
    return g_variant_builder_end(&builder);
}

tl::expected<nlohmann::json, DriverError> parsed(const std::string& text) {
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
    if (!json->is_object() || !json->contains("ok") || !(*json)["ok"].is_boolean() ||
        !json->contains("message") || !(*json)["message"].is_string())
        return tl::unexpected(DriverError{DriverError::Kind::undecodableResult, "not an action result"});
    auto message = (*json)["message"].get<std::string>();
    return (*json)["ok"].get<bool>() ? PageActionResult::executed(std::move(message))
                                     : PageActionResult::failed(std::move(message));
}

const char* scriptName(bool scroll) {
    return scroll ? "scroll" : "performReferencedAction";
}

} // namespace

BrowserAgentDriver::BrowserAgentDriver(std::string bundle, std::string contentWorld)
    : bundle_(std::move(bundle)), contentWorld_(std::move(contentWorld)) {}

std::string BrowserAgentDriver::snapshotIDArgument(const Uuid& id) {
    std::string text = id.string();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Read afresh on every call. The snapshot reads the page as the page-reading
// scripts do: it runs after their helpers.
tl::expected<std::string, DriverError> BrowserAgentDriver::source(const std::string& script) const {
    const std::string path = bundle_ + "/BrowserAgent/" + script + ".js";
    auto source = bundledResourceText(path);
    if (!source)
        return tl::unexpected(DriverError{DriverError::Kind::missingScript, script});
    if (script != "snapshot")
        return *source;
    auto helpers = bundledResourceText(bundle_ + "/BrowserAgent/PageReadingHelpers.js");
    if (!helpers)
        return tl::unexpected(DriverError{DriverError::Kind::missingScript, "PageReadingHelpers"});
    return *helpers + "\n" + *source;
}

void BrowserAgentDriver::execute(const std::string& script, GVariant* arguments, WebKitWebView* webView,
                                 ScriptCompletion completion) const {
    // Takes the floating arguments in every case.
    g_variant_ref_sink(arguments);
    auto body = source(script);
    if (!body) {
        g_variant_unref(arguments);
        completion(tl::unexpected(body.error()));
        return;
    }
    auto* call = new ScriptCompletion(std::move(completion));
    // Main frame only: the view's call runs in its main frame.
    webkit_web_view_call_async_javascript_function(
        webView, body->c_str(), static_cast<gssize>(body->size()), arguments, contentWorld_.c_str(), nullptr,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptCompletion> completion(static_cast<ScriptCompletion*>(data));
            GLibError error;
            auto value = adoptGObject(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, error.out()));
            if (!value) {
                (*completion)(tl::unexpected(DriverError{DriverError::Kind::scriptFailed, error.message()}));
                return;
            }
            std::optional<std::string> text;
            if (jsc_value_is_string(value.get())) {
                char* raw = jsc_value_to_string(value.get());
                text = raw;
                g_free(raw);
            }
            if (!text) {
                (*completion)(tl::unexpected(DriverError{DriverError::Kind::invalidStringResult, {}}));
                return;
            }
            (*completion)(std::move(*text));
        },
        call);
    g_variant_unref(arguments);
}

void BrowserAgentDriver::snapshot(WebKitWebView* webView, const Uuid& id,
                                  SnapshotCompletion completion) const {
    execute("snapshot", argumentsVariant({{"snapshotID", snapshotIDArgument(id)}}), webView,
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
        if (!proposal.browserAgentSnapshotID) {
            completion(tl::unexpected(DriverError{DriverError::Kind::actionNotGrounded, {}}));
            return;
        }
        arguments = {{"snapshotID", snapshotIDArgument(*proposal.browserAgentSnapshotID)},
                     {"direction", proposal.target}};
    } else {
        if (!proposal.browserAgentReference || !proposal.browserAgentSnapshotID ||
            !proposal.browserAgentControlKind) {
            completion(tl::unexpected(DriverError{DriverError::Kind::actionNotGrounded, {}}));
            return;
        }
        arguments = {{"snapshotID", snapshotIDArgument(*proposal.browserAgentSnapshotID)},
                     {"ref", *proposal.browserAgentReference},
                     {"expectedLabel", proposal.target},
                     {"expectedKind", BrowserAgentControl::kindRawValue(*proposal.browserAgentControlKind)},
                     {"kind", PageActionKinds::rawValue(proposal.kind)},
                     {"value", proposal.value.value_or("")}};
    }
    execute(scriptName(scroll), argumentsVariant(arguments), webView,
            [completion](tl::expected<std::string, DriverError> text) {
                if (!text) {
                    completion(tl::unexpected(text.error()));
                    return;
                }
                completion(decodedActionResult(*text));
            });
}

} // namespace orvane

/*
 * Keeps a map of running sign-in sessions by request UUID, each entry owning the controller of one
 * window. beginHosting() adds an entry and shows the window; when the session ends, the controller
 * calls back into finished(), which takes the entry out and lets the controller go on a later turn
 * of the loop. Test requests take the same path and send their answers back through the service's
 * event signal.
 */
#include "views/account/WebAuthenticationSessionHostService.h"

#include "platform/Log.h"

#include <glib.h>
#include <glibmm/main.h>

#include <utility>

namespace orvane::views {

namespace {

constexpr const char* logCategory = "WebAuthenticationHost";

} // namespace

WebAuthenticationSessionHostService::WebAuthenticationSessionHostService() = default;

WebAuthenticationSessionHostService::~WebAuthenticationSessionHostService() {
    // Ended before the members go, so a finish callback can no longer reach the maps. Controllers
    // destroyed with the map do not report: their destructor leaves the callback uncalled.
    lifetime_.end();
}

void WebAuthenticationSessionHostService::activate() {
    // No session broker to register with on this desktop.
    configureUITestingRequestTriggers();
}

void WebAuthenticationSessionHostService::configureUITestingRequestTriggers() {
    // Tests hand their requests in through registerUITestingRequest().
}

void WebAuthenticationSessionHostService::beginHosting(
    std::shared_ptr<WebAuthenticationHostableRequest> request) {
    // Copied now, because the request is moved into the controller below.
    const Uuid uuid = request->hostedRequestUUID();
    // A refused duplicate gets neither a completion nor a cancellation; the session already
    // running goes on.
    if (activeSessions_.count(uuid)) {
        Log::error(logCategory, "Ignoring a duplicate web-authentication request.");
        return;
    }
    auto controller = std::make_unique<WebAuthenticationSessionWindowController>(
        std::move(request), [this, alive = lifetime_.observer()](const Uuid& finished) {
            if (alive.isAlive())
                this->finished(finished);
        });
    auto* shown = controller.get();
    // Entered before present(), so finished() finds the entry however soon the session ends.
    activeSessions_.emplace(uuid, std::move(controller));
    shown->present();
}

void WebAuthenticationSessionHostService::finished(const Uuid& requestUUID) {
    auto found = activeSessions_.find(requestUUID);
    if (found == activeSessions_.end())
        return;
    // The controller is still on the stack: it goes on the next turn.
    std::shared_ptr<WebAuthenticationSessionWindowController> done(std::move(found->second));
    // The UUID is free again from here on, while the controller lives on in done. requestUUID may
    // refer to the request that controller holds, and is still read below.
    activeSessions_.erase(found);
    Glib::signal_idle().connect_once([done] {});
    for (auto it = uiTestingRequestIDs_.begin(); it != uiTestingRequestIDs_.end();)
        it = it->second == requestUUID ? uiTestingRequestIDs_.erase(it) : std::next(it);
}

void WebAuthenticationSessionHostService::cancelWithoutResolving(const Uuid& requestUUID) {
    // The controller reports back through finished(), which removes the entry. An unknown UUID
    // does nothing.
    if (auto* shown = controller(requestUUID))
        shown->dismissWithoutResolving();
}

WebAuthenticationSessionWindowController*
WebAuthenticationSessionHostService::controller(const Uuid& requestUUID) const {
    auto found = activeSessions_.find(requestUUID);
    return found == activeSessions_.end() ? nullptr : found->second.get();
}

void WebAuthenticationSessionHostService::registerUITestingRequest(
    const std::string& testID, std::shared_ptr<WebAuthenticationHostableRequest> request) {
    const Uuid uuid = request->hostedRequestUUID();
    beginHosting(std::move(request));
    // A session that ended inside beginHosting() leaves no identifier behind. A duplicate request
    // files its identifier under the session already running, so several identifiers can share one
    // UUID.
    if (controller(uuid))
        uiTestingRequestIDs_[testID] = uuid;
}

void WebAuthenticationSessionHostService::postUITestingEvent(const std::string& event) {
    uiTestingEvent_.emit(event);
}

UITestingWebAuthenticationRequest::UITestingWebAuthenticationRequest(
    WebAuthenticationSessionHostService& service, Url url, bool usesEphemeralSession, std::string testID,
    std::string callbackScheme)
    : service_(service), uuid_(Uuid::random()), url_(std::move(url)),
      usesEphemeralSession_(usesEphemeralSession), testID_(std::move(testID)),
      callbackScheme_(std::move(callbackScheme)) {}

bool UITestingWebAuthenticationRequest::matchesCallback(const Url& url) const {
    return g_ascii_strcasecmp(url.scheme().c_str(), callbackScheme_.c_str()) == 0;
}

void UITestingWebAuthenticationRequest::completeHostedAuthentication(const Url& callbackURL) {
    service_.postUITestingEvent(testID_ + ":resolved-completed:" + callbackURL.absoluteString());
}

void UITestingWebAuthenticationRequest::cancelHostedAuthentication(const CloudError& error) {
    const auto* transport = error.transportError();
    // An error without transport details gives an empty domain and code 0: test "t1" then reports
    // "t1:resolved-canceled::0".
    service_.postUITestingEvent(
        testID_ + ":resolved-canceled:" + (transport ? g_quark_to_string(transport->domain) : "") + ":" +
        std::to_string(transport ? transport->code : 0));
}

} // namespace orvane::views

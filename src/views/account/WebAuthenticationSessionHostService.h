#pragma once

#include "views/account/WebAuthenticationSessionWindowController.h"

#include <sigc++/sigc++.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::views {

// Hosts other programs' web-authentication sessions, each in a window of its
// own. The desktop has no broker that hands such sessions to the default
// browser, so activate() registers nowhere and only requests made in the
// program (the test requests below) are hosted. One per process. Main loop only.
class WebAuthenticationSessionHostService {
public:
    WebAuthenticationSessionHostService();
    ~WebAuthenticationSessionHostService();
    WebAuthenticationSessionHostService(const WebAuthenticationSessionHostService&) = delete;
    WebAuthenticationSessionHostService& operator=(const WebAuthenticationSessionHostService&) = delete;

    void activate();
    // Shows the request's page; a request already hosted is refused.
    void beginHosting(std::shared_ptr<WebAuthenticationHostableRequest> request);
    // The requester withdrew: the window closes without an answer.
    void cancelWithoutResolving(const Uuid& requestUUID);

    WebAuthenticationSessionWindowController* controller(const Uuid& requestUUID) const;
    std::size_t activeSessionCount() const { return activeSessions_.size(); }

    // Test requests: registered under their test identifier while hosted,
    // and their answers told as event texts.
    void registerUITestingRequest(const std::string& testID,
                                  std::shared_ptr<WebAuthenticationHostableRequest> request);
    void postUITestingEvent(const std::string& event);
    sigc::signal<void(const std::string&)>& signalUITestingEvent() { return uiTestingEvent_; }
    const std::map<std::string, Uuid>& uiTestingRequestIDs() const { return uiTestingRequestIDs_; }

private:
    void configureUITestingRequestTriggers();
    void finished(const Uuid& requestUUID);

    std::map<Uuid, std::unique_ptr<WebAuthenticationSessionWindowController>> activeSessions_;
    std::map<std::string, Uuid> uiTestingRequestIDs_;
    sigc::signal<void(const std::string&)> uiTestingEvent_;
    LifetimeToken lifetime_;
};

// A request made by a test: it matches any address of its callback scheme
// (ignoring case) and tells its answer to the service as an event text,
// "<testID>:resolved-completed:<callback>" or
// "<testID>:resolved-canceled:<domain>:<code>".
class UITestingWebAuthenticationRequest : public WebAuthenticationHostableRequest {
public:
    UITestingWebAuthenticationRequest(WebAuthenticationSessionHostService& service, Url url,
                                      bool usesEphemeralSession, std::string testID,
                                      std::string callbackScheme);

    const Uuid& hostedRequestUUID() const override { return uuid_; }
    const Url& hostedRequestURL() const override { return url_; }
    bool usesEphemeralSession() const override { return usesEphemeralSession_; }
    bool matchesCallback(const Url& url) const override;
    void completeHostedAuthentication(const Url& callbackURL) override;
    void cancelHostedAuthentication(const CloudError& error) override;

private:
    WebAuthenticationSessionHostService& service_;
    Uuid uuid_;
    Url url_;
    bool usesEphemeralSession_;
    std::string testID_;
    std::string callbackScheme_;
};

} // namespace orvane::views

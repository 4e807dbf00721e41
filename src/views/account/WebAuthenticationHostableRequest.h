#pragma once

#include "models/Url.h"
#include "models/Uuid.h"
#include "services/cloud/CloudError.h"

namespace orvane::views {

// A sign-in page to host in a window of the program's own until it reaches
// the requester's callback address.
class WebAuthenticationHostableRequest {
public:
    virtual ~WebAuthenticationHostableRequest() = default;

    virtual const Uuid& hostedRequestUUID() const = 0;
    virtual const Url& hostedRequestURL() const = 0;
    // The requester asked for a private session.
    virtual bool usesEphemeralSession() const = 0;
    virtual bool matchesCallback(const Url& url) const = 0;
    // Hands the callback to the requester.
    virtual void completeHostedAuthentication(const Url& callbackURL) = 0;
    // Ends the request with an error.
    virtual void cancelHostedAuthentication(const CloudError& error) = 0;
};

} // namespace orvane::views

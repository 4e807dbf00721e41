#pragma once

#include "models/SiteSecuritySummary.h"
#include "models/Url.h"
#include "platform/Date.h"

#include <optional>
#include <string>

namespace orvane {

// How a page reached the browser, from its address and what the engine knows
// of its connection.
class SiteSecurityRules {
public:
    // The server certificate of a TLS connection as the engine reports it.
    struct Certificate {
        bool hasErrors = true; // any verification failure (unknown issuer, wrong host, expired…)
        std::optional<std::string> subject;
        std::optional<Date> expiry;
    };

    // "Secure" needs https and a certificate that verified without errors;
    // https with a refused or missing certificate is insecure. The engine
    // cannot tell mixed content, so that case is never produced.
    static SiteSecuritySummary summary(const Url& url, const std::optional<Certificate>& certificate);
    // The common name of an X.509 distinguished name ("CN=a,O=b" gives "a").
    static std::optional<std::string> commonName(const std::string& distinguishedName);
};

} // namespace orvane

#pragma once

#include "CloudStorage.h"
#include "HttpReply.h"

#include <map>
#include <optional>
#include <string>

namespace orvane::cloud {

// The service's own account page, standing in for the identity provider: an
// account name and a password (Argon2id), a bounded number of tries, and at
// the end the program's callback address with a single-use code, or with an
// error, and the attempt's state value.
class SignInPage {
public:
    static constexpr int intentLifetimeSeconds = 10 * 60;
    static constexpr int codeLifetimeSeconds = 5 * 60;
    static constexpr int triesPerIntent = 5;
    static constexpr int triesPerAccount = 5;
    static constexpr int lockSeconds = 15 * 60;

    // POST link-intent / sign-in-intent: {"url": the page for a new attempt}.
    // origin is the service's own "https://host[:port]" as the client called it.
    static HttpReply makeIntent(CloudStorage& storage, const std::string& origin, const std::string& host,
                                const std::optional<std::string>& linkingTokenHash, UnixTime now);
    // GET the page.
    static HttpReply show(CloudStorage& storage, const std::map<std::string, std::string>& query,
                          const std::string& host, UnixTime now);
    // POST the page's form (application/x-www-form-urlencoded).
    static HttpReply submit(CloudStorage& storage, const std::map<std::string, std::string>& form,
                            const std::string& host, const std::string& origin, const std::string& ownOrigin,
                            UnixTime now);
    // The page a browser shows for a call the service refused before the page
    // could answer (too many sign-ins, too large a form).
    static HttpReply refusal(int status, const std::string& text);
    // POST exchange {"code"}: a new token in "set-auth-token".
    static HttpReply exchange(CloudStorage& storage, const std::string& body, UnixTime now);

    static constexpr const char* path = "auth/native-apple/authorize";
    static constexpr const char* callbackAddress = "orvane://auth/apple";
};

// Account names compare without regard to case and surrounding spaces.
std::string normalizedAccountName(const std::string& name);

} // namespace orvane::cloud

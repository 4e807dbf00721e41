#pragma once

#include "models/AIModel.h"
#include "models/AccountStatus.h"
#include "models/CloudSession.h"
#include "models/Url.h"
#include "services/cloud/CloudError.h"

#include <tl/expected.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

template <class T> using CloudResult = tl::expected<T, CloudError>;
template <class T> using CloudCompletion = std::function<void(CloudResult<T>)>;

// The program's client of the hosted service. It keeps no state: each call
// is one request through one frame (JSON headers, the Origin, the session
// token, the time limit, which statuses succeed, how a refusal reads) and
// nothing is retried or remembered. Call on the main loop; the completion
// runs there once the answer is in. Nothing it logs holds a token, a code or
// an address.
class CloudAPI {
public:
    // Posted by the chat and agent clients when the service refuses the session.
    static constexpr const char* cloudSessionUnauthorized = "OrvaneCloudSessionUnauthorized";

    // The endpoints of the chat stream and of the agent's steps; the
    // sentence that says why when the configured address is not one the
    // program connects to.
    static tl::expected<Url, std::string> aiChatURL();
    static tl::expected<Url, std::string> aiAgentRunURL();

    // The session a token names; sessionExpired when the service knows none.
    static void session(const std::string& accessToken, CloudCompletion<CloudSession> done);
    // A new anonymous session's token.
    static void signInAnonymously(CloudCompletion<std::string> done);
    // The address on the service's own origin (scheme, host and port) that
    // starts a sign-in: one that links the account to the given session, or
    // a plain sign-in.
    static void appleSignInURL(const std::optional<std::string>& accessToken, CloudCompletion<Url> done);
    // The token of the session that a sign-in's single-use code stands for.
    static void exchangeAppleSignInCode(const std::string& code, CloudCompletion<std::string> done);
    static void accountStatus(const std::string& accessToken, CloudCompletion<AccountStatus> done);
    // Ends the session; the answer's "success" is not looked at.
    static void signOut(const std::string& accessToken, CloudCompletion<void> done);
    // The models the account may use, in the service's order.
    static void hostedAIModels(const std::string& accessToken, CloudCompletion<std::vector<AIModel>> done);

    // The "Origin" header for an address: scheme://host, and :port when the
    // address names one.
    static std::string origin(const Url& url);
    // The base URL with a relative path appended: "ai/chat" gives .../api/ai/chat.
    static tl::expected<Url, std::string> endpoint(const std::string& path);
};

} // namespace orvane

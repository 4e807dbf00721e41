#pragma once

#include "models/UrlEncoding.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"

#include <glib.h>

#include <map>
#include <optional>
#include <string>

namespace orvane::testing {

// The service's sign-in page walked with a plain HTTP client, as a user's
// browser would: the form at the page's address, filled in and submitted.
namespace CloudSignInPage {

// The query items of an address that have a value (the last of a repeated name).
inline std::map<std::string, std::string> queryOf(const std::string& address) {
    std::map<std::string, std::string> values;
    auto mark = address.find('?');
    if (mark == std::string::npos)
        return values;
    for (auto& [name, value] : UrlEncoding::queryItems(std::string_view(address).substr(mark + 1)))
        if (value)
            values[name] = *value;
    return values;
}

inline std::string formBody(const std::map<std::string, std::string>& fields) {
    std::string body;
    for (auto& [name, value] : fields) {
        char* escaped = g_uri_escape_string(value.c_str(), nullptr, FALSE);
        body += (body.empty() ? "" : "&") + name + "=" + escaped;
        g_free(escaped);
    }
    return body;
}

// Submits the page's form with an action ("sign-in", "create", "cancel").
inline CloudHttpClient::Response submit(CloudHttpClient& client, const std::string& page,
                                        const std::string& action, const std::string& name,
                                        const std::string& password, const std::string& origin = "") {
    std::map<std::string, std::string> headers;
    if (!origin.empty())
        headers["Origin"] = origin;
    return client.send(
        "POST", page.substr(0, page.find('?')), std::nullopt,
        formBody(
            {{"state", queryOf(page)["state"]}, {"action", action}, {"name", name}, {"password", password}}),
        headers, "application/x-www-form-urlencoded");
}

// Where the page's answer sends the browser: the program's callback address,
// or "" when the page was shown again.
inline std::string callbackAddress(const CloudHttpClient::Response& answer) {
    return answer.status == 303 ? answer.header("location") : std::string();
}

// The page address of a new attempt, linking the token's session when given.
inline std::string intent(CloudHttpClient& client, const CloudServiceProcess& service,
                          const std::optional<std::string>& token) {
    auto answer = client.post(
        service.url(token ? "auth/native-apple/link-intent" : "auth/native-apple/sign-in-intent"), token);
    return answer.status == 200 ? answer.json()["url"].get<std::string>() : std::string();
}

// The token a code stands for; "" when the service refuses the code.
inline std::string exchange(CloudHttpClient& client, const CloudServiceProcess& service,
                            const std::string& code) {
    auto answer = client.post(service.url("auth/native-apple/exchange"), std::nullopt,
                              nlohmann::json{{"code", code}}.dump());
    return answer.status == 200 ? answer.header("set-auth-token") : std::string();
}

// A new session of an account, made first when `create` is set.
inline std::string accountToken(CloudHttpClient& client, const CloudServiceProcess& service,
                                const std::string& name, const std::string& password, bool create) {
    std::string page = intent(client, service, std::nullopt);
    auto callback = callbackAddress(submit(client, page, create ? "create" : "sign-in", name, password));
    return exchange(client, service, queryOf(callback)["code"]);
}

} // namespace CloudSignInPage

} // namespace orvane::testing

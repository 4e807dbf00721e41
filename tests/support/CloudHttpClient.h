/*
 * Lets service tests make HTTP calls without a main loop: a call goes out on a libsoup session,
 * blocks, and comes back as a plain value with status, body and headers. The shorthand calls for
 * GET and POST go through one general send, so they share its error handling. A failed transfer
 * throws, while an HTTP error status is an ordinary answer for the test to check. Event-stream
 * bodies arrive whole as well and are split into their payloads afterwards.
 */
#pragma once

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::testing {

// The "data: " payloads of an event-stream body, in order.
inline std::vector<std::string> eventPayloads(const std::string& body) {
    // For "data: a\n\ndata: b\n" this gives "a" and "b"; the 6 skipped is the length of "data: ".
    // When the last line has no newline, end is npos: substr then takes the rest of the body, and
    // the next find, starting from npos, ends the loop.
    std::vector<std::string> found;
    std::size_t at = 0;
    while ((at = body.find("data: ", at)) != std::string::npos) {
        auto end = body.find('\n', at);
        found.push_back(body.substr(at + 6, end - at - 6));
        at = end;
    }
    return found;
}

// A blocking HTTP client for the service tests: one call, its whole answer.
class CloudHttpClient {
public:
    struct Response {
        int status = 0;
        std::string body;
        std::map<std::string, std::string> headers; // names in lower case

        // Parses anew at each call and throws when the body is not valid JSON.
        nlohmann::json json() const { return nlohmann::json::parse(body); }
        // The name must be given in lower case, as send stores it. A missing header and an empty
        // one both give "".
        std::string header(const std::string& name) const {
            auto found = headers.find(name);
            return found == headers.end() ? std::string() : found->second;
        }
    };

    // Trusts the given certificate (and nothing else) for https.
    explicit CloudHttpClient(const std::filesystem::path& trustedCertificate = {}) {
        // The timeout is in seconds, so a silent service makes a call fail instead of hanging the
        // test.
        session_ = soup_session_new_with_options("timeout", 20, nullptr);
        if (!trustedCertificate.empty()) {
            GError* error = nullptr;
            GTlsDatabase* database = g_tls_file_database_new(trustedCertificate.c_str(), &error);
            if (!database)
                throw std::runtime_error(error->message);
            // The session takes its own reference, so the local one is dropped right after.
            soup_session_set_tls_database(session_, database);
            g_object_unref(database);
        }
    }
    ~CloudHttpClient() { g_object_unref(session_); }
    CloudHttpClient(const CloudHttpClient&) = delete;
    CloudHttpClient& operator=(const CloudHttpClient&) = delete;

    Response send(const std::string& method, const std::string& url,
                  const std::optional<std::string>& token = {}, const std::optional<std::string>& body = {},
                  const std::map<std::string, std::string>& headers = {},
                  const std::string& contentType = "application/json") {
        SoupMessage* message = soup_message_new(method.c_str(), url.c_str());
        if (!message)
            throw std::runtime_error("bad address " + url);
        auto* requestHeaders = soup_message_get_request_headers(message);
        if (token)
            soup_message_headers_replace(requestHeaders, "Authorization", ("Bearer " + *token).c_str());
        // Set after the token and with replace, so an "Authorization" entry here overrides the
        // bearer token.
        for (auto& [name, value] : headers)
            soup_message_headers_replace(requestHeaders, name.c_str(), value.c_str());
        if (body) {
            GBytes* bytes = g_bytes_new(body->data(), body->size());
            soup_message_set_request_body_from_bytes(message, contentType.c_str(), bytes);
            g_bytes_unref(bytes);
        }
        // The page's answer to a form is a redirect the test reads itself.
        soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
        GError* error = nullptr;
        GBytes* answer = soup_session_send_and_read(session_, message, nullptr, &error);
        if (!answer) {
            std::string text = error->message;
            g_error_free(error);
            g_object_unref(message);
            throw std::runtime_error("request failed: " + text);
        }
        Response response;
        response.status = static_cast<int>(soup_message_get_status(message));
        gsize size = 0;
        // The data pointer can be null for an empty body, and a std::string must not be assigned
        // from null.
        auto* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
        response.body.assign(data ? data : "", size);
        g_bytes_unref(answer);
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
        const char *name = nullptr, *value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            // Header names compare without regard to case, so they are lowered for the map; a
            // repeated name keeps its last value.
            std::string lower = name;
            for (auto& c : lower)
                c = g_ascii_tolower(c);
            response.headers[lower] = value;
        }
        // Released only now because name and value point into the message's own headers.
        g_object_unref(message);
        return response;
    }

    Response get(const std::string& url, const std::optional<std::string>& token = {}) {
        return send("GET", url, token);
    }
    Response post(const std::string& url, const std::optional<std::string>& token = {},
                  const std::string& body = "{}") {
        return send("POST", url, token, body);
    }

private:
    SoupSession* session_ = nullptr;
};

} // namespace orvane::testing

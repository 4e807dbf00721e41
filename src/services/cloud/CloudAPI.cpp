/*
 * Turns each account or model call into one HTTP request to the hosted service and hands the
 * outcome to the caller's completion. A call builds its address from the configured base URL and
 * goes through dataRequest, which refuses a bad address, encodes the body, sets the headers and
 * sends; requestFinished then sorts the outcome by status. On top of that, decodingRequest parses
 * the body as JSON and runs the call's own decode function, while tokenRequest reads one response
 * header. An address that failed to parse is passed along as an error until dataRequest reports
 * it.
 */
#include "services/cloud/CloudAPI.h"

#include "models/AIModelCatalog.h"
#include "models/JsonDecoder.h"
#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "services/cloud/CloudEndpoints.h"
#include "services/cloud/CloudErrorResponse.h"
#include "services/cloud/CloudHttpSession.h"
#include "services/cloud/CloudServiceAddress.h"

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <utility>

namespace orvane {

namespace {

const char* const logCategory = "CloudAPI";

// An answer with a status of 200 to 299.
struct FrameAnswer {
    // Keeps the message alive, since the response headers that header() reads belong to it.
    GObjectRef<SoupMessage> message;
    std::string body;

    // Header names compare without regard to case.
    std::optional<std::string> header(const char* name) const {
        const char* value =
            soup_message_headers_get_one(soup_message_get_response_headers(message.get()), name);
        if (!value)
            return std::nullopt;
        // A copy, because the text libsoup returns lives in the message's headers and goes away
        // with them.
        return std::string(value);
    }
};

using FrameCompletion = std::function<void(CloudResult<FrameAnswer>)>;

// Takes whatever converts to a CloudError, such as an AccountError or a DecodingError, so that
// call sites can return either one directly.
tl::unexpected<CloudError> failure(CloudError error) {
    return tl::unexpected(std::move(error));
}

// The library's text goes to the log; what the user reads names the service.
CloudError transportError(GError* error, const Url& url) {
    // Taking the error also frees it, so the lines below work from the copy and must not touch the
    // GError again.
    auto transport = CloudError::Transport::taking(error);
    transport.service = CloudServiceAddress::displayName(url);
    // A cancellation still reaches the caller as a failure but leaves no warning in the log.
    if (transport.domain != G_IO_ERROR || transport.code != G_IO_ERROR_CANCELLED)
        Log::write(Log::Level::warning, logCategory,
                   "A call to the hosted service failed: " + transport.message);
    return transport;
}

// What has to outlive dataRequest until the answer is in: the message for its status and headers,
// the address to name the service in a failure, and the completion. dataRequest allocates it and
// requestFinished frees it.
struct PendingRequest {
    GObjectRef<SoupMessage> message;
    Url url;
    FrameCompletion done;
};

void requestFinished(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back ownership of the raw pointer dataRequest handed to libsoup, so each return below
    // frees it once done has run.
    std::unique_ptr<PendingRequest> pending(static_cast<PendingRequest*>(data));
    GError* error = nullptr;
    GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
    if (!bytes) {
        pending->done(failure(transportError(error, pending->url)));
        return;
    }
    gsize size = 0;
    const auto* data_ = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // GLib may give a null pointer for an empty body, and a string must not be built from null;
    // the empty literal with size 0 stands in for it.
    std::string body(data_ ? data_ : "", size);
    g_bytes_unref(bytes);
    guint status = soup_message_get_status(pending->message.get());
    // HTTP statuses start at 100. A lower value, such as libsoup's 0 for no status, counts as an
    // invalid answer rather than a refusal by the service.
    if (status < 100) {
        pending->done(failure(AccountError::invalidResponse()));
        return;
    }
    if (status >= 200 && status <= 299) {
        // This move leaves pending->message empty, so the status had to be read before it.
        pending->done(FrameAnswer{std::move(pending->message), std::move(body)});
        return;
    }
    // A refusal reads as the service's own message when the body holds one, otherwise as the
    // general sentence. A 401 becomes unauthorized; a 403 or a 500 becomes a server error.
    std::string message =
        CloudErrorResponse::accountMessage(body).value_or(tr("Orvane could not complete that request."));
    pending->done(failure(status == SOUP_STATUS_UNAUTHORIZED ? AccountError::unauthorized(std::move(message))
                                                             : AccountError::server(std::move(message))));
}

using Address = tl::expected<Url, std::string>;

// The request frame: one request, its whole answer or the failure. Nothing
// is sent to an address the program does not connect to.
void dataRequest(const Address& address, const char* method, const std::optional<nlohmann::json>& body,
                 const std::optional<std::string>& accessToken, FrameCompletion done) {
    // The early failures in this function call done before it returns; once the request is sent,
    // done runs later from requestFinished. The invalid-argument code makes CloudError show the
    // address's own error sentence to the user unchanged.
    if (!address) {
        done(failure(CloudError::Transport{G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, address.error(), {}}));
        return;
    }
    const Url& url = *address;
    std::string encoded;
    // No body and an empty one differ: std::nullopt sends nothing, while an empty JSON object
    // sends the two characters {}.
    if (body) {
        // dump() throws when a string in the body is not valid UTF-8. Catching it here turns that
        // into an Encoding failure instead of an exception in the caller.
        try {
            encoded = body->dump();
        } catch (const nlohmann::json::exception&) {
            done(failure(CloudError::Encoding{
                tr("The data couldn't be written because it isn't in the correct format.")}));
            return;
        }
    }
    GError* error = nullptr;
    SoupSession* session = CloudHttpSession::shared(CloudEndpoints::current().accountTimeLimit, &error);
    if (!session) {
        done(failure(transportError(error, url)));
        return;
    }
    auto message = adoptGObject(soup_message_new(method, url.absoluteString().c_str()));
    if (!message) {
        done(failure(CloudError::Transport{
            G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, tr("The hosted service's address is not valid."), {}}));
        return;
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    // Every request says JSON, a GET without a body as well.
    soup_message_headers_replace(headers, "Content-Type", "application/json");
    soup_message_headers_replace(headers, "Origin", CloudAPI::origin(url).c_str());
    if (accessToken)
        soup_message_headers_replace(headers, "Authorization", ("Bearer " + *accessToken).c_str());
    if (body) {
        // g_bytes_new copies the text, so encoded may go out of scope while the request is
        // running. The message holds its own reference, and the unref drops the one made here.
        GBytes* bytes = g_bytes_new(encoded.data(), encoded.size());
        soup_message_set_request_body_from_bytes(message.get(), "application/json", bytes);
        g_bytes_unref(bytes);
    }
    // Fetched before the move on the next line, after which message is empty. The pointer stays
    // valid because the pending request owns the message until requestFinished.
    SoupMessage* sent = message.get();
    auto* pending = new PendingRequest{std::move(message), url, std::move(done)};
    soup_session_send_and_read_async(session, sent, G_PRIORITY_DEFAULT, nullptr, requestFinished, pending);
}

// The decoding frame: the request frame, then the answer's JSON through decode.
template <class T, class Decode>
void decodingRequest(const Address& url, const char* method, const std::optional<nlohmann::json>& body,
                     const std::optional<std::string>& accessToken, Decode decode, CloudCompletion<T> done) {
    // decode runs just for an answer with a success status; a failure from the request frame goes
    // straight to done. Both functions are moved into the closure because the answer comes after
    // this call has returned.
    dataRequest(url, method, body, accessToken,
                [decode = std::move(decode), done = std::move(done)](CloudResult<FrameAnswer> answer) {
                    if (!answer)
                        return done(failure(answer.error()));
                    // With exceptions turned off, malformed text, an empty body included, gives a
                    // discarded value, which is reported as dataCorrupted. A body of null is valid
                    // JSON and does reach decode.
                    auto json = nlohmann::json::parse(answer->body, nullptr, false);
                    if (json.is_discarded())
                        return done(failure(DecodingError{DecodingError::Kind::dataCorrupted, ""}));
                    done(decode(json));
                });
}

// A token endpoint's answer: the "set-auth-token" header; the body is not read.
void tokenRequest(const Address& url, nlohmann::json body, CloudCompletion<std::string> done) {
    dataRequest(url, "POST", body, std::nullopt, [done = std::move(done)](CloudResult<FrameAnswer> answer) {
        if (!answer)
            return done(failure(answer.error()));
        // A success status is not enough: a missing or empty header is an invalid response, so a
        // caller never gets an empty token as a success.
        auto token = answer->header("set-auth-token");
        if (!token || token->empty())
            return done(failure(AccountError::invalidResponse()));
        done(std::move(*token));
    });
}

// Widens a model's DecodingError to the CloudError that completions carry; a value is moved
// through unchanged.
template <class T> CloudResult<T> decoded(tl::expected<T, DecodingError> value) {
    if (!value)
        return failure(value.error());
    return std::move(*value);
}

// Both base URLs are the one configured API root; kept apart because the
// sign-in address is checked against the second.
Address cloudBaseURL() {
    // Read from the endpoints at each call and not cached here.
    return CloudServiceAddress::parse(CloudEndpoints::current().baseURL);
}

Address appleAuthenticationBaseURL() {
    return cloudBaseURL();
}

// Joins with exactly one slash when path has no leading one: a base ending in /api or in /api/
// gives /api/ai/chat for "ai/chat". A base that is an error is returned as it is.
Address appended(const Address& base, const std::string& path) {
    if (!base)
        return base;
    std::string text = base->absoluteString();
    if (text.empty() || text.back() != '/')
        text += '/';
    return *Url::parse(text + path);
}

// scheme://host[:port] as the log shows an address: the scheme as written,
// "nil" for a missing host, the port when one is written.
std::string loggedOrigin(const std::string& scheme, const Url& url) {
    return scheme + "://" + (url.host() ? CloudServiceAddress::displayName(url) : "nil");
}

// An integer, also when written with a zero fraction; none for a missing
// key or null; a typeMismatch otherwise.
std::optional<std::int64_t> integer(const nlohmann::json& object, const char* key, JsonDecoder& decoder) {
    auto found = object.find(key);
    // After an earlier failure nothing more is read, so a type error here cannot replace the one
    // already recorded.
    if (decoder.failed() || found == object.end() || found->is_null())
        return std::nullopt;
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    if (found->is_number_float()) {
        double value = found->get<double>();
        // 128000.0 passes and gives 128000, while 1.5 ends as a typeMismatch. The bound lies just
        // below 2^63, about 9.22e18, beyond which the cast would be undefined.
        if (std::floor(value) == value && std::abs(value) < 9.2e18)
            return static_cast<std::int64_t>(value);
    }
    decoder.fail(DecodingError::Kind::typeMismatch, key);
    return std::nullopt;
}

// An entry of the hosted model list, made into a model: values the program
// cannot use are left for the catalogue to fill in.
struct HostedModelEntry {
    static tl::expected<AIModel, DecodingError> fromJson(const nlohmann::json& json) {
        JsonDecoder decoder(json);
        // The empty string it returns for a missing key is just a placeholder: the decoder has
        // failed by then, and the check after the last read discards the entry.
        auto required = [&](const char* key) {
            auto text = decoder.string(key);
            if (!text && !decoder.failed())
                decoder.fail(DecodingError::Kind::keyNotFound, key);
            return text.value_or("");
        };
        std::string id = required("id");
        std::string providerID = required("providerID");
        std::string displayName = required("displayName");
        auto contextWindow = integer(json, "contextWindowTokens", decoder);
        auto maxOutput = integer(json, "maxOutputTokens", decoder);
        auto effortNames = decoder.stringList("supportedReasoningEfforts");
        if (decoder.failed())
            return tl::unexpected(decoder.error());
        std::optional<std::vector<AIReasoningEffort>> efforts;
        // Names the program does not know are dropped without failing the entry. If none is left,
        // efforts stays unset, as it does when the list is missing, rather than becoming an empty
        // list.
        if (effortNames) {
            std::vector<AIReasoningEffort> kept;
            for (const auto& name : *effortNames)
                if (auto effort = AIReasoningEfforts::fromRawValue(name))
                    kept.push_back(*effort);
            if (!kept.empty())
                efforts = std::move(kept);
        }
        // A limit of 0 or below is treated as not given, so 0 becomes no value while 8192 is kept.
        auto positive = [](std::optional<std::int64_t> value) {
            return value && *value > 0 ? value : std::nullopt;
        };
        return AIModelCatalog::hostedModel(id, providerID, displayName, positive(contextWindow),
                                           positive(maxOutput), std::move(efforts));
    }
};

} // namespace

std::string CloudAPI::origin(const Url& url) {
    std::string host = url.host().value_or("");
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    std::string text = url.scheme() + "://" + host;
    if (url.port())
        text += ":" + std::to_string(*url.port());
    return text;
}

tl::expected<Url, std::string> CloudAPI::endpoint(const std::string& path) {
    return appended(cloudBaseURL(), path);
}

tl::expected<Url, std::string> CloudAPI::aiChatURL() {
    return endpoint("ai/chat");
}

tl::expected<Url, std::string> CloudAPI::aiAgentRunURL() {
    return endpoint("ai/agent");
}

void CloudAPI::session(const std::string& accessToken, CloudCompletion<CloudSession> done) {
    decodingRequest<CloudSession>(
        endpoint("auth/get-session"), "GET", std::nullopt, accessToken,
        [](const nlohmann::json& json) -> CloudResult<CloudSession> {
            // The service can answer with a success status and a JSON null when the token names no
            // session, so this case has to be caught before the decoding.
            if (json.is_null())
                return failure(AccountError::sessionExpired());
            return decoded(CloudSession::fromJson(json));
        },
        std::move(done));
}

void CloudAPI::signInAnonymously(CloudCompletion<std::string> done) {
    tokenRequest(endpoint("auth/sign-in/anonymous"), nlohmann::json::object(), std::move(done));
}

void CloudAPI::exchangeAppleSignInCode(const std::string& code, CloudCompletion<std::string> done) {
    // The inner braces make a JSON object with the single key "code".
    tokenRequest(appended(appleAuthenticationBaseURL(), "auth/native-apple/exchange"), {{"code", code}},
                 std::move(done));
}

void CloudAPI::appleSignInURL(const std::optional<std::string>& accessToken, CloudCompletion<Url> done) {
    // The same optional token selects the path and is sent as the Authorization header, so a link
    // intent is always requested with the session it links to.
    const char* path = accessToken ? "auth/native-apple/link-intent" : "auth/native-apple/sign-in-intent";
    Address base = appleAuthenticationBaseURL();
    // base is captured by value because decode runs after this function has returned.
    // Dereferencing it there is sound, since dataRequest ends the call before decode when the base
    // is an error.
    decodingRequest<Url>(
        appended(base, path), "POST", nlohmann::json::object(), accessToken,
        [base](const nlohmann::json& json) -> CloudResult<Url> {
            JsonDecoder decoder(json);
            auto text = decoder.string("url");
            if (!text && !decoder.failed())
                decoder.fail(DecodingError::Kind::keyNotFound, "url");
            if (decoder.failed())
                return failure(decoder.error());
            auto url = Url::parse(*text);
            if (!url) {
                Log::error(logCategory, "Apple authentication intent returned a malformed URL.");
                return failure(AccountError::invalidResponse());
            }
            // The service's own origin: scheme (as written, so "HTTPS" is
            // refused too), host and port.
            std::string scheme = url->absoluteString().substr(0, url->absoluteString().find(':'));
            // The host is tested before the origins are compared, so an address without one is
            // refused whatever its origin would read as. The log line names origins alone, leaving
            // out the path and query.
            if (scheme != base->scheme() || !url->host() ||
                CloudServiceAddress::origin(*url) != CloudServiceAddress::origin(*base)) {
                Log::error(logCategory,
                           "Apple authentication intent origin mismatch: " + loggedOrigin(scheme, *url) +
                               ", expected " + loggedOrigin(base->scheme(), *base));
                return failure(AccountError::invalidResponse());
            }
            return *url;
        },
        std::move(done));
}

void CloudAPI::accountStatus(const std::string& accessToken, CloudCompletion<AccountStatus> done) {
    decodingRequest<AccountStatus>(
        endpoint("account"), "GET", std::nullopt, accessToken,
        [](const nlohmann::json& json) { return decoded(AccountStatus::fromJson(json)); }, std::move(done));
}

void CloudAPI::signOut(const std::string& accessToken, CloudCompletion<void> done) {
    decodingRequest<void>(
        endpoint("auth/sign-out"), "POST", nlohmann::json::object(), accessToken,
        [](const nlohmann::json& json) -> CloudResult<void> {
            JsonDecoder decoder(json);
            // The key has to be present, but its value is not examined: false completes as a
            // success just like true, while a missing key fails.
            if (!decoder.boolean("success") && !decoder.failed())
                decoder.fail(DecodingError::Kind::keyNotFound, "success");
            if (decoder.failed())
                return failure(decoder.error());
            return {};
        },
        std::move(done));
}

void CloudAPI::hostedAIModels(const std::string& accessToken, CloudCompletion<std::vector<AIModel>> done) {
    decodingRequest<std::vector<AIModel>>(
        endpoint("ai/models"), "GET", std::nullopt, accessToken,
        [](const nlohmann::json& json) -> CloudResult<std::vector<AIModel>> {
            if (!json.is_object())
                return failure(DecodingError{DecodingError::Kind::typeMismatch, ""});
            auto list = json.find("models");
            // A null list counts as missing. An empty array is valid and gives an empty list of
            // models.
            if (list == json.end() || list->is_null())
                return failure(DecodingError{DecodingError::Kind::keyNotFound, "models"});
            if (!list->is_array())
                return failure(DecodingError{DecodingError::Kind::typeMismatch, "models"});
            std::vector<AIModel> models;
            for (std::size_t i = 0; i < list->size(); ++i) {
                // One bad entry fails the whole list instead of being skipped. The entry's path is
                // put behind its index: a fault at "id" in the third entry is reported as
                // models[2].id, one without a path as models[2].
                auto model = HostedModelEntry::fromJson((*list)[i]);
                if (!model) {
                    auto path = "models[" + std::to_string(i) + "]";
                    if (!model.error().codingPath.empty())
                        path += "." + model.error().codingPath;
                    return failure(DecodingError{model.error().kind, path});
                }
                models.push_back(std::move(*model));
            }
            return models;
        },
        std::move(done));
}

} // namespace orvane

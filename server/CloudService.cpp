#include "CloudService.h"

#include "AgentPlanner.h"
#include "CertificateCheck.h"
#include "ClosingAnswer.h"
#include "CloudTokens.h"
#include "ConnectionWatch.h"
#include "ExtractiveAnswerer.h"
#include "HostedModels.h"
#include "PausedMessage.h"
#include "RequestChecks.h"
#include "ResponsesProvider.h"
#include "SignInPage.h"

#include "models/Uuid.h"

#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace orvane::cloud {

namespace {

// The body of any call but chat and agent: a form or a small JSON object.
constexpr std::size_t smallBodyBytes = 64 * 1024;

UnixTime now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const char* const sessionExpiredText = "Your Orvane session has expired.";
const char* const databaseDownText = "The Orvane service cannot reach its database right now. Try again in a "
                                     "moment.";

std::string header(SoupMessageHeaders* headers, const char* name) {
    const char* value = soup_message_headers_get_one(headers, name);
    return value ? value : "";
}

nlohmann::json userJson(const CloudUserRecord& user) {
    return {{"id", user.id}, {"isAnonymous", user.isAnonymous}};
}

HttpReply sessionRequired() {
    return HttpReply::error(401, sessionExpiredText);
}

// A refusal in the caller's own terms: the sign-in page is read by a person
// in a browser, every other call by the program.
HttpReply refusal(const CloudService::Route* route, int status, const std::string& text) {
    if (route && route->path == SignInPage::path)
        return SignInPage::refusal(status, text);
    return HttpReply::error(status, text);
}

HttpReply databaseDown(const CloudService::Route* route) {
    auto reply = refusal(route, 503, databaseDownText);
    reply.headers.emplace_back("Retry-After", "2");
    return reply;
}

const char* const tooLargeText = "The request is larger than the service takes.";

// Logged for a call whose client closed its connection before the answer
// ended, as other servers log it.
constexpr int clientGoneStatus = 499;

// The request's head as it came: its request line and header lines.
std::size_t headSize(SoupServerMessage* message) {
    GUri* uri = soup_server_message_get_uri(message);
    const char* path = g_uri_get_path(uri);
    const char* query = g_uri_get_query(uri);
    std::size_t size = 16 + (path ? std::strlen(path) : 0) + (query ? std::strlen(query) : 0);
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char *name = nullptr, *value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value))
        size += std::strlen(name) + std::strlen(value) + 4;
    return size;
}

// A Host header we are willing to put into an address: a name or an address
// and a port, nothing that could end the URL's authority early.
bool isPlainHost(const std::string& host) {
    if (host.empty() || host.size() > 255)
        return false;
    for (unsigned char c : host)
        if (!(g_ascii_isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
            return false;
    return true;
}

std::map<std::string, std::string> decodeForm(const std::string& text) {
    std::map<std::string, std::string> values;
    if (text.empty())
        return values;
    GLibPtr<GHashTable, g_hash_table_unref> table(
        g_uri_parse_params(text.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr));
    if (!table)
        return values;
    GHashTableIter iter;
    gpointer key = nullptr, value = nullptr;
    g_hash_table_iter_init(&iter, table.get());
    while (g_hash_table_iter_next(&iter, &key, &value))
        values[static_cast<const char*>(key)] = static_cast<const char*>(value);
    return values;
}

constexpr int agentRunLifetimeSeconds = 60 * 60;

// Keeps a run's state for its next step and answers with the run's id.
HttpReply savedStep(CloudStorage& storage, const std::string& runID, const std::string& userId,
                    const nlohmann::json& state, nlohmann::json answer) {
    if (!storage.saveRun({runID, userId, state.dump(), now() + agentRunLifetimeSeconds}))
        return HttpReply::error(409, "This run id belongs to another task.");
    answer["runID"] = runID;
    return HttpReply::json(answer);
}

std::string runIDOf(const nlohmann::json& body) {
    return Uuid::parse(body["runID"].get<std::string>())->string();
}

// The state of a run that goes on, or none when it is unknown, another
// user's or over.
std::optional<nlohmann::json> storedRunState(CloudStorage& storage, const std::string& runID,
                                             const CloudUserRecord& user) {
    auto run = storage.run(runID);
    if (!run || run->userId != user.id || run->expiresAt <= now())
        return std::nullopt;
    return nlohmann::json::parse(run->state, nullptr, false);
}

HttpReply runEnded() {
    return HttpReply::error(404, "This browser task has ended. Start it again.");
}

// One step of a run by the rule-based planner; the run's state lives in the
// database, so the next step may reach any service.
HttpReply agentStep(CloudStorage& storage, const CloudUserRecord& user, const nlohmann::json& body) {
    std::string runID = runIDOf(body);
    AgentPlanner::RunState state;
    nlohmann::json answer;
    if (body.contains("start")) {
        state.goal = body["start"]["goal"].get<std::string>();
        answer = AgentPlanner::step(state, &body["start"]["page"], nullptr);
    } else {
        auto stored = storedRunState(storage, runID, user);
        if (!stored)
            return runEnded();
        state = AgentPlanner::RunState::fromJson(*stored);
        const auto& outcome = body["outcome"];
        answer = AgentPlanner::step(state, outcome.contains("page") ? &outcome["page"] : nullptr, &outcome);
    }
    return savedStep(storage, runID, user.id, state.toJson(), std::move(answer));
}

// The page and the outcome a step request carries (either may be absent).
std::pair<const nlohmann::json*, const nlohmann::json*> stepParts(const nlohmann::json& body) {
    if (body.contains("start"))
        return {&body["start"]["page"], nullptr};
    const auto& outcome = body["outcome"];
    return {outcome.contains("page") ? &outcome["page"] : nullptr, &outcome};
}

// What the user reads when the provider could not be asked; its own answer
// is never passed on, since it may quote the key.
HttpReply providerRefused(int status) {
    if (status == 0)
        g_warning("orvane-cloud: the provider could not be reached");
    else
        g_warning("orvane-cloud: the provider answered HTTP %d", status);
    if (status == 429) {
        auto reply = HttpReply::error(503, "Kivo is busy right now. Try again in a moment.");
        reply.headers.emplace_back("Retry-After", "5");
        return reply;
    }
    return HttpReply::error(502, status == 0 ? "Kivo could not reach its provider. Try again in a moment."
                                             : "Kivo could not answer right now. Try again in a moment.");
}

HttpReply internalError(const CloudService::Route* route = nullptr) {
    return refusal(route, 500, "The Orvane service could not complete that request.");
}

// Runs main-loop work for a paused request: what it throws ends that request
// with a 500 (or its stream with an error event), never the service.
template <typename Work> void guarded(const std::shared_ptr<PausedMessage>& message, Work&& work) {
    try {
        work();
    } catch (const std::exception&) {
        g_warning("orvane-cloud: answering a call failed on an internal error");
        if (message->streaming()) {
            message->sendEvent(ResponsesProvider::failureChunk());
            message->endStream();
        } else {
            message->answer(internalError());
        }
    }
}

} // namespace

// A paused message waiting for its worker. The message may end (the client
// went away) before the worker is done; then the answer is dropped.
struct CloudService::Pending {
    std::shared_ptr<PausedMessage> message;
    HttpReply reply;
};

// What the service knows of a call from its head on; kept with the message.
struct CloudService::Exchange {
    CloudService* service = nullptr;
    const Route* route = nullptr; // none: no such address or method
    gint64 started = 0;
    std::size_t bodyLimit = smallBodyBytes;
    // Whether the whole body is known to be small (a length within the
    // limit): refusing such a call can leave the connection open.
    bool boundedBody = true;
    std::size_t declaredLength = 0; // by Content-Length
    std::size_t received = 0;
    bool bodyRead = false;
    bool refused = false;
    bool logged = false;
    // The whole answer reached the socket: a call that still ends as
    // aborted is one the service failed, not one its client gave up.
    bool answerWritten = false;
    std::optional<CloudUserRecord> user;

    static constexpr const char* key = "orvane-cloud-exchange";
    static Exchange* of(SoupServerMessage* message) {
        return static_cast<Exchange*>(g_object_get_data(G_OBJECT(message), key));
    }
};

const CloudService::Route CloudService::routes[] = {
    {"health", "GET", Access::open, BodySize::small, false, &CloudService::health},
    {"auth/get-session", "GET", Access::optionalSession, BodySize::small, false, &CloudService::getSession},
    {"auth/sign-in/anonymous", "POST", Access::open, BodySize::small, true, &CloudService::signInAnonymously},
    {"auth/sign-out", "POST", Access::token, BodySize::small, false, &CloudService::signOut},
    {"account", "GET", Access::session, BodySize::small, false, &CloudService::account},
    {"ai/models", "GET", Access::session, BodySize::small, false, &CloudService::models},
    {"auth/native-apple/link-intent", "POST", Access::session, BodySize::small, true,
     &CloudService::makeIntent},
    {"auth/native-apple/sign-in-intent", "POST", Access::open, BodySize::small, true,
     &CloudService::makeIntent},
    {SignInPage::path, "GET", Access::open, BodySize::small, false, &CloudService::showSignInPage},
    {SignInPage::path, "POST", Access::open, BodySize::small, true, &CloudService::submitSignInPage},
    {"auth/native-apple/exchange", "POST", Access::open, BodySize::small, false, &CloudService::exchangeCode},
    {"ai/chat", "POST", Access::session, BodySize::page, false, &CloudService::chat},
    {"ai/agent", "POST", Access::session, BodySize::page, false, &CloudService::agent},
};

CloudService::CloudService(CloudOptions options, StorageWorkers::Factory storage,
                           std::optional<ProviderSettings> provider)
    : options_(std::move(options)),
      workers_(
          [factory = std::move(storage), lifetime = options_.anonymousSessionSeconds] {
              auto made = factory();
              made->setAnonymousSessionLifetime(lifetime);
              return made;
          },
          options_.storageWorkers),
      signIns_(options_.signInsPerMinute), answerers_(options_.answerWorkers) {
    if (provider)
        provider_ = std::make_unique<ProviderConnection>(std::move(*provider));
}

CloudService::~CloudService() {
    // The workers go first: a job still running would answer through what
    // is being taken down, from its own thread once the main loop is free.
    stopping_ = true;
    answerers_.stop();
    workers_.stop();
    purgeSource_.reset();
    finishedHandler_ = {};
    abortedHandler_ = {};
    connections_.reset();
    if (server_)
        soup_server_disconnect(server_.get());
}

tl::expected<std::string, std::string> CloudService::listen() {
    GError* error = nullptr;
    GObjectRef<GTlsCertificate> certificate;
    if (options_.usesTLS()) {
        certificate = adoptGObject(g_tls_certificate_new_from_files(options_.tlsCertificate.c_str(),
                                                                    options_.tlsKey.c_str(), &error));
        if (!certificate) {
            std::string message = error->message;
            g_error_free(error);
            return tl::unexpected("cannot read the TLS certificate or key: " + message);
        }
        // A key that is not the certificate's own is read without a word, and
        // then every client's handshake fails.
        if (auto problem = tlsHandshakeProblem(certificate.get()))
            return tl::unexpected("the TLS certificate and key do not work together (" + *problem +
                                  "); is the key the certificate's own?");
    }
    server_ = adoptGObject(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", "orvane-cloud",
                                                    "tls-certificate", certificate.get(), nullptr)));
    soup_server_add_early_handler(server_.get(), nullptr, &CloudService::headersArrived, this, nullptr);
    soup_server_add_handler(server_.get(), nullptr, &CloudService::handleRequest, this, nullptr);
    connections_ = std::make_unique<ConnectionWatch>(server_.get(), options_.idleTimeoutSeconds);
    finishedHandler_ = {server_.get(), g_signal_connect(server_.get(), "request-finished",
                                                        G_CALLBACK(&CloudService::requestEnded), this)};
    abortedHandler_ = {server_.get(), g_signal_connect(server_.get(), "request-aborted",
                                                       G_CALLBACK(&CloudService::requestAborted), this)};

    auto address = adoptGObject(options_.listenHost == "localhost"
                                    ? g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4)
                                    : g_inet_address_new_from_string(options_.listenHost.c_str()));
    auto socketAddress =
        adoptGObject(g_inet_socket_address_new(address.get(), static_cast<guint16>(options_.listenPort)));
    auto failed = [&](GError* failure) {
        std::string message = failure ? failure->message : "unknown error";
        g_clear_error(&failure);
        return tl::unexpected("cannot listen on " + options_.listenHost + ":" +
                              std::to_string(options_.listenPort) + ": " + message);
    };
    // The listening socket is made here rather than by libsoup, whose backlog
    // is GSocket's default of 10: a burst of clients would wait for minutes.
    auto socket = adoptGObject(g_socket_new(g_inet_address_get_family(address.get()), G_SOCKET_TYPE_STREAM,
                                            G_SOCKET_PROTOCOL_DEFAULT, &error));
    if (!socket)
        return failed(error);
    g_socket_set_listen_backlog(socket.get(), options_.listenBacklog);
    if (!g_socket_bind(socket.get(), socketAddress.get(), TRUE, &error) ||
        !g_socket_listen(socket.get(), &error))
        return failed(error);
    if (!soup_server_listen_socket(server_.get(), socket.get(), listenOptions(), &error))
        return failed(error);
    listenSocket_ = socket;
    watchListener();
    int port = options_.listenPort;
    if (auto local = adoptGObject(g_socket_get_local_address(socket.get(), nullptr)))
        port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local.get()));
    // Expired sign-in attempts, codes, runs and anonymous sessions go now
    // and then; any one of several services may do it.
    purgeSource_ = ScopedSource(g_timeout_add_seconds(
        600,
        +[](gpointer data) -> gboolean {
            static_cast<CloudService*>(data)->workers_.submit([](StorageWorkers::Context& context) {
                try {
                    context.storage().purgeExpired(now());
                } catch (const std::exception&) {
                    // The next round tries again.
                }
            });
            return G_SOURCE_CONTINUE;
        },
        this));
    // A database that cannot be reached is told now, not at the first call.
    workers_.submit([this](StorageWorkers::Context& context) {
        try {
            context.storage().checkReachable();
            noteDatabase(true);
        } catch (const StorageUnavailable& away) {
            noteUnavailable(away);
        } catch (const std::exception&) {
            // The first call that needs the database reports it.
        }
    });
    std::string host = options_.listenHost.find(':') != std::string::npos ? "[" + options_.listenHost + "]"
                                                                          : options_.listenHost;
    return scheme() + "://" + host + ":" + std::to_string(port) + "/api";
}

// libsoup stops accepting for good once an accept fails, as it does when the
// service is out of descriptors under a burst of clients. A watch of the
// socket below libsoup's own priority runs only while connections wait and
// libsoup's watch is gone: the socket is handed to libsoup again a moment
// later, when descriptors may be free again.
void CloudService::watchListener() {
    listenerWatch_ = ScopedSource(g_unix_fd_add_full(
        G_PRIORITY_LOW, g_socket_get_fd(listenSocket_.get()), G_IO_IN,
        +[](gint, GIOCondition, gpointer data) -> gboolean {
            auto* self = static_cast<CloudService*>(data);
            if (!std::exchange(self->acceptStalled_, true))
                g_warning("orvane-cloud: cannot accept connections (out of file descriptors?); trying "
                          "again each second");
            self->relisten_ = ScopedSource(g_timeout_add_seconds(
                1,
                +[](gpointer data) -> gboolean {
                    auto* self = static_cast<CloudService*>(data);
                    GError* error = nullptr;
                    if (!soup_server_listen_socket(self->server_.get(), self->listenSocket_.get(),
                                                   self->listenOptions(), &error)) {
                        g_warning("orvane-cloud: cannot listen again: %s", error->message);
                        g_error_free(error);
                        return G_SOURCE_CONTINUE;
                    }
                    self->watchListener();
                    return G_SOURCE_REMOVE;
                },
                self));
            return G_SOURCE_REMOVE;
        },
        this, nullptr));
}

// The head of a call has come, its body not yet: everything that can refuse
// it without the body does so now.
void CloudService::headersArrived(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                                  gpointer data) {
    auto* self = static_cast<CloudService*>(data);
    self->acceptStalled_ = false;
    auto exchange = std::make_unique<Exchange>();
    Exchange* call = exchange.get();
    call->service = self;
    call->started = g_get_monotonic_time();
    g_object_set_data_full(
        G_OBJECT(message), Exchange::key, exchange.release(),
        +[](gpointer value) { delete static_cast<Exchange*>(value); });
    g_signal_connect(message, "wrote-body", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                         static_cast<Exchange*>(data)->answerWritten = true;
                     }),
                     call);

    std::string_view fullPath = path ? path : "";
    std::string method = soup_server_message_get_method(message);
    bool pathKnown = false;
    if (fullPath.rfind("/api/", 0) == 0) {
        std::string_view below = fullPath.substr(5);
        for (const auto& route : routes) {
            if (route.path != below)
                continue;
            pathKnown = true;
            // HEAD is GET without the body, which libsoup leaves out itself.
            if (route.method == method || (method == "HEAD" && route.method == "GET"))
                call->route = &route;
        }
    }
    if (headSize(message) > self->options_.maxHeaderBytes)
        return self->refuseAndClose(
            message, HttpReply::error(431, "The request's headers are larger than the service takes."));

    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    call->bodyLimit =
        call->route && call->route->body == BodySize::page ? self->options_.maxBodyBytes : smallBodyBytes;
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
        call->declaredLength = static_cast<std::size_t>(soup_message_headers_get_content_length(headers));
        call->boundedBody = call->declaredLength <= smallBodyBytes;
    } else {
        // Chunked: counted as it comes, and cut off past the limit.
        call->boundedBody = false;
        g_signal_connect(message, "got-chunk", G_CALLBACK(&CloudService::chunkArrived), call);
    }

    // A program whose service address leaves out "/api" calls below the
    // root: its user reads this in the account rows and can mend the address.
    const bool belowAPI = fullPath.rfind("/api/", 0) == 0;
    if (!call->route)
        return self->refuseEarly(
            message, pathKnown ? HttpReply::error(405, "That method is not allowed here.")
                     : belowAPI
                         ? HttpReply::error(404, "There is nothing here.")
                         : HttpReply::error(404, "There is nothing here: the Orvane service's address ends "
                                                 "in /api."));
    const Route& route = *call->route;
    if (route.limitedPerAddress) {
        const char* address = soup_server_message_get_remote_host(message);
        if (!self->signIns_.allow(address ? address : "", call->started)) {
            auto busy =
                refusal(call->route, 429, "Too many sign-ins from this address. Try again in a minute.");
            busy.headers.emplace_back("Retry-After", "60");
            return self->refuseEarly(message, busy);
        }
    }
    // The caller first, then the size: a call without a session learns
    // that, whatever it sends.
    std::optional<std::string> tokenHash;
    std::string authorization = header(headers, "Authorization");
    if (authorization.rfind("Bearer ", 0) == 0)
        tokenHash = CloudTokens::hash(authorization.substr(7));
    bool lookUp = tokenHash && (route.access == Access::session || route.access == Access::optionalSession);
    if (!tokenHash && (route.access == Access::token || route.access == Access::session))
        return self->refuseEarly(message, sessionRequired());
    if (lookUp)
        return self->lookUpSession(message, *tokenHash, route.access == Access::session);
    self->admitBody(message);
}

// A body declared larger than the route takes is refused before any of it
// is read.
bool CloudService::admitBody(SoupServerMessage* message) {
    auto* exchange = Exchange::of(message);
    if (!exchange || exchange->declaredLength <= exchange->bodyLimit)
        return true;
    refuseAndClose(message, refusal(exchange->route, 413, tooLargeText));
    return false;
}

// The session is looked up while the body waits; a call without one is
// refused before its body is read.
void CloudService::lookUpSession(SoupServerMessage* message, const std::string& tokenHash, bool required) {
    soup_server_message_pause(message);
    runOnStorage(std::make_shared<PausedMessage>(message), [tokenHash, required](CloudStorage& storage) {
        auto user = storage.sessionUser(tokenHash, now());
        if (!user && required)
            return sessionRequired();
        HttpReply reply;
        reply.continuation = [user](std::shared_ptr<PausedMessage> paused) {
            auto* exchange = Exchange::of(paused->message());
            if (!exchange)
                return paused->resume();
            exchange->user = user;
            if (exchange->service->admitBody(paused->message()))
                paused->resume();
        };
        return reply;
    });
}

void CloudService::chunkArrived(SoupServerMessage* message, GBytes* chunk, gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    exchange->received += g_bytes_get_size(chunk);
    if (exchange->received > exchange->bodyLimit && !exchange->refused)
        exchange->service->refuseAndClose(message, refusal(exchange->route, 413, tooLargeText));
}

void CloudService::refuseEarly(SoupServerMessage* message, const HttpReply& reply) {
    auto* exchange = Exchange::of(message);
    if (exchange && !exchange->boundedBody)
        return refuseAndClose(message, reply);
    if (exchange)
        exchange->refused = true;
    // libsoup reads the rest of the small body without keeping it.
    soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
    PausedMessage::setReply(message, reply);
}

void CloudService::refuseAndClose(SoupServerMessage* message, const HttpReply& reply) {
    if (auto* exchange = Exchange::of(message))
        exchange->refused = true;
    // libsoup does not report a connection taken from it.
    logRequest(message, reply.status);
    ClosingAnswer::send(message, reply);
}

void CloudService::requestEnded(SoupServer*, SoupServerMessage* message, gpointer data) {
    static_cast<CloudService*>(data)->logRequest(message,
                                                 static_cast<int>(soup_server_message_get_status(message)));
}

// libsoup reports as aborted both a call whose client went away before its
// answer ended (its status then reads as the service's own failure, 500)
// and every 500 the service answered in full.
void CloudService::requestAborted(SoupServer*, SoupServerMessage* message, gpointer data) {
    auto* exchange = Exchange::of(message);
    int status = exchange && exchange->answerWritten
                     ? static_cast<int>(soup_server_message_get_status(message))
                     : clientGoneStatus;
    static_cast<CloudService*>(data)->logRequest(message, status);
}

// One line per call: its method, route, status and time. The route is the
// table's, never the address as called, which may carry anything.
void CloudService::logRequest(SoupServerMessage* message, int status) {
    auto* exchange = Exchange::of(message);
    const char* method = soup_server_message_get_method(message);
    // Requests libsoup refused before their head was read have no exchange.
    if (!method || (exchange && exchange->logged))
        return;
    std::string route = exchange && exchange->route ? "/api/" + std::string(exchange->route->path) : "-";
    double milliseconds = 0;
    if (exchange) {
        exchange->logged = true;
        milliseconds = static_cast<double>(g_get_monotonic_time() - exchange->started) / 1000.0;
    }
    // The method is the client's word and may be of any length or hold any
    // byte: cut short, and with what a terminal would act on written as
    // \xNN, it leaves the line whole and the operator's terminal as it was.
    std::string shown;
    for (const char* c = method; *c && c - method < 24; ++c) {
        auto byte = static_cast<unsigned char>(*c);
        if (byte > 0x20 && byte < 0x7f && byte != '\\') {
            shown += *c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    char line[256];
    int length = std::snprintf(line, sizeof line, "orvane-cloud: %s %s %d %.1f ms\n", shown.c_str(),
                               route.c_str(), status, milliseconds);
    if (length > 0)
        std::ignore = ::write(STDERR_FILENO, line, std::min<std::size_t>(sizeof line - 1, length));
}

void CloudService::handleRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                                 gpointer data) {
    auto* self = static_cast<CloudService*>(data);
    auto* exchange = Exchange::of(message);
    if (!exchange || !exchange->route) {
        self->answer(message, HttpReply::error(404, "There is nothing here."));
        return;
    }
    exchange->bodyRead = true;
    Request request;
    request.method = soup_server_message_get_method(message);
    request.path = std::string(exchange->route->path);
    GUri* uri = soup_server_message_get_uri(message);
    if (const char* query = g_uri_get_query(uri))
        request.query = query;
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    request.host = header(headers, "Host");
    request.origin = header(headers, "Origin");
    request.contentType = header(headers, "Content-Type");
    std::string authorization = header(headers, "Authorization");
    if (!authorization.empty()) {
        request.hasAuthorization = true;
        if (authorization.rfind("Bearer ", 0) == 0)
            request.tokenHash = CloudTokens::hash(authorization.substr(7));
    }
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body && body->length > 0) {
        GLibPtr<GBytes, g_bytes_unref> bytes(soup_message_body_flatten(body));
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        request.body.assign(data, size);
    }
    // Nothing one request brings may end the service: whatever its handler
    // throws becomes its own 500. The exception's text is not logged, since
    // it may quote the request.
    try {
        (self->*exchange->route->handle)({message, request, exchange->user});
    } catch (const std::exception&) {
        g_warning("orvane-cloud: a call to /api/%s failed on an internal error", request.path.c_str());
        self->answer(message, internalError(exchange->route));
    }
}

void CloudService::answer(SoupServerMessage* message, const HttpReply& reply) {
    PausedMessage::setReply(message, reply);
}

void CloudService::deliver(const std::shared_ptr<PausedMessage>& message, const HttpReply& reply) {
    if (message->ended())
        return;
    auto* exchange = Exchange::of(message->message());
    if (exchange && !exchange->bodyRead) {
        refuseEarly(message->message(), reply);
        if (!exchange->boundedBody)
            return;
        message->resume();
        return;
    }
    message->answer(reply);
}

void CloudService::answerFromStorage(SoupServerMessage* message, StorageWork work) {
    soup_server_message_pause(message);
    runOnStorage(std::make_shared<PausedMessage>(message), std::move(work));
}

void CloudService::runOnStorage(std::shared_ptr<PausedMessage> message, StorageWork work) {
    // The sign-in page's failures are a page too: the person reading it
    // would see the program's JSON.
    const auto* exchange = Exchange::of(message->message());
    const Route* route = exchange ? exchange->route : nullptr;
    workers_.submit([this, message = std::move(message), work = std::move(work),
                     route](StorageWorkers::Context& context) mutable {
        HttpReply reply;
        try {
            reply = work(context.storage());
            noteDatabase(true);
        } catch (const StorageUnavailable& away) {
            noteUnavailable(away);
            reply = databaseDown(route);
        } catch (const std::exception& error) {
            g_warning("orvane-cloud: a request failed: %s", error.what());
            reply = internalError(route);
        }
        // Handed over, not copied: the last hold on the message must go on
        // the main loop, since letting it go can end libsoup's message.
        finish({std::move(message), std::move(reply)});
    });
}

void CloudService::noteUnavailable(const StorageUnavailable& away) {
    // The database answers the other workers: it is not away, and saying so
    // with every call they answer would flood the log.
    if (dynamic_cast<const StorageConnectionLimit*>(&away)) {
        if (!connectionLimitNoted_.exchange(true))
            g_warning("orvane-cloud: %s; the calls of the storage workers without a connection answer 503 "
                      "(run fewer --storage-workers, or raise the database's limit)",
                      away.what());
        return;
    }
    noteDatabase(false, away.what());
}

void CloudService::noteDatabase(bool reachable, const char* reason) {
    if (databaseReachable_.exchange(reachable) == reachable)
        return;
    if (reachable)
        g_message("orvane-cloud: the database answers again");
    else
        g_warning("orvane-cloud: %s; calls answer 503 until the database answers", reason);
}

void CloudService::runOnAnswerers(std::shared_ptr<PausedMessage> message, std::function<HttpReply()> work) {
    answerers_.submit([this, message = std::move(message), work = std::move(work)](std::size_t) mutable {
        HttpReply reply;
        try {
            reply = work();
        } catch (const std::exception&) {
            g_warning("orvane-cloud: answering a call failed on an internal error");
            reply = internalError();
        }
        finish({std::move(message), std::move(reply)});
    });
}

void CloudService::finish(Pending pending) {
    if (stopping_)
        return;
    // One wake-up of the main loop answers every reply that is ready by then,
    // rather than one wake-up per reply.
    {
        std::lock_guard lock(finishedMutex_);
        finished_.push_back(std::move(pending));
        if (deliveryScheduled_)
            return;
        deliveryScheduled_ = true;
    }
    g_main_context_invoke(
        nullptr,
        +[](gpointer data) -> gboolean {
            static_cast<CloudService*>(data)->deliverFinished();
            return G_SOURCE_REMOVE;
        },
        this);
}

void CloudService::deliverFinished() {
    std::vector<Pending> ready;
    {
        std::lock_guard lock(finishedMutex_);
        ready.swap(finished_);
        deliveryScheduled_ = false;
    }
    for (Pending& done : ready)
        guarded(done.message, [&] {
            if (done.reply.continuation && !done.message->ended())
                done.reply.continuation(done.message);
            else
                deliver(done.message, done.reply);
        });
}

void CloudService::relayChat(std::shared_ptr<PausedMessage> message, const nlohmann::json& chat,
                             bool isAnonymous) {
    auto request = ResponsesProvider::chatRequest(chat, ResponsesProvider::modelName(chat, isAnonymous));
    auto finished = std::make_shared<bool>(false);
    ProviderConnection::StreamHandlers handlers;
    handlers.started = [message](int status) {
        if (status >= 200 && status <= 299)
            message->beginStream();
        else
            message->answer(providerRefused(status));
    };
    handlers.event = [message, finished](const nlohmann::json& event) {
        bool goOn = false;
        guarded(message, [&] {
            for (const auto& chunk : ResponsesProvider::chatChunks(event, *finished))
                message->sendEvent(chunk);
            goOn = !*finished && !message->ended();
        });
        return goOn;
    };
    // Only the provider's last event ends an answer: a stream that stops
    // before it (a connection cut, a proxy giving up) has lost the rest.
    handlers.ended = [message, finished](bool) {
        if (!*finished)
            message->sendEvent(ResponsesProvider::failureChunk());
        message->endStream();
    };
    provider_->stream(request, message->cancellable(), std::move(handlers));
}

// On a worker: the run's state, then the provider plans on the main loop and
// a worker keeps the new state.
HttpReply CloudService::providerAgentStep(CloudStorage& storage, const CloudUserRecord& user,
                                          const nlohmann::json& body) {
    std::string runID = runIDOf(body);
    ResponsesProvider::AgentState state;
    if (body.contains("start")) {
        state.goal = body["start"]["goal"].get<std::string>();
    } else {
        auto stored = storedRunState(storage, runID, user);
        if (!stored)
            return runEnded();
        state = ResponsesProvider::AgentState::fromJson(*stored);
    }
    auto [page, outcome] = stepParts(body);
    if (auto stop = ResponsesProvider::agentStop(state, page, outcome))
        return savedStep(storage, runID, user.id, state.toJson(), std::move(*stop));
    HttpReply reply;
    reply.continuation = [this, body, runID, userId = user.id, state,
                          model =
                              ResponsesProvider::modelName(body, user.isAnonymous)](auto message) mutable {
        auto [page, outcome] = stepParts(body);
        auto request = ResponsesProvider::agentRequest(state, *page, outcome, model);
        provider_->request(request, message->cancellable(),
                           [this, message, body, runID, userId, state](auto answer) mutable {
                               if (message->ended())
                                   return;
                               if (!answer)
                                   return message->answer(providerRefused(answer.error()));
                               guarded(message, [&] {
                                   auto next =
                                       ResponsesProvider::agentAnswer(state, *answer, *stepParts(body).first);
                                   runOnStorage(message, [runID, userId, state = state.toJson(),
                                                          next = std::move(next)](CloudStorage& storage) {
                                       return savedStep(storage, runID, userId, state, next);
                                   });
                               });
                           });
    };
    return reply;
}

void CloudService::health(const Call& call) {
    answerFromStorage(call.message, [](CloudStorage& storage) {
        storage.checkReachable();
        return HttpReply::json({{"status", "ok"}});
    });
}

void CloudService::getSession(const Call& call) {
    answer(call.message, HttpReply::json(call.user ? nlohmann::json{{"user", userJson(*call.user)}}
                                                   : nlohmann::json(nullptr)));
}

void CloudService::signInAnonymously(const Call& call) {
    answerFromStorage(call.message, [](CloudStorage& storage) {
        CloudUserRecord user{Uuid::random().string(), true};
        std::string token = CloudTokens::newToken();
        storage.createUser(user, now());
        storage.createSession(*CloudTokens::hash(token), user.id, now());
        auto reply = HttpReply::json({{"user", userJson(user)}});
        reply.headers.emplace_back("set-auth-token", token);
        return reply;
    });
}

void CloudService::signOut(const Call& call) {
    answerFromStorage(call.message, [tokenHash = *call.request.tokenHash](CloudStorage& storage) {
        return HttpReply::json({{"success", storage.deleteSession(tokenHash)}});
    });
}

void CloudService::account(const Call& call) {
    nlohmann::json status = {
        {"hasAppleAccount", !call.user->isAnonymous},
        {"allowedModelIDs", HostedModels::allowedModelIDs(call.user->isAnonymous, modelProvider())}};
    if (call.user->isAnonymous)
        return answer(call.message, HttpReply::json(status));
    // The name the program shows the user as signed in.
    answerFromStorage(call.message, [status, userId = call.user->id](CloudStorage& storage) mutable {
        if (auto name = storage.accountName(userId))
            status["accountName"] = *name;
        return HttpReply::json(status);
    });
}

void CloudService::models(const Call& call) {
    answer(call.message, HttpReply::json(HostedModels::modelList(call.user->isAnonymous, modelProvider())));
}

void CloudService::makeIntent(const Call& call) {
    const Request& request = call.request;
    if (!isPlainHost(request.host)) {
        answer(call.message, HttpReply::error(400, "The request names no host."));
        return;
    }
    bool linking = request.path == "auth/native-apple/link-intent";
    std::optional<std::string> linkingToken = linking ? request.tokenHash : std::nullopt;
    answerFromStorage(call.message, [origin = scheme() + "://" + request.host, host = request.host,
                                     linkingToken](CloudStorage& storage) {
        return SignInPage::makeIntent(storage, origin, host, linkingToken, now());
    });
}

void CloudService::showSignInPage(const Call& call) {
    answerFromStorage(call.message,
                      [query = decodeForm(call.request.query), host = call.request.host](
                          CloudStorage& storage) { return SignInPage::show(storage, query, host, now()); });
}

void CloudService::submitSignInPage(const Call& call) {
    const Request& request = call.request;
    answerFromStorage(call.message,
                      [form = decodeForm(request.body), host = request.host, origin = request.origin,
                       ownOrigin = scheme() + "://" + request.host](CloudStorage& storage) {
                          return SignInPage::submit(storage, form, host, origin, ownOrigin, now());
                      });
}

void CloudService::exchangeCode(const Call& call) {
    answerFromStorage(call.message, [body = call.request.body](CloudStorage& storage) {
        return SignInPage::exchange(storage, body, now());
    });
}

void CloudService::chat(const Call& call) {
    auto checked = RequestChecks::chat(call.request.body, options_.requestLimits);
    if (!checked) {
        answer(call.message, checked.error());
        return;
    }
    soup_server_message_pause(call.message);
    auto paused = std::make_shared<PausedMessage>(call.message);
    if (provider_) {
        relayChat(std::move(paused), *checked, call.user->isAnonymous);
        return;
    }
    // The answer is written apart from the storage workers, so a long page
    // never holds up the calls that wait on the database.
    runOnAnswerers(std::move(paused), [body = std::make_shared<const nlohmann::json>(std::move(*checked))] {
        return HttpReply::stream(ExtractiveAnswerer::reply(*body));
    });
}

void CloudService::agent(const Call& call) {
    auto checked = RequestChecks::agentStep(call.request.body, options_.requestLimits);
    if (!checked) {
        answer(call.message, checked.error());
        return;
    }
    auto body = std::move(*checked);
    if (provider_) {
        answerFromStorage(call.message,
                          [this, body = std::move(body), user = *call.user](CloudStorage& storage) {
                              return providerAgentStep(storage, user, body);
                          });
        return;
    }
    answerFromStorage(call.message, [body = std::move(body), user = *call.user](CloudStorage& storage) {
        return agentStep(storage, user, body);
    });
}

} // namespace orvane::cloud

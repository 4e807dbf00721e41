#include "CloudService.h"

#include "AgentPlanner.h"
#include "CloudTokens.h"
#include "ExtractiveAnswerer.h"
#include "HostedModels.h"
#include "PausedMessage.h"
#include "RequestChecks.h"
#include "ResponsesProvider.h"
#include "SignInPage.h"

#include "models/Uuid.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <set>

namespace orvane::cloud {

namespace {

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
    GHashTable* table = g_uri_parse_params(text.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
    if (!table)
        return values;
    GHashTableIter iter;
    gpointer key = nullptr, value = nullptr;
    g_hash_table_iter_init(&iter, table);
    while (g_hash_table_iter_next(&iter, &key, &value))
        values[static_cast<const char*>(key)] = static_cast<const char*>(value);
    g_hash_table_unref(table);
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

HttpReply internalError() {
    return HttpReply::error(500, "The Orvane service could not complete that request.");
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
    CloudService* service;
    std::shared_ptr<PausedMessage> message;
    HttpReply reply;
};

CloudService::CloudService(CloudOptions options, StorageWorkers::Factory storage,
                           std::optional<ProviderSettings> provider)
    : options_(std::move(options)), workers_(std::move(storage), options_.storageWorkers),
      answerers_(options_.answerWorkers) {
    if (provider)
        provider_ = std::make_unique<ProviderConnection>(std::move(*provider));
}

CloudService::~CloudService() {
    if (purgeSource_)
        g_source_remove(purgeSource_);
    if (server_) {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
}

tl::expected<std::string, std::string> CloudService::listen() {
    GError* error = nullptr;
    GTlsCertificate* certificate = nullptr;
    if (options_.usesTLS()) {
        certificate = g_tls_certificate_new_from_files(options_.tlsCertificate.c_str(),
                                                       options_.tlsKey.c_str(), &error);
        if (!certificate) {
            std::string message = error->message;
            g_error_free(error);
            return tl::unexpected("cannot read the TLS certificate or key: " + message);
        }
    }
    server_ = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", "orvane-cloud", "tls-certificate",
                                       certificate, nullptr));
    if (certificate)
        g_object_unref(certificate);
    soup_server_add_handler(server_, "/api", &CloudService::handleRequest, this, nullptr);

    GInetAddress* address = options_.listenHost == "localhost"
                                ? g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4)
                                : g_inet_address_new_from_string(options_.listenHost.c_str());
    GSocketAddress* socketAddress =
        g_inet_socket_address_new(address, static_cast<guint16>(options_.listenPort));
    g_object_unref(address);
    bool listening = soup_server_listen(
        server_, socketAddress,
        options_.usesTLS() ? SOUP_SERVER_LISTEN_HTTPS : static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(socketAddress);
    if (!listening) {
        std::string message = error->message;
        g_error_free(error);
        return tl::unexpected("cannot listen on " + options_.listenHost + ":" +
                              std::to_string(options_.listenPort) + ": " + message);
    }
    int port = options_.listenPort;
    GSList* uris = soup_server_get_uris(server_);
    if (uris)
        port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // Expired sign-in attempts, codes and runs go now and then; any one of
    // several services may do it.
    purgeSource_ = g_timeout_add_seconds(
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
        this);
    std::string host = options_.listenHost.find(':') != std::string::npos ? "[" + options_.listenHost + "]"
                                                                          : options_.listenHost;
    return scheme() + "://" + host + ":" + std::to_string(port) + "/api";
}

void CloudService::handleRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                                 gpointer data) {
    auto* self = static_cast<CloudService*>(data);
    Request request;
    request.method = soup_server_message_get_method(message);
    std::string fullPath = path;
    if (fullPath.rfind("/api/", 0) != 0) {
        self->answer(message, HttpReply::error(404, "There is nothing here."));
        return;
    }
    request.path = fullPath.substr(5);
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
        GBytes* bytes = soup_message_body_flatten(body);
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        request.body.assign(data, size);
        g_bytes_unref(bytes);
    }
    // Nothing one request brings may end the service: whatever its handler
    // throws becomes its own 500. The exception's text is not logged, since
    // it may quote the request.
    try {
        self->route(message, request);
    } catch (const std::exception&) {
        g_warning("orvane-cloud: a call to /api/%s failed on an internal error", request.path.c_str());
        self->answer(message, internalError());
    }
}

void CloudService::answer(SoupServerMessage* message, const HttpReply& reply) {
    PausedMessage::setReply(message, reply);
}

void CloudService::answerFromStorage(SoupServerMessage* message, StorageWork work) {
    soup_server_message_pause(message);
    runOnStorage(std::make_shared<PausedMessage>(message), std::move(work));
}

void CloudService::runOnStorage(std::shared_ptr<PausedMessage> message, StorageWork work) {
    auto* pending = new Pending{this, std::move(message), {}};
    workers_.submit([pending, work = std::move(work)](StorageWorkers::Context& context) {
        try {
            pending->reply = work(context.storage());
        } catch (const StorageUnavailable&) {
            pending->reply = HttpReply::error(503, databaseDownText);
            pending->reply.headers.emplace_back("Retry-After", "2");
        } catch (const std::exception& error) {
            g_warning("orvane-cloud: a request failed: %s", error.what());
            pending->reply = internalError();
        }
        pending->service->finish(pending);
    });
}

void CloudService::runOnAnswerers(std::shared_ptr<PausedMessage> message, std::function<HttpReply()> work) {
    auto* pending = new Pending{this, std::move(message), {}};
    answerers_.submit([pending, work = std::move(work)](std::size_t) {
        try {
            pending->reply = work();
        } catch (const std::exception&) {
            g_warning("orvane-cloud: answering a call failed on an internal error");
            pending->reply = internalError();
        }
        pending->service->finish(pending);
    });
}

void CloudService::finish(Pending* pending) {
    // One wake-up of the main loop answers every reply that is ready by then,
    // rather than one wake-up per reply.
    {
        std::lock_guard lock(finishedMutex_);
        finished_.push_back(pending);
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
    std::vector<Pending*> ready;
    {
        std::lock_guard lock(finishedMutex_);
        ready.swap(finished_);
        deliveryScheduled_ = false;
    }
    for (Pending* done : ready) {
        guarded(done->message, [&] {
            if (done->reply.continuation && !done->message->ended())
                done->reply.continuation(done->message);
            else
                done->message->answer(done->reply);
        });
        delete done;
    }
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
    handlers.ended = [message, finished](bool complete) {
        if (!*finished && !complete)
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

void CloudService::route(SoupServerMessage* message, const Request& request) {
    const std::string& path = request.path;
    auto expect = [&](const char* method) {
        if (request.method == method)
            return true;
        answer(message, HttpReply::error(405, "That method is not allowed here."));
        return false;
    };
    // Calls that need a session answer 401 without one, before any work.
    auto withSession = [&](std::function<HttpReply(CloudStorage&, const CloudUserRecord&)> work) {
        if (!request.tokenHash) {
            answer(message, sessionRequired());
            return;
        }
        answerFromStorage(message,
                          [tokenHash = *request.tokenHash, work = std::move(work)](CloudStorage& storage) {
                              auto user = storage.sessionUser(tokenHash);
                              return user ? work(storage, *user) : sessionRequired();
                          });
    };

    if (path == "auth/get-session") {
        if (!expect("GET"))
            return;
        if (!request.tokenHash) {
            answer(message, HttpReply::json(nullptr));
            return;
        }
        answerFromStorage(message, [tokenHash = *request.tokenHash](CloudStorage& storage) {
            auto user = storage.sessionUser(tokenHash);
            return HttpReply::json(user ? nlohmann::json{{"user", userJson(*user)}}
                                        : nlohmann::json(nullptr));
        });
    } else if (path == "auth/sign-in/anonymous") {
        if (!expect("POST"))
            return;
        answerFromStorage(message, [](CloudStorage& storage) {
            CloudUserRecord user{Uuid::random().string(), true};
            std::string token = CloudTokens::newToken();
            storage.createUser(user, now());
            storage.createSession(*CloudTokens::hash(token), user.id, now());
            auto reply = HttpReply::json({{"user", userJson(user)}});
            reply.headers.emplace_back("set-auth-token", token);
            return reply;
        });
    } else if (path == "auth/sign-out") {
        if (!expect("POST"))
            return;
        if (!request.tokenHash) {
            answer(message, sessionRequired());
            return;
        }
        answerFromStorage(message, [tokenHash = *request.tokenHash](CloudStorage& storage) {
            return HttpReply::json({{"success", storage.deleteSession(tokenHash)}});
        });
    } else if (path == "account") {
        if (!expect("GET"))
            return;
        withSession([provider = modelProvider()](CloudStorage&, const CloudUserRecord& user) {
            return HttpReply::json(
                {{"hasAppleAccount", !user.isAnonymous},
                 {"allowedModelIDs", HostedModels::allowedModelIDs(user.isAnonymous, provider)}});
        });
    } else if (path == "ai/models") {
        if (!expect("GET"))
            return;
        withSession([provider = modelProvider()](CloudStorage&, const CloudUserRecord& user) {
            return HttpReply::json(HostedModels::modelList(user.isAnonymous, provider));
        });
    } else if (path == "auth/native-apple/link-intent" || path == "auth/native-apple/sign-in-intent") {
        if (!expect("POST"))
            return;
        if (!isPlainHost(request.host)) {
            answer(message, HttpReply::error(400, "The request names no host."));
            return;
        }
        bool linking = path == "auth/native-apple/link-intent";
        if (linking && !request.tokenHash) {
            answer(message, sessionRequired());
            return;
        }
        std::optional<std::string> linkingToken = linking ? request.tokenHash : std::nullopt;
        answerFromStorage(message, [origin = scheme() + "://" + request.host, host = request.host,
                                    linkingToken](CloudStorage& storage) {
            return SignInPage::makeIntent(storage, origin, host, linkingToken, now());
        });
    } else if (path == SignInPage::path) {
        if (request.method != "GET" && !expect("POST"))
            return;
        if (request.method == "GET") {
            answerFromStorage(
                message, [query = decodeForm(request.query), host = request.host](CloudStorage& storage) {
                    return SignInPage::show(storage, query, host, now());
                });
            return;
        }
        answerFromStorage(message,
                          [form = decodeForm(request.body), host = request.host, origin = request.origin,
                           ownOrigin = scheme() + "://" + request.host](CloudStorage& storage) {
                              return SignInPage::submit(storage, form, host, origin, ownOrigin, now());
                          });
    } else if (path == "auth/native-apple/exchange") {
        if (!expect("POST"))
            return;
        answerFromStorage(message, [body = request.body](CloudStorage& storage) {
            return SignInPage::exchange(storage, body, now());
        });
    } else if (path == "ai/chat") {
        if (!expect("POST"))
            return;
        auto checked = RequestChecks::chat(request.body, options_.requestLimits);
        if (!checked) {
            answer(message, checked.error());
            return;
        }
        auto body = std::move(*checked);
        if (provider_) {
            withSession([this, body = std::move(body)](CloudStorage&, const CloudUserRecord& user) {
                HttpReply reply;
                reply.continuation = [this, body, anonymous = user.isAnonymous](auto paused) {
                    relayChat(std::move(paused), body, anonymous);
                };
                return reply;
            });
            return;
        }
        // The answer is written apart from the storage workers, so a long page
        // never holds up the calls that wait on the database.
        withSession([this, body = std::make_shared<const nlohmann::json>(std::move(body))](
                        CloudStorage&, const CloudUserRecord&) {
            HttpReply reply;
            reply.continuation = [this, body](auto paused) {
                runOnAnswerers(std::move(paused),
                               [body] { return HttpReply::stream(ExtractiveAnswerer::reply(*body)); });
            };
            return reply;
        });
    } else if (path == "ai/agent") {
        if (!expect("POST"))
            return;
        auto checked = RequestChecks::agentStep(request.body, options_.requestLimits);
        if (!checked) {
            answer(message, checked.error());
            return;
        }
        auto body = std::move(*checked);
        if (provider_) {
            withSession([this, body = std::move(body)](CloudStorage& storage, const CloudUserRecord& user) {
                return providerAgentStep(storage, user, body);
            });
            return;
        }
        withSession([body = std::move(body)](CloudStorage& storage, const CloudUserRecord& user) {
            return agentStep(storage, user, body);
        });
    } else {
        answer(message, HttpReply::error(404, "There is nothing here."));
    }
}

} // namespace orvane::cloud

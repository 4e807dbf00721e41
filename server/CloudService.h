#pragma once

#include "CloudOptions.h"
#include "CloudStorage.h"
#include "HttpReply.h"
#include "ProviderConnection.h"
#include "StorageWorkers.h"
#include "WorkerPool.h"

#include <libsoup/soup.h>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::cloud {

// The HTTP side of the service on libsoup's server, on the default main
// loop. Every request that needs the database is paused, handed to a storage
// worker and answered when the worker is done; nothing about a session is
// kept in memory, so any number of services can share one database. With a
// provider, chat and agent steps go to it; without, the service answers
// from what it is given.
class CloudService {
public:
    CloudService(CloudOptions options, StorageWorkers::Factory storage,
                 std::optional<ProviderSettings> provider = std::nullopt);
    ~CloudService();
    CloudService(const CloudService&) = delete;
    CloudService& operator=(const CloudService&) = delete;

    // Starts listening; the base URL of the API ("https://host:port/api"),
    // or an error text.
    tl::expected<std::string, std::string> listen();

    // A request as the handlers see it.
    struct Request {
        std::string method;
        std::string path; // below "/api/", such as "auth/get-session"
        std::string body;
        std::string query;
        std::string host;   // the Host the client called, "name" or "name:port"
        std::string origin; // the Origin header, or empty
        std::string contentType;
        // The hash of the bearer token, when the request carries a well-formed one.
        std::optional<std::string> tokenHash;
        bool hasAuthorization = false;
    };

    // Storage work that answers a request; runs on a worker.
    using StorageWork = std::function<HttpReply(CloudStorage&)>;

private:
    struct Pending;
    static void handleRequest(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer);
    void route(SoupServerMessage* message, const Request& request);
    void answer(SoupServerMessage* message, const HttpReply& reply);
    // Pauses the message and answers it from a worker.
    void answerFromStorage(SoupServerMessage* message, StorageWork work);
    void runOnStorage(std::shared_ptr<PausedMessage> message, StorageWork work);
    // Answers a paused message from work that needs no storage, on a thread
    // of the answer workers.
    void runOnAnswerers(std::shared_ptr<PausedMessage> message, std::function<HttpReply()> work);
    // Streams the provider's reply to a chat request as the service's events.
    void relayChat(std::shared_ptr<PausedMessage> message, const nlohmann::json& chat, bool isAnonymous);
    HttpReply providerAgentStep(CloudStorage& storage, const CloudUserRecord& user,
                                const nlohmann::json& body);
    // Called on a worker when a paused message's answer is ready.
    void finish(Pending* pending);
    void deliverFinished();

    // The provider whose models the service offers: the one it forwards to,
    // or every provider when it answers by itself.
    std::string modelProvider() const { return provider_ ? "openai" : ""; }
    std::string scheme() const { return options_.usesTLS() ? "https" : "http"; }

    CloudOptions options_;
    StorageWorkers workers_;
    std::unique_ptr<ProviderConnection> provider_;
    SoupServer* server_ = nullptr;
    guint purgeSource_ = 0;
    std::mutex finishedMutex_;
    std::vector<Pending*> finished_;
    bool deliveryScheduled_ = false;
    // Last: its threads end first, before what their jobs reach.
    WorkerPool answerers_;
};

} // namespace orvane::cloud

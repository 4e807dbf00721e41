#pragma once

#include "AddressRateLimit.h"
#include "CloudOptions.h"
#include "CloudStorage.h"
#include "HttpReply.h"
#include "ProviderConnection.h"
#include "StorageWorkers.h"
#include "WorkerPool.h"

#include "platform/GObjectRef.h"
#include "platform/ScopedSignalHandler.h"
#include "platform/ScopedSource.h"

#include <libsoup/soup.h>
#include <tl/expected.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::cloud {

class ConnectionWatch;

// The HTTP side of the service on libsoup's server, on the default main
// loop. Each call is found in the route table as soon as its head has come:
// its session is looked up and its size checked before its body is read.
// Every request that needs the database is paused, handed to a storage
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

    // What a route asks of a call before its body is read.
    enum class Access {
        open,            // anyone
        token,           // a well-formed bearer token (401 without)
        optionalSession, // the token's session is looked up when there is one
        session,         // a session (401 without)
    };
    enum class BodySize { small, page };

    // One call the service answers; the session's user, when the route looks
    // one up and the request has one.
    struct Call {
        SoupServerMessage* message = nullptr;
        const Request& request;
        const std::optional<CloudUserRecord>& user;
    };
    struct Route {
        std::string_view path;
        std::string_view method;
        Access access;
        BodySize body;
        // Counted against the client address's sign-in calls.
        bool limitedPerAddress;
        void (CloudService::*handle)(const Call&);
    };

private:
    struct Pending;
    struct Exchange;

    static void headersArrived(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer);
    static void handleRequest(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer);
    static void requestEnded(SoupServer*, SoupServerMessage*, gpointer);
    static void requestAborted(SoupServer*, SoupServerMessage*, gpointer);
    static void chunkArrived(SoupServerMessage*, GBytes*, gpointer);

    // Refuses a call before or while its body comes: an answer libsoup sends
    // once it has read a body that is known to be small, else the answer and
    // the connection's close.
    void refuseEarly(SoupServerMessage* message, const HttpReply& reply);
    void refuseAndClose(SoupServerMessage* message, const HttpReply& reply);
    void lookUpSession(SoupServerMessage* message, const std::string& tokenHash, bool required);
    // False when the body was refused (and the connection is closing).
    bool admitBody(SoupServerMessage* message);
    void logRequest(SoupServerMessage* message, int status);
    void watchListener();
    SoupServerListenOptions listenOptions() const {
        return options_.usesTLS() ? SOUP_SERVER_LISTEN_HTTPS : static_cast<SoupServerListenOptions>(0);
    }

    void answer(SoupServerMessage* message, const HttpReply& reply);
    // Answers a paused message: through refuseEarly while its body is unread.
    void deliver(const std::shared_ptr<PausedMessage>& message, const HttpReply& reply);
    // Pauses the message and answers it from a worker.
    void answerFromStorage(SoupServerMessage* message, StorageWork work);
    void runOnStorage(std::shared_ptr<PausedMessage> message, StorageWork work);
    // Logs the database going away (with why) and coming back, once each.
    void noteDatabase(bool reachable, const char* reason = nullptr);
    // A worker that cannot connect: the database away, or at its limit of
    // connections (said once).
    void noteUnavailable(const StorageUnavailable& away);
    // Answers a paused message from work that needs no storage, on a thread
    // of the answer workers.
    void runOnAnswerers(std::shared_ptr<PausedMessage> message, std::function<HttpReply()> work);
    // Streams the provider's reply to a chat request as the service's events.
    void relayChat(std::shared_ptr<PausedMessage> message, const nlohmann::json& chat, bool isAnonymous);
    HttpReply providerAgentStep(CloudStorage& storage, const CloudUserRecord& user,
                                const nlohmann::json& body);
    // Called on a worker when a paused message's answer is ready.
    void finish(Pending pending);
    void deliverFinished();

    // The routes.
    void health(const Call& call);
    void getSession(const Call& call);
    void signInAnonymously(const Call& call);
    void signOut(const Call& call);
    void account(const Call& call);
    void models(const Call& call);
    void makeIntent(const Call& call);
    void showSignInPage(const Call& call);
    void submitSignInPage(const Call& call);
    void exchangeCode(const Call& call);
    void chat(const Call& call);
    void agent(const Call& call);

    static const Route routes[];

    // The provider whose models the service offers: the one it forwards to,
    // or every provider when it answers by itself.
    std::string modelProvider() const { return provider_ ? "openai" : ""; }
    std::string scheme() const { return options_.usesTLS() ? "https" : "http"; }

    CloudOptions options_;
    // Before the workers, whose jobs set it.
    std::atomic<bool> databaseReachable_ = true;
    std::atomic<bool> connectionLimitNoted_ = false;
    std::atomic<bool> stopping_ = false;
    StorageWorkers workers_;
    std::unique_ptr<ProviderConnection> provider_;
    AddressRateLimit signIns_;
    GObjectRef<SoupServer> server_;
    std::unique_ptr<ConnectionWatch> connections_;
    GObjectRef<GSocket> listenSocket_;
    ScopedSource listenerWatch_;
    ScopedSource relisten_;
    // Told once until a request comes in again.
    bool acceptStalled_ = false;
    ScopedSignalHandler finishedHandler_;
    ScopedSignalHandler abortedHandler_;
    ScopedSource purgeSource_;
    std::mutex finishedMutex_;
    std::vector<Pending> finished_;
    bool deliveryScheduled_ = false;
    // Last: its threads end first, before what their jobs reach.
    WorkerPool answerers_;
};

} // namespace orvane::cloud

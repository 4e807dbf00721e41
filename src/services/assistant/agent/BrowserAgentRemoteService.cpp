/*
 * Sends the steps of a browser agent run to the hosted service and hands each answer to a
 * completion. start() and resume() build the two kinds of request, and advance() signs and sends
 * them. The returned Step and the pending callback share one State, whose done is both the
 * completion and the sign that the step is still active. Dropping or cancelling the Step clears
 * done, so a late answer finds nobody to tell. Failures before sending are delivered from the main
 * loop, as real answers are.
 */
#include "services/assistant/agent/BrowserAgentRemoteService.h"

#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "services/cloud/AccountKeychain.h"
#include "services/cloud/CloudAPI.h"
#include "services/cloud/CloudEndpoints.h"
#include "services/cloud/CloudHttpSession.h"
#include "services/cloud/CloudServiceAddress.h"

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace orvane {

struct BrowserAgentRemoteService::Step::State {
    Completion done;
    GObjectRef<SoupMessage> message;
    GObjectRef<GCancellable> cancellable = adoptGObject(g_cancellable_new());
    guint idleSource = 0;
    // Where the step went, for the user's sentence when it cannot get there.
    std::string service;

    // Runs the completion once; a cancelled step has none left.
    void finish(Result result) {
        // The completion is moved out and cleared before it runs, because it may replace or drop
        // the Step, which calls cancel() on this same State. Inside the completion, isActive() is
        // already false.
        auto completion = std::move(done);
        done = nullptr;
        if (completion)
            completion(std::move(result));
    }

    // Clears done first, so that whatever still arrives is ignored. Removing the idle source also
    // deletes its Pending and with it one reference to this State; the caller must hold another.
    void cancel() {
        done = nullptr;
        if (idleSource) {
            g_source_remove(idleSource);
            idleSource = 0;
        }
        g_cancellable_cancel(cancellable.get());
    }
};

namespace {

using State = BrowserAgentRemoteService::Step::State;
using Result = BrowserAgentRemoteService::Result;

tl::unexpected<KivoReplyError> failure(KivoReplyError error) {
    return tl::unexpected(std::move(error));
}

// Hands a result to the completion on the loop's next turn.
void finishLater(const std::shared_ptr<State>& state, Result result) {
    struct Pending {
        std::shared_ptr<State> state;
        Result result;
    };
    // Waiting a turn lets start() or resume() return first, so the caller holds its Step before
    // the completion runs. The source id is kept so that cancel() can withdraw the result.
    state->idleSource = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            // Zeroed before finish(), as a completion that cancels the step would otherwise remove
            // the source that is running. Pending itself is deleted by the destroy notification.
            pending->state->idleSource = 0;
            pending->state->finish(std::move(pending->result));
            return G_SOURCE_REMOVE;
        },
        new Pending{state, std::move(result)}, +[](gpointer data) { delete static_cast<Pending*>(data); });
}

// The text of the service's refusal: its "error" when that is text.
std::string refusalText(const std::string& body) {
    // A body that is not JSON parses to a discarded value, which is no object, and so ends in the
    // general sentence.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object())
        if (auto found = json.find("error"); found != json.end() && found->is_string())
            return found->get<std::string>();
    return tr("Kivo could not continue the browser task.");
}

// The order of the checks decides the error. Status 0 means no HTTP answer; 401 also announces
// that the session has ended; 500 with {"error":"busy"} gives a server error saying "busy"; 200
// with an empty body is dataCorrupted.
Result answerOf(guint status, const std::string& body) {
    if (status < 100)
        return failure(RemoteKivoError::invalidResponse());
    if (status == SOUP_STATUS_UNAUTHORIZED) {
        NotificationCenter::defaultCenter().post(CloudAPI::cloudSessionUnauthorized);
        return failure(RemoteKivoError::sessionExpired());
    }
    if (status < 200 || status > 299)
        return failure(RemoteKivoError::server(refusalText(body), static_cast<int>(status)));
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded())
        return failure(DecodingError{DecodingError::Kind::dataCorrupted, ""});
    auto response = BrowserAgentRunResponse::fromJson(json);
    if (!response)
        return failure(response.error());
    return std::move(*response);
}

void stepAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    // Frees the heap copy made in advance() and keeps one reference here, so the State outlives a
    // completion that drops its Step.
    std::unique_ptr<std::shared_ptr<State>> holder(static_cast<std::shared_ptr<State>*>(data));
    std::shared_ptr<State> state = std::move(*holder);
    GError* error = nullptr;
    GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
    if (!bytes) {
        // A cancelled step has no completion left to tell.
        auto transport = KivoReplyError::Transport::taking(error);
        transport.service = state->service;
        state->finish(failure(std::move(transport)));
        return;
    }
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // GLib may give a null pointer for empty bytes, which std::string must not be built from.
    std::string body(text ? text : "", size);
    g_bytes_unref(bytes);
    // Tested before answerOf(), so a 401 for a step that was cancelled meanwhile posts no session
    // notification.
    if (!state->done)
        return;
    state->finish(answerOf(soup_message_get_status(state->message.get()), body));
}

} // namespace

// Assigning a new step cancels the one held until now, without running its completion.
BrowserAgentRemoteService::Step& BrowserAgentRemoteService::Step::operator=(Step&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

// The caller must keep the returned Step for as long as it wants the answer; letting it go cancels
// the request.
BrowserAgentRemoteService::Step::~Step() {
    cancel();
}

// state_ is released only after State::cancel() has returned, which keeps the State alive while
// the idle source gives up its reference. A second call does nothing.
void BrowserAgentRemoteService::Step::cancel() {
    if (state_)
        state_->cancel();
    state_.reset();
}

bool BrowserAgentRemoteService::Step::isActive() const {
    return state_ && state_->done;
}

BrowserAgentRemoteService::Step BrowserAgentRemoteService::start(const Uuid& runID, const std::string& goal,
                                                                 const BrowserAgentPage& page,
                                                                 Completion done) {
    // "start" opens a run and "outcome" continues it; the same runID in both ties them together.
    return advance({{"runID", runID.string()}, {"start", {{"goal", goal}, {"page", page.toJson()}}}},
                   std::move(done));
}

BrowserAgentRemoteService::Step BrowserAgentRemoteService::resume(const Uuid& runID,
                                                                  const BrowserAgentActionOutcome& outcome,
                                                                  Completion done) {
    return advance({{"runID", runID.string()}, {"outcome", outcome.toJson()}}, std::move(done));
}

// Each early failure goes through finishLater(), so the completion does not run inside this call,
// and the Step returned with it can still be cancelled. A new check added here must do the same.
BrowserAgentRemoteService::Step BrowserAgentRemoteService::advance(const nlohmann::json& request,
                                                                   Completion done) {
    auto state = std::make_shared<Step::State>();
    state->done = std::move(done);
    auto token = AccountKeychain::accessToken();
    if (!token) {
        finishLater(state, failure(RemoteKivoError::missingAccountSession()));
        return Step(state);
    }
    std::string body;
    try {
        body = request.dump();
    } catch (const nlohmann::json::exception&) {
        // Text that is not UTF-8 cannot travel as JSON.
        finishLater(state, failure(KivoReplyError::Encoding{
                               tr("The data couldn't be written because it isn't in the correct format.")}));
        return Step(state);
    }
    auto endpoints = CloudEndpoints::current();
    GError* error = nullptr;
    SoupSession* session = CloudHttpSession::shared(endpoints.agentTimeLimit, &error);
    if (!session) {
        finishLater(state, failure(KivoReplyError::Transport::taking(error)));
        return Step(state);
    }
    auto url = CloudAPI::aiAgentRunURL();
    if (!url) {
        finishLater(state, failure(KivoReplyError::Transport{
                               G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, url.error(), {}}));
        return Step(state);
    }
    // Stored before sending, because stepAnswered() has only the State to name the service from.
    state->service = CloudServiceAddress::displayName(*url);
    state->message = adoptGObject(soup_message_new("POST", url->absoluteString().c_str()));
    if (!state->message) {
        finishLater(state, failure(KivoReplyError::Transport{G_IO_ERROR,
                                                             G_IO_ERROR_INVALID_ARGUMENT,
                                                             tr("The hosted service's address is not valid."),
                                                             {}}));
        return Step(state);
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(state->message.get());
    soup_message_headers_replace(headers, "Content-Type", "application/json");
    soup_message_headers_replace(headers, "Authorization", ("Bearer " + *token).c_str());
    // g_bytes_new copies the text and the message takes its own reference, so neither body nor
    // bytes has to last until the request is sent.
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(state->message.get(), "application/json", bytes);
    g_bytes_unref(bytes);
    // The heap copy of the pointer keeps the State alive until stepAnswered() runs, which happens
    // after a cancel too.
    soup_session_send_and_read_async(session, state->message.get(), G_PRIORITY_DEFAULT,
                                     state->cancellable.get(), stepAnswered,
                                     new std::shared_ptr<State>(state));
    return Step(state);
}

} // namespace orvane

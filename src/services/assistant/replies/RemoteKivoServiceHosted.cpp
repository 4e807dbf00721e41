// The hosted service's chat.
#include "services/assistant/replies/RemoteKivoService.h"

#include "models/AIModelCatalog.h"
#include "models/KivoContextBudget.h"
#include "platform/Localization.h"
#include "services/assistant/KivoPreferences.h"
#include "services/assistant/replies/EventStreamRelay.h"
#include "services/assistant/replies/OrvaneEventReader.h"
#include "services/cloud/AccountKeychain.h"
#include "services/cloud/CloudAPI.h"
#include "services/cloud/CloudEndpoints.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

namespace orvane {

namespace {

using Continuation = std::shared_ptr<RemoteKivoStream::Continuation>;

// Sends the parts as separate JSON fields, where the direct path flattens them into one text. The
// ordered type keeps the fields in the order they are added here.
nlohmann::ordered_json chatPayload(const std::string& prompt, const AIPageContext& context,
                                   const std::vector<AIConversationTurn>& recentTurns,
                                   const std::optional<std::string>& modelID, AIReasoningEffort effort) {
    // Made an object at once, so a context without any field is sent as {} and not as null. A
    // field that is present but empty is still sent.
    nlohmann::ordered_json page = nlohmann::ordered_json::object();
    if (context.title)
        page["title"] = *context.title;
    if (context.url)
        page["url"] = *context.url;
    if (context.text)
        page["text"] = *context.text;
    // An explicit array keeps an empty history as [] and not null. All turns go along here, blank
    // ones too, and a role other than assistant is written as "user".
    auto history = nlohmann::ordered_json::array();
    for (const auto& turn : recentTurns)
        history.push_back({{"role", turn.role == AIConversationTurn::Role::assistant ? "assistant" : "user"},
                           {"text", turn.text}});
    nlohmann::ordered_json payload = {
        {"message", prompt}, {"context", std::move(page)}, {"history", std::move(history)}};
    // With no model chosen the field is left out altogether, not sent empty.
    if (modelID)
        payload["modelID"] = *modelID;
    payload["reasoningEffort"] = AIReasoningEfforts::rawValue(effort);
    return payload;
}

} // namespace

// Works in the same order as streamDirectResponse, but with the account's token in place of a
// provider key. The checks run one after another, and the first to fail ends the stream.
RemoteKivoStream RemoteKivoService::streamOrvaneResponse(const std::string& prompt,
                                                         const AIPageContext& context,
                                                         const std::vector<AIConversationTurn>& recentTurns,
                                                         Handlers handlers) {
    return RemoteKivoStream::start(std::move(handlers), [prompt, context,
                                                         recentTurns](const Continuation& stream) {
        auto token = AccountKeychain::accessToken();
        if (!token)
            return stream->finish(RemoteKivoError::missingAccountSession());
        // Empty when the user has picked no model. The budget then uses an empty id under the name
        // "Automatic", and chatPayload omits the id.
        auto modelID = KivoPreferences::hostedModelID();
        // Limits only the catalogue knows; the hosted list is not asked.
        auto budgetModel =
            AIModelCatalog::hostedModel(modelID.value_or(""), "", modelID.value_or("Automatic"), std::nullopt,
                                        std::nullopt, std::nullopt);
        auto fitted = KivoContextBudget::fittedContext(context, prompt, recentTurns, budgetModel);
        if (!fitted)
            return stream->finish(fitted.error());
        // A bad address is reported as a transport error under GIO's invalid-argument code, so it
        // takes the same route as a failed connection.
        auto url = CloudAPI::aiChatURL();
        if (!url)
            return stream->finish(
                KivoReplyError::Transport{G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, url.error(), {}});
        KivoRequest request;
        request.url = url->absoluteString();
        request.headers = {{"Content-Type", "application/json"},
                           {"Accept", "text/event-stream"},
                           {"Authorization", "Bearer " + *token}};
        // dump() throws when a string is not valid UTF-8, which page text or a prompt could cause.
        // It is caught here because this work runs inside a GLib callback, and an exception must
        // not pass through C code.
        try {
            request.body =
                chatPayload(prompt, *fitted, recentTurns, modelID, KivoPreferences::reasoningEffort()).dump();
        } catch (const nlohmann::json::exception&) {
            return stream->finish(KivoReplyError::Encoding{
                tr("The data couldn't be written because it isn't in the correct format.")});
        }
        auto endpoints = CloudEndpoints::current();
        // The last member is empty: errors go to the stream without the rewriting that the direct
        // path does for the user's key.
        EventStreamRelay relay{endpoints.chatTimeLimit,
                               endpoints.trustedCertificates,
                               EventStreamRequest::Credentials::hostedSession,
                               {}};
        relay.run(stream, request, std::make_unique<OrvaneEventReader>());
    });
}

} // namespace orvane

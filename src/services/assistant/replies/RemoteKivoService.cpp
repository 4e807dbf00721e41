/*
 * Chooses where a reply comes from and passes the handlers on to that source. A fixture of the
 * test mode is looked for first and bypasses the connection preference; otherwise the preference
 * decides between the personal key and the hosted service.
 */
#include "services/assistant/replies/RemoteKivoService.h"

#include "services/assistant/KivoPreferences.h"

#include <glib.h>

#include <cstdlib>
#include <string_view>

namespace orvane {

namespace {

// The fixture of the test mode, when the test mode is on.
std::string_view testFixture() {
    // Only the exact value "1" turns the test mode on; otherwise the empty result matches no
    // fixture name below.
    const char* testing = std::getenv("ORVANE_UI_TESTING");
    if (!testing || std::string_view(testing) != "1")
        return {};
    const char* fixture = std::getenv("ORVANE_UI_TESTING_FIXTURE");
    // A string_view must not be built from null, so an unset variable becomes empty. The view
    // points into the environment, so it is for immediate use.
    return fixture ? fixture : "";
}

bool isAgentFixture(std::string_view fixture) {
    return fixture == "ask-agent-navigation" || fixture == "ask-agent-normalized-navigation" ||
           fixture == "ask-agent-selection";
}

} // namespace

RemoteKivoStream RemoteKivoService::streamResponse(const std::string& prompt, const AIPageContext& context,
                                                   const std::vector<AIConversationTurn>& recentTurns,
                                                   Handlers handlers) {
    auto fixture = testFixture();
    if (fixture == "ask-streaming")
        return uiTestingStreamingResponse(std::move(handlers));
    // These fixtures echo the prompt as the browser-control goal and finish at once. The lambda
    // holds its own copy of the prompt, independent of the caller's reference.
    if (isAgentFixture(fixture))
        return RemoteKivoStream::start(std::move(handlers), [prompt](const auto& stream) {
            stream->yield(RemoteKivoEvent::browserControl(prompt));
            stream->finish();
        });
    if (KivoPreferences::connection() == KivoConnection::personalKey)
        return streamDirectResponse(prompt, context, recentTurns, std::move(handlers));
    return streamOrvaneResponse(prompt, context, recentTurns, std::move(handlers));
}

RemoteKivoStream RemoteKivoService::uiTestingStreamingResponse(Handlers handlers) {
    return RemoteKivoStream::start(
        std::move(handlers), [](const std::shared_ptr<RemoteKivoStream::Continuation>& stream) {
            stream->yield(RemoteKivoEvent::textDelta("Streaming response started."));
            // The second piece comes only if nobody stopped listening meanwhile
            // (sign-out does).
            auto* pending = new std::weak_ptr<RemoteKivoStream::Continuation>(stream);
            // The timer owns the heap-allocated weak pointer, and its destroy notify frees it
            // whether the timer fires or is removed first. Being weak, it does not keep the reply
            // alive for the 30 seconds.
            guint source = g_timeout_add_seconds_full(
                G_PRIORITY_DEFAULT, 30,
                +[](gpointer data) -> gboolean {
                    if (auto stream =
                            static_cast<std::weak_ptr<RemoteKivoStream::Continuation>*>(data)->lock()) {
                        // The handler is emptied before finishing, so the source is not removed by
                        // id from its own callback; the return value below takes it off.
                        stream->onTermination({});
                        stream->yield(
                            RemoteKivoEvent::textDelta(" This should never appear after sign-out."));
                        stream->finish();
                    }
                    return G_SOURCE_REMOVE;
                },
                pending,
                +[](gpointer data) {
                    delete static_cast<std::weak_ptr<RemoteKivoStream::Continuation>*>(data);
                });
            // A reply stopped early takes its timer with it, so the second piece is never sent.
            stream->onTermination([source] { g_source_remove(source); });
        });
}

} // namespace orvane

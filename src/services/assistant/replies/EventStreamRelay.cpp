/*
 * Connects a request to a reply stream: lines go through the reader, whose events are yielded to
 * the stream, and the request's end finishes it.
 */
#include "services/assistant/replies/EventStreamRelay.h"

#include "services/cloud/CloudHttpSession.h"

#include <gio/gio.h>

namespace orvane {

void EventStreamRelay::run(const std::shared_ptr<RemoteKivoStream::Continuation>& stream,
                           const KivoRequest& request, std::unique_ptr<KivoEventReader> reader) const {
    // Copied so that the callback does not depend on this relay still existing when the request
    // ends.
    auto failure = this->failure;
    auto end = [stream, failure](std::optional<KivoReplyError> error) {
        if (error && failure)
            error = failure(std::move(*error));
        stream->finish(std::move(error));
    };
    GError* error = nullptr;
    SoupSession* session = CloudHttpSession::shared(timeLimit, trustedCertificates, &error);
    if (!session)
        return end(KivoReplyError::Transport::taking(error));
    // Two handlers use the reader, and std::function needs copyable captures, so ownership becomes
    // shared.
    std::shared_ptr<KivoEventReader> lineReader = std::move(reader);
    auto yield = [stream](RemoteKivoEvent event) { stream->yield(std::move(event)); };
    auto sent = EventStreamRequest::send(
        session, request, credentials,
        {[lineReader, yield](std::string_view line) { return lineReader->readLine(line, yield); },
         [lineReader] { return lineReader->hasEnded(); }, end});
    // The captured pointer keeps the request reachable for cancelling.
    stream->onTermination([sent] { sent->cancel(); });
}

} // namespace orvane

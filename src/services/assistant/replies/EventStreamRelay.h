#pragma once

#include "services/assistant/replies/EventStreamRequest.h"
#include "services/assistant/replies/KivoEventReader.h"
#include "services/assistant/replies/RemoteKivoStream.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace orvane {

// Runs a connection's request into its reply: sends it through the shared
// session of that time limit and trust store, hands each line of the
// answer to the connection's reader, and ends the reply with the request.
// A consumer that stops listening stops the request.
struct EventStreamRelay {
    std::chrono::seconds timeLimit;
    std::filesystem::path trustedCertificates;
    EventStreamRequest::Credentials credentials;
    // Applied to the error a reply ends with, if any (a provider's text is
    // cleaned of key material there).
    std::function<KivoReplyError(KivoReplyError)> failure;

    void run(const std::shared_ptr<RemoteKivoStream::Continuation>& stream, const KivoRequest& request,
             std::unique_ptr<KivoEventReader> reader) const;
};

} // namespace orvane

#pragma once

#include "models/DecodingError.h"
#include "models/KivoContextBudgetError.h"
#include "services/assistant/replies/RemoteKivoError.h"
#include "services/cloud/CloudError.h"

#include <string>
#include <variant>

namespace orvane {

// How a reply ended early: refused by the service or provider, too large
// for the model, or the failure of the layer below, unchanged: the
// connection (a GLib error: no connection, time limit, TLS), a line that did
// not decode, or a request that could not be encoded.
class KivoReplyError {
public:
    using Transport = CloudError::Transport;
    using Encoding = CloudError::Encoding;

    KivoReplyError(RemoteKivoError error) : error_(std::move(error)) {}
    KivoReplyError(KivoContextBudgetError error) : error_(error) {}
    KivoReplyError(Transport error) : error_(std::move(error)) {}
    KivoReplyError(DecodingError error) : error_(std::move(error)) {}
    KivoReplyError(Encoding error) : error_(std::move(error)) {}

    const RemoteKivoError* remoteError() const { return std::get_if<RemoteKivoError>(&error_); }
    const KivoContextBudgetError* budgetError() const { return std::get_if<KivoContextBudgetError>(&error_); }
    const Transport* transportError() const { return std::get_if<Transport>(&error_); }
    const DecodingError* decodingError() const { return std::get_if<DecodingError>(&error_); }
    const Encoding* encodingError() const { return std::get_if<Encoding>(&error_); }

    // The text the user reads.
    std::string description() const;

private:
    std::variant<RemoteKivoError, KivoContextBudgetError, Transport, DecodingError, Encoding> error_;
};

} // namespace orvane

/*
 * Picks the text of whichever error the variant holds, by trying its alternatives in turn.
 */
#include "services/assistant/replies/KivoReplyError.h"

namespace orvane {

std::string KivoReplyError::description() const {
    if (const auto* remote = remoteError())
        return remote->errorDescription();
    if (const auto* budget = budgetError())
        return KivoContextBudgetErrors::errorDescription(*budget);
    if (const auto* transport = transportError())
        return transport->message;
    if (const auto* decoding = decodingError())
        return decoding->description();
    // The four others are ruled out by now; a new alternative needs its own test above.
    return encodingError()->message;
}

} // namespace orvane

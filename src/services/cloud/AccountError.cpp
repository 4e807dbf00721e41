/*
 * Turns an account failure into the sentence the user reads. The unauthorized and server kinds
 * carry their own message, which passes through unchanged; the other four give a fixed text
 * through tr().
 */
#include "services/cloud/AccountError.h"

#include "platform/Localization.h"

namespace orvane {

std::string AccountError::errorDescription() const {
    switch (kind_) {
    case Kind::unauthorized:
    case Kind::server:
        return message_;
    case Kind::appleAccountAlreadyLinked:
        return tr("This account is already connected to another Orvane account.");
    case Kind::invalidResponse:
        return tr("Orvane returned an invalid response.");
    case Kind::keychainUnavailable:
        return tr("Orvane could not save your session in the keyring.");
    case Kind::sessionExpired:
        return tr("Your Orvane session has expired.");
    }
    // Reached only by a value outside the enum.
    return {};
}

} // namespace orvane

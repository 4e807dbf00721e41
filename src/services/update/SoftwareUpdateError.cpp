/*
 * Builds the text for an update error: a translated sentence chosen by the code, followed by the
 * untranslated detail in brackets when there is one.
 */
#include "services/update/SoftwareUpdateError.h"

#include "platform/Localization.h"

namespace orvane {

std::string SoftwareUpdateError::localizedDescription() const {
    std::string text;
    // All eleven codes have a case and there is no default, so a compiler that warns about
    // unhandled enumerators can point out a new one. A code without a case would yield only its
    // detail.
    switch (code) {
    case Code::noFeedAddress:
        text = tr("No update feed address is set.");
        break;
    case Code::noSigningKey:
        text = tr("No update signing key is set.");
        break;
    case Code::invalidSigningKey:
        text = tr("The update signing key is not a valid Ed25519 public key.");
        break;
    case Code::feedUnavailable:
        text = tr("The update feed could not be loaded.");
        break;
    case Code::malformedFeed:
        text = tr("The update feed could not be read.");
        break;
    case Code::noUpdateAvailable:
        text = tr("You're up to date.");
        break;
    case Code::downloadFailed:
        text = tr("The update could not be downloaded.");
        break;
    case Code::signatureInvalid:
        text = tr("The update's signature is not valid, so it was not installed.");
        break;
    case Code::noInstallation:
        text = tr("There is no user-local installation of Orvane to update.");
        break;
    case Code::installFailed:
        text = tr("The update could not be installed.");
        break;
    case Code::relaunchFailed:
        text = tr("The update was installed, but Orvane could not restart.");
        break;
    }
    // For example, feedUnavailable with "HTTP status 404" gives "The update feed could not be
    // loaded. (HTTP status 404)".
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

} // namespace orvane

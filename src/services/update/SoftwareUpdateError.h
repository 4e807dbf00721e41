#pragma once

#include <string>

namespace orvane {

// Why an update step did not happen. The description is what a log line or a
// person reads; none of these is shown to the user by the update service.
struct SoftwareUpdateError {
    enum class Code {
        noFeedAddress,
        noSigningKey,
        invalidSigningKey,
        feedUnavailable,
        malformedFeed,
        noUpdateAvailable,
        downloadFailed,
        signatureInvalid,
        noInstallation,
        installFailed,
        relaunchFailed,
    };

    Code code;
    std::string detail; // the underlying reason, may be empty

    std::string localizedDescription() const;
};

} // namespace orvane

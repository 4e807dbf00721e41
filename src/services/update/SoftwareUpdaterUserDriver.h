#pragma once

#include "platform/Bytes.h"
#include "services/update/SoftwareUpdateError.h"
#include "services/update/SoftwareUpdateFeed.h"

#include <cstdint>
#include <functional>

namespace orvane {

// How the user driver answers an offered update.
enum class SoftwareUpdateChoice { install, dismiss, skip };
using SoftwareUpdateReply = std::function<void(SoftwareUpdateChoice)>;

struct SoftwareUpdatePermissionResponse {
    bool automaticUpdateChecks = false;
    bool sendSystemProfile = false;
};

// What the updater knows about an offered update when it shows it.
struct SoftwareUpdateState {
    bool userInitiated = false;
};

// The object the updater calls at each step of a check and an install. Every
// call comes on the main loop; replies and acknowledgements may be called
// later, at most once each (a stale reply does nothing).
class SoftwareUpdaterUserDriver {
public:
    virtual ~SoftwareUpdaterUserDriver() = default;

    virtual void showUpdatePermissionRequest(std::function<void(SoftwareUpdatePermissionResponse)> reply) = 0;
    virtual void showUserInitiatedUpdateCheck(std::function<void()> cancellation) = 0;
    virtual void showUpdateFound(const SoftwareUpdateItem& item, const SoftwareUpdateState& state,
                                 SoftwareUpdateReply reply) = 0;
    virtual void showUpdateReleaseNotes(const Bytes& data) = 0;
    virtual void showUpdateReleaseNotesFailedToDownload(const SoftwareUpdateError& error) = 0;
    virtual void showUpdateNotFound(const SoftwareUpdateError& error,
                                    std::function<void()> acknowledgement) = 0;
    virtual void showUpdaterError(const SoftwareUpdateError& error,
                                  std::function<void()> acknowledgement) = 0;
    virtual void showDownloadInitiated(std::function<void()> cancellation) = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t expectedContentLength) = 0;
    virtual void showDownloadDidReceiveData(std::uint64_t length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showExtractionReceivedProgress(double progress) = 0;
    virtual void showReadyToInstallAndRelaunch(SoftwareUpdateReply reply) = 0;
    virtual void showInstallingUpdate(bool applicationTerminated,
                                      std::function<void()> retryTerminatingApplication) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledgement) = 0;
    virtual void showUpdateInFocus() = 0;
    virtual void dismissUpdateInstallation() = 0;
};

} // namespace orvane

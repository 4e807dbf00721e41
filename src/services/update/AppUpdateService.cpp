/*
 * Turns the updater's callbacks into an offered version, an installing flag and an automatic flag,
 * and emits changed_ when one of them changes after construction. An offer that arrives unasked is
 * parked in pendingUpdateReply_ until openAvailableUpdate answers it. With nothing parked,
 * openAvailableUpdate sets installOnNextUpdateFound_ and lets the running check, or one it starts,
 * accept the offer. Errors and an empty check clear that flag, and dismissal drops the parked
 * reply. In UI testing no updater exists, so code that uses updater_ has to rule out that mode
 * first.
 */
#include "services/update/AppUpdateService.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <cstdlib>

namespace orvane {

namespace {
constexpr const char* kLogCategory = "SoftwareUpdate";
}

AppUpdateService::Options AppUpdateService::Options::fromEnvironment(Preferences& preferences) {
    Options options;
    options.isUITesting = Paths::isUITesting();
    if (const char* version = std::getenv("ORVANE_UI_TESTING_UPDATE_VERSION"))
        options.uiTestingUpdateVersion = std::string(version);
    // The preferences are captured by reference, so they must outlive these options and the
    // updater made from them.
    options.makeUpdater = [&preferences](SoftwareUpdaterUserDriver& driver) {
        return std::make_unique<SoftwareUpdater>(driver, preferences, SoftwareUpdater::Host::standard());
    };
    return options;
}

AppUpdateService::AppUpdateService(Options options)
    : isUITestingFixture_(options.isUITesting), isUpdaterActive_(!options.isUITesting) {
    if (isUITestingFixture_) {
        if (options.uiTestingUpdateVersion)
            availableUpdate_ = AppUpdate{*options.uiTestingUpdateVersion};
        return;
    }
    // start() can call back into this object while the constructor still runs; the members have
    // their initial values by then. A failed start is logged and the updater kept, so a later
    // check can still be asked for.
    updater_ = options.makeUpdater(*this);
    if (auto started = updater_->start(); !started)
        Log::error(kLogCategory, std::string(SoftwareUpdater::frameworkName) +
                                     " updater failed to start: " + started.error().localizedDescription());
    else
        updaterStarted_ = true;
    // Read after start(), which may just have stored the answer given by
    // showUpdatePermissionRequest.
    automaticUpdatesEnabled_ = updater_->automaticallyChecksForUpdates();
}

AppUpdateService::~AppUpdateService() = default;

bool AppUpdateService::checksAutomatically() const {
    return updaterStarted_ && updater_ && updater_->automaticallyChecksForUpdates();
}

void AppUpdateService::setAvailableUpdate(std::optional<AppUpdate> update) {
    // A repeated check that finds the same version again stays silent.
    if (availableUpdate_ == update)
        return;
    availableUpdate_ = std::move(update);
    changed_.emit();
}

void AppUpdateService::setInstalling(bool installing) {
    if (isInstallingUpdate_ == installing)
        return;
    isInstallingUpdate_ = installing;
    changed_.emit();
}

void AppUpdateService::openAvailableUpdate() {
    if (isInstallingUpdate_)
        return;
    setInstalling(true);
    if (isUITestingFixture_)
        return;
    if (pendingUpdateReply_) {
        // Moved out before the call, because answering can lead the updater back into this object,
        // where the member may be cleared or replaced.
        auto reply = std::move(pendingUpdateReply_);
        pendingUpdateReply_ = nullptr;
        reply(SoftwareUpdateChoice::install);
        return;
    }
    // A check already under way is not started twice; its showUpdateFound sees the flag and
    // installs.
    installOnNextUpdateFound_ = true;
    if (!updater_->sessionInProgress())
        updater_->checkForUpdates();
}

void AppUpdateService::setAutomaticUpdatesEnabled(bool enabled) {
    if (isUpdaterActive_) {
        updater_->setAutomaticallyChecksForUpdates(enabled);
        updater_->setAutomaticallyDownloadsUpdates(enabled);
    }
    if (automaticUpdatesEnabled_ != enabled) {
        automaticUpdatesEnabled_ = enabled;
        changed_.emit();
    }
}

void AppUpdateService::showUpdatePermissionRequest(
    std::function<void(SoftwareUpdatePermissionResponse)> reply) {
    // Answers at once with automatic checks on, without asking anyone.
    reply(SoftwareUpdatePermissionResponse{true, false});
}

void AppUpdateService::showUserInitiatedUpdateCheck(std::function<void()>) {}

void AppUpdateService::showUpdateFound(const SoftwareUpdateItem& item, const SoftwareUpdateState&,
                                       SoftwareUpdateReply reply) {
    // Listeners hear of the version before the reply is given. If one calls openAvailableUpdate
    // from the signal, the flag it sets is seen just below.
    setAvailableUpdate(AppUpdate{item.displayVersion});
    if (installOnNextUpdateFound_ || isInstallingUpdate_) {
        installOnNextUpdateFound_ = false;
        reply(SoftwareUpdateChoice::install);
        return;
    }
    pendingUpdateReply_ = std::move(reply);
}

void AppUpdateService::showUpdateReleaseNotes(const Bytes&) {}
void AppUpdateService::showUpdateReleaseNotesFailedToDownload(const SoftwareUpdateError&) {}

void AppUpdateService::showUpdateNotFound(const SoftwareUpdateError&, std::function<void()> acknowledgement) {
    installOnNextUpdateFound_ = false;
    // Both values are cleared under a single signal, and before the acknowledgement, which ends
    // the updater's session and re-enters dismissUpdateInstallation.
    bool changed = isInstallingUpdate_ || availableUpdate_;
    isInstallingUpdate_ = false;
    availableUpdate_.reset();
    if (changed)
        changed_.emit();
    acknowledgement();
}

void AppUpdateService::showUpdaterError(const SoftwareUpdateError& error,
                                        std::function<void()> acknowledgement) {
    Log::error(kLogCategory, std::string(SoftwareUpdater::frameworkName) +
                                 " update failed: " + error.localizedDescription());
    installOnNextUpdateFound_ = false;
    setInstalling(false);
    acknowledgement();
}

void AppUpdateService::showDownloadInitiated(std::function<void()>) {}
void AppUpdateService::showDownloadDidReceiveExpectedContentLength(std::uint64_t) {}
void AppUpdateService::showDownloadDidReceiveData(std::uint64_t) {}
void AppUpdateService::showDownloadDidStartExtractingUpdate() {}
void AppUpdateService::showExtractionReceivedProgress(double) {}

void AppUpdateService::showReadyToInstallAndRelaunch(SoftwareUpdateReply reply) {
    // The choice was made when the offer was accepted, so there is no second question.
    reply(SoftwareUpdateChoice::install);
}

void AppUpdateService::showInstallingUpdate(bool, std::function<void()>) {}

void AppUpdateService::showUpdateInstalledAndRelaunched(bool, std::function<void()> acknowledgement) {
    acknowledgement();
}

void AppUpdateService::showUpdateInFocus() {}

void AppUpdateService::dismissUpdateInstallation() {
    // The offer stays published; opening it later finds no reply and goes through a new check.
    pendingUpdateReply_ = nullptr;
}

} // namespace orvane

#pragma once

#include "models/AppUpdate.h"
#include "services/update/SoftwareUpdater.h"

#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// The process's software updates as three published values for the windows:
// the offered update, whether an install runs, and whether updates are
// automatic. It is the updater's user driver and shows nothing itself.
class AppUpdateService final : public SoftwareUpdaterUserDriver {
public:
    struct Options {
        bool isUITesting = false;
        // ORVANE_UI_TESTING_UPDATE_VERSION, when present (even empty).
        std::optional<std::string> uiTestingUpdateVersion;
        std::function<std::unique_ptr<SoftwareUpdater>(SoftwareUpdaterUserDriver&)> makeUpdater;

        // The updater over these preferences.
        static Options fromEnvironment(Preferences& preferences);
    };
    explicit AppUpdateService(Options options);
    ~AppUpdateService() override;

    const std::optional<AppUpdate>& availableUpdate() const { return availableUpdate_; }
    bool isInstallingUpdate() const { return isInstallingUpdate_; }
    bool automaticUpdatesEnabled() const { return automaticUpdatesEnabled_; }
    // Emitted after any of the three published values changes.
    sigc::signal<void()>& signalChanged() { return changed_; }

    void openAvailableUpdate();
    void setAutomaticUpdatesEnabled(bool enabled);
    // The window's appear and disappear hooks; checks run on the updater's own schedule.
    void startCheckingForUpdates() {}
    void stopCheckingForUpdates() {}

    bool isUpdaterActive() const { return isUpdaterActive_; }
    // The updater started (its feed and signing key are set) and checks on
    // its own schedule.
    bool checksAutomatically() const;
    SoftwareUpdater* updater() const { return updater_.get(); }

    // SoftwareUpdaterUserDriver
    void showUpdatePermissionRequest(std::function<void(SoftwareUpdatePermissionResponse)> reply) override;
    void showUserInitiatedUpdateCheck(std::function<void()> cancellation) override;
    void showUpdateFound(const SoftwareUpdateItem& item, const SoftwareUpdateState& state,
                         SoftwareUpdateReply reply) override;
    void showUpdateReleaseNotes(const Bytes& data) override;
    void showUpdateReleaseNotesFailedToDownload(const SoftwareUpdateError& error) override;
    void showUpdateNotFound(const SoftwareUpdateError& error, std::function<void()> acknowledgement) override;
    void showUpdaterError(const SoftwareUpdateError& error, std::function<void()> acknowledgement) override;
    void showDownloadInitiated(std::function<void()> cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t expectedContentLength) override;
    void showDownloadDidReceiveData(std::uint64_t length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double progress) override;
    void showReadyToInstallAndRelaunch(SoftwareUpdateReply reply) override;
    void showInstallingUpdate(bool applicationTerminated,
                              std::function<void()> retryTerminatingApplication) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledgement) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

private:
    void setAvailableUpdate(std::optional<AppUpdate> update);
    void setInstalling(bool installing);

    std::optional<AppUpdate> availableUpdate_;
    bool isInstallingUpdate_ = false;
    bool automaticUpdatesEnabled_ = true;
    SoftwareUpdateReply pendingUpdateReply_;
    bool installOnNextUpdateFound_ = false;
    bool isUITestingFixture_ = false;
    bool isUpdaterActive_ = true;
    bool updaterStarted_ = false;
    std::unique_ptr<SoftwareUpdater> updater_;
    sigc::signal<void()> changed_;
};

} // namespace orvane

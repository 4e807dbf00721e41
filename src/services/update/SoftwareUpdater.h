#pragma once

#include "platform/GObjectRef.h"
#include "platform/LifetimeToken.h"
#include "platform/Preferences.h"
#include "platform/Scheduler.h"
#include "services/update/SoftwareUpdateError.h"
#include "services/update/SoftwareUpdaterUserDriver.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

typedef struct _SoupSession SoupSession;

namespace orvane {

// The program's own software-update layer: reads the update feed (a setting),
// downloads the offered program, checks its Ed25519 signature against the
// public key (a setting) and only then replaces the user-local installation
// and relaunches it. It talks to its user through a SoftwareUpdaterUserDriver.
class SoftwareUpdater {
public:
    static constexpr const char* frameworkName = "Orvane Software Update";

    // Settings (preferences keys).
    static constexpr const char* feedURLKey = "Orvane.SoftwareUpdate.FeedURL";
    static constexpr const char* publicKeyKey = "Orvane.SoftwareUpdate.PublicKey";         // base64, 32 bytes
    static constexpr const char* installPrefixKey = "Orvane.SoftwareUpdate.InstallPrefix"; // default ~/.local
    static constexpr const char* automaticChecksKey = "Orvane.SoftwareUpdate.AutomaticChecks";
    static constexpr const char* automaticDownloadsKey = "Orvane.SoftwareUpdate.AutomaticDownloads";
    static constexpr const char* relaunchedVersionKey = "Orvane.SoftwareUpdate.RelaunchedVersion";

    static constexpr Seconds firstCheckDelay{60};
    static constexpr Seconds checkInterval{24 * 60 * 60};

    using Relauncher = std::function<tl::expected<void, std::string>(const std::filesystem::path& program)>;

    struct Host {
        std::string currentVersion;
        std::shared_ptr<Scheduler> scheduler;
        // Starts the given program once this process has ended, then ends it.
        Relauncher relaunch;
        // How long connecting, and each wait for the server, may take: a
        // server that never answers ends the check or the download.
        std::chrono::seconds networkTimeLimit{60};
        // The most a download may bring: a server sending without end would
        // otherwise fill the memory. A release whose feed gives its length is
        // held to that length too.
        std::uint64_t artifactSizeLimit = std::uint64_t{1} << 30;
        std::uint64_t feedSizeLimit = std::uint64_t{1} << 20;

        static Host standard();
    };

    SoftwareUpdater(SoftwareUpdaterUserDriver& driver, Preferences& preferences, Host host);
    ~SoftwareUpdater();
    SoftwareUpdater(const SoftwareUpdater&) = delete;
    SoftwareUpdater& operator=(const SoftwareUpdater&) = delete;

    // Asks for permission to check automatically on first use, schedules the
    // automatic checks and reports a finished install. Fails when the feed
    // address or the signing key is missing; the updater stays usable.
    tl::expected<void, SoftwareUpdateError> start();

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool enabled);

    bool sessionInProgress() const;
    void checkForUpdates();
    // What the automatic schedule runs; replaces an offer still waiting for an answer.
    void checkForUpdatesInBackground();

    // The program that an install replaces: <install prefix>/bin/orvane.
    std::filesystem::path installedProgram() const;

private:
    struct Session;
    enum class Phase { checking, awaitingReply, downloading, readyToInstall, installing };

    void beginSession(bool userInitiated);
    void endSession(bool dismiss);
    void fail(const std::shared_ptr<Session>& session, SoftwareUpdateError error);
    void receiveFeed(const std::shared_ptr<Session>& session, tl::expected<Bytes, std::string> body);
    void download(const std::shared_ptr<Session>& session);
    void receiveArtifact(const std::shared_ptr<Session>& session, tl::expected<Bytes, std::string> body);
    void install(const std::shared_ptr<Session>& session);
    void scheduleAutomaticCheck(Seconds delay);
    void fetch(const std::shared_ptr<Session>& session, const std::string& url, std::uint64_t sizeLimit,
               std::function<void(tl::expected<Bytes, std::string>)> done);
    tl::expected<Bytes, SoftwareUpdateError> signingKey() const;
    // A reply that acts once, while the session is current and still in the phase.
    SoftwareUpdateReply replyFor(const std::shared_ptr<Session>& session, Phase phase,
                                 void (SoftwareUpdater::*onInstall)(const std::shared_ptr<Session>&));
    // Runs the action only while the session is the current one.
    std::function<void()> whileCurrent(const std::shared_ptr<Session>& session, std::function<void()> action);

    SoftwareUpdaterUserDriver& driver_;
    Preferences& preferences_;
    Host host_;
    GObjectRef<SoupSession> soup_;
    std::shared_ptr<Session> session_;
    ScheduledTask automaticCheck_;
    LifetimeToken lifetime_;
};

} // namespace orvane

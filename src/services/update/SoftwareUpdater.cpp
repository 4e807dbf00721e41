/*
 * Runs update sessions from feed to relaunch: fetch the feed, offer a newer version, download it,
 * verify its signature, replace the installed program and start it again. One Session at a time
 * lives in session_, and its phase says which driver reply is still valid. Driver calls may answer
 * or cancel before they return, so state is set before them and session_ is compared again after
 * those that are followed by more work. Network results and replies hold the session weakly and do
 * nothing once it has ended. A timer starts background checks through the same path.
 */
#include "services/update/SoftwareUpdater.h"

#include "BuildConfig.h"
#include "platform/GLibError.h"
#include "platform/Paths.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace orvane {

namespace fs = std::filesystem;

// One run from check to relaunch. session_ is its lasting owner; callbacks keep weak pointers, and
// a running step may hold it a little longer.
struct SoftwareUpdater::Session {
    bool userInitiated = false;
    Phase phase = Phase::checking;
    std::optional<SoftwareUpdateItem> item;
    Bytes artifact;
    GObjectRef<GCancellable> cancellable = adoptGObject(g_cancellable_new());

    // Ending a session stops its fetch: the pending read completes as cancelled and its result is
    // dropped.
    ~Session() { g_cancellable_cancel(cancellable.get()); }
};

namespace {

using Code = SoftwareUpdateError::Code;

// Waits in a shell for this process to end, so the new instance does not hand
// itself to the old one, then runs the program. The path is an argument, never
// part of the script text.
tl::expected<void, std::string> relaunchAfterExit(const fs::path& program) {
    std::string pid = std::to_string(getpid());
    std::string path = program.string();
    // After the script, sh takes the next argument as $0, the program, and the one after as $1,
    // the process id. kill -0 sends no signal and only tests whether the process still exists.
    const gchar* argv[] = {
        "/bin/sh",    "-c",        "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$0\"",
        path.c_str(), pid.c_str(), nullptr};
    GLibError error;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                       nullptr, error.out()))
        return tl::unexpected(error.message());
    // Quits only once the waiting shell has been spawned, so a failed spawn leaves this instance
    // running.
    if (GApplication* application = g_application_get_default())
        g_application_quit(application);
    return {};
}

constexpr gsize readChunk = 256 * 1024;

// A download read piece by piece, so that one larger than its limit stops
// there instead of being held whole first.
struct PendingFetch {
    // Called once with the body or an error, and not at all when the fetch was cancelled.
    std::function<void(tl::expected<Bytes, std::string>)> done;
    GObjectRef<SoupMessage> message;
    GObjectRef<GInputStream> stream;
    GObjectRef<GCancellable> cancellable; // the session's: cancelled when it ends
    std::uint64_t sizeLimit = 0;
    Bytes body;

    void finish(tl::expected<Bytes, std::string> result) {
        if (stream)
            g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        done(std::move(result));
    }
    std::string tooLarge() const { return "larger than " + std::to_string(sizeLimit) + " bytes"; }
};

// Declared ahead because chunkRead and readNext call each other, one round per chunk.
void readNext(std::unique_ptr<PendingFetch> pending);

void chunkRead(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the ownership that readNext released, so each early return below frees the fetch.
    std::unique_ptr<PendingFetch> pending(static_cast<PendingFetch*>(data));
    GLibError error;
    GLibPtr<GBytes, g_bytes_unref> chunk(
        g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
    if (!chunk) {
        // A cancelled fetch belongs to a session (or an updater) that is gone.
        if (!error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED))
            pending->finish(tl::unexpected(error.message()));
        return;
    }
    gsize size = 0;
    auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
    // An empty chunk is the end of the stream; the body is complete.
    if (size == 0) {
        Bytes body = std::move(pending->body);
        pending->finish(std::move(body));
        return;
    }
    // Checked before appending, so the body stays within the limit. With a limit of 1000 and 900
    // bytes held, a chunk of 100 is accepted and one of 101 ends the fetch.
    if (pending->body.size() + size > pending->sizeLimit) {
        pending->finish(tl::unexpected(pending->tooLarge()));
        return;
    }
    pending->body.insert(pending->body.end(), bytes, bytes + size);
    readNext(std::move(pending));
}

void readNext(std::unique_ptr<PendingFetch> pending) {
    // Both pointers are taken before the call: release() empties the unique_ptr, and the order in
    // which arguments are evaluated is not fixed.
    GInputStream* stream = pending->stream.get();
    GCancellable* cancellable = pending->cancellable.get();
    g_input_stream_read_bytes_async(stream, readChunk, G_PRIORITY_DEFAULT, cancellable, chunkRead,
                                    pending.release());
}

void fetchStarted(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingFetch> pending(static_cast<PendingFetch*>(data));
    GLibError error;
    auto stream = adoptGObject(soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
    if (!stream) {
        if (!error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED))
            pending->finish(tl::unexpected(error.message()));
        return;
    }
    pending->stream = std::move(stream);
    SoupMessage* message = pending->message.get();
    guint status = soup_message_get_status(message);
    // An HTTP error still arrives as a successful send with a readable stream, so the status has
    // to be tested separately.
    if (status < 200 || status > 299) {
        pending->finish(tl::unexpected("HTTP status " + std::to_string(status)));
        return;
    }
    goffset announced = soup_message_headers_get_content_length(soup_message_get_response_headers(message));
    // Only an early way out for a server that announces its size. The length is 0 when not
    // announced, and chunkRead counts the bytes that really come.
    if (announced > 0 && static_cast<std::uint64_t>(announced) > pending->sizeLimit) {
        pending->finish(tl::unexpected(pending->tooLarge()));
        return;
    }
    pending->message.reset();
    readNext(std::move(pending));
}

} // namespace

SoftwareUpdater::Host SoftwareUpdater::Host::standard() {
    return Host{ORVANE_VERSION, Scheduler::mainLoop(), relaunchAfterExit};
}

SoftwareUpdater::SoftwareUpdater(SoftwareUpdaterUserDriver& driver, Preferences& preferences, Host host)
    : driver_(driver), preferences_(preferences), host_(std::move(host)) {
    // Must come before the signature check uses libsodium. It returns 1 when already initialised,
    // so only a negative result is a failure.
    if (sodium_init() < 0)
        g_warning("libsodium could not be initialised");
    soup_ = adoptGObject(soup_session_new());
    soup_session_set_user_agent(soup_.get(), "Orvane/" ORVANE_VERSION);
    // Without a limit a feed or download that never answers holds the session
    // for good: no later check runs, and the card stays on "Installing Update…".
    soup_session_set_timeout(soup_.get(), static_cast<guint>(host_.networkTimeLimit.count()));
}

SoftwareUpdater::~SoftwareUpdater() {
    // The timer goes first so no new check begins; dropping the session then cancels its fetch.
    automaticCheck_.cancel();
    session_.reset();
}

tl::expected<void, SoftwareUpdateError> SoftwareUpdater::start() {
    // install() stores this version just before relaunching. It is removed before the comparison
    // so that it is reported at most once, and not at all if a different version is running.
    if (auto relaunched = preferences_.string(relaunchedVersionKey)) {
        preferences_.remove(relaunchedVersionKey);
        if (*relaunched == host_.currentVersion)
            driver_.showUpdateInstalledAndRelaunched(true, [] {});
    }
    // No stored choice yet, so the driver is asked. It may answer during the call, which the test
    // below then sees, or later, when the updater may be gone.
    if (!preferences_.boolean(automaticChecksKey)) {
        auto alive = lifetime_.observer();
        driver_.showUpdatePermissionRequest([this, alive](SoftwareUpdatePermissionResponse response) {
            if (alive.isAlive())
                setAutomaticallyChecksForUpdates(response.automaticUpdateChecks);
        });
    }
    if (automaticallyChecksForUpdates())
        scheduleAutomaticCheck(firstCheckDelay);

    // Reported last: a missing address or key does not undo the schedule set above, and
    // beginSession tests both again for each check.
    if (!preferences_.string(feedURLKey) || !Url::parse(*preferences_.string(feedURLKey)))
        return tl::unexpected(SoftwareUpdateError{Code::noFeedAddress, {}});
    if (auto key = signingKey(); !key)
        return tl::unexpected(key.error());
    return {};
}

bool SoftwareUpdater::automaticallyChecksForUpdates() const {
    return preferences_.boolean(automaticChecksKey).value_or(false);
}

void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool enabled) {
    preferences_.setBool(automaticChecksKey, enabled);
    // Switching on restarts the wait from the first delay, even if a later check was already
    // scheduled.
    if (enabled)
        scheduleAutomaticCheck(firstCheckDelay);
    else
        automaticCheck_.cancel();
}

bool SoftwareUpdater::automaticallyDownloadsUpdates() const {
    return preferences_.boolean(automaticDownloadsKey).value_or(false);
}

void SoftwareUpdater::setAutomaticallyDownloadsUpdates(bool enabled) {
    preferences_.setBool(automaticDownloadsKey, enabled);
}

bool SoftwareUpdater::sessionInProgress() const {
    return session_ != nullptr;
}

void SoftwareUpdater::checkForUpdates() {
    // A session in any phase blocks a second one; the driver is only asked to bring it forward.
    if (session_) {
        driver_.showUpdateInFocus();
        return;
    }
    beginSession(true);
}

void SoftwareUpdater::checkForUpdatesInBackground() {
    // A session that is fetching, installing or showing its result is left alone.
    if (session_ && session_->phase != Phase::awaitingReply)
        return;
    // An offer nobody answered is replaced: its reply goes stale.
    if (session_)
        endSession(true);
    beginSession(false);
}

// An absent or empty prefix means ~/.local, giving ~/.local/bin/orvane; a prefix of /opt/app gives
// /opt/app/bin/orvane.
fs::path SoftwareUpdater::installedProgram() const {
    auto prefix = preferences_.string(installPrefixKey);
    fs::path base = prefix && !prefix->empty() ? fs::path(*prefix) : Paths::homeDirectory() / ".local";
    return base / "bin" / "orvane";
}

void SoftwareUpdater::scheduleAutomaticCheck(Seconds delay) {
    // At most one check is scheduled; a new one replaces the old.
    automaticCheck_.cancel();
    auto alive = lifetime_.observer();
    automaticCheck_ = host_.scheduler->schedule(delay, [this, alive] {
        if (!alive.isAlive())
            return;
        checkForUpdatesInBackground();
        // Each run books the next one, which makes the single timer repeat.
        scheduleAutomaticCheck(checkInterval);
    });
}

// Wraps an action so that it runs only while the given session is the current one. A callback kept
// by the driver neither prolongs the session nor acts on a later one. The lock is tested before
// session_, so this is not touched once the session is gone.
std::function<void()> SoftwareUpdater::whileCurrent(const std::shared_ptr<Session>& session,
                                                    std::function<void()> action) {
    std::weak_ptr<Session> weak = session;
    return [this, weak, action = std::move(action)] {
        auto current = weak.lock();
        if (current && current == session_)
            action();
    };
}

// Builds the driver's reply for one phase. Accepting moves the phase on, so a second call to the
// same reply does nothing; any choice other than install ends the session.
SoftwareUpdateReply
SoftwareUpdater::replyFor(const std::shared_ptr<Session>& session, Phase phase,
                          void (SoftwareUpdater::*onInstall)(const std::shared_ptr<Session>&)) {
    std::weak_ptr<Session> weak = session;
    return [this, weak, phase, onInstall](SoftwareUpdateChoice choice) {
        auto current = weak.lock();
        if (!current || current != session_ || current->phase != phase)
            return;
        if (choice == SoftwareUpdateChoice::install)
            (this->*onInstall)(current);
        else
            endSession(true);
    };
}

void SoftwareUpdater::beginSession(bool userInitiated) {
    auto session = std::make_shared<Session>();
    session->userInitiated = userInitiated;
    // Set before the driver is told, because its cancellation is compared with session_.
    session_ = session;
    if (userInitiated)
        driver_.showUserInitiatedUpdateCheck(whileCurrent(session, [this] { endSession(true); }));
    if (session != session_)
        return;
    auto feed = preferences_.string(feedURLKey);
    auto feedURL = feed ? Url::parse(*feed) : std::nullopt;
    if (!feedURL)
        return fail(session, {Code::noFeedAddress, {}});
    if (auto key = signingKey(); !key)
        return fail(session, key.error());
    // The same guard as whileCurrent, written out because this callback takes an argument.
    std::weak_ptr<Session> weak = session;
    fetch(session, feedURL->absoluteString(), host_.feedSizeLimit,
          [this, weak](tl::expected<Bytes, std::string> body) {
              if (auto current = weak.lock(); current && current == session_)
                  receiveFeed(current, std::move(body));
          });
}

void SoftwareUpdater::endSession(bool dismiss) {
    // Cleared before the driver is told, so a call it makes from there finds no session and can
    // begin a new one.
    session_.reset();
    if (dismiss)
        driver_.dismissUpdateInstallation();
}

// The session stays in place until the driver acknowledges the error; until then checkForUpdates
// only asks for focus.
void SoftwareUpdater::fail(const std::shared_ptr<Session>& session, SoftwareUpdateError error) {
    driver_.showUpdaterError(error, whileCurrent(session, [this] { endSession(true); }));
}

void SoftwareUpdater::receiveFeed(const std::shared_ptr<Session>& session,
                                  tl::expected<Bytes, std::string> body) {
    if (!body)
        return fail(session, {Code::feedUnavailable, body.error()});
    auto feedURL = Url::parse(*preferences_.string(feedURLKey));
    auto item = SoftwareUpdateFeed::parse(std::string(body->begin(), body->end()), *feedURL);
    if (!item)
        return fail(session, item.error());
    // An equal version counts as no update: a feed with "1.4.0" offers nothing to a running "1.4".
    if (SoftwareUpdateFeed::compareVersions(item->displayVersion, host_.currentVersion) <= 0) {
        driver_.showUpdateNotFound({Code::noUpdateAvailable, {}},
                                   whileCurrent(session, [this] { endSession(true); }));
        return;
    }
    // Item and phase are stored first because the driver may accept inside showUpdateFound, which
    // runs download() at once.
    session->item = *item;
    session->phase = Phase::awaitingReply;
    driver_.showUpdateFound(*item, SoftwareUpdateState{session->userInitiated},
                            replyFor(session, Phase::awaitingReply, &SoftwareUpdater::download));
}

void SoftwareUpdater::download(const std::shared_ptr<Session>& session) {
    session->phase = Phase::downloading;
    driver_.showDownloadInitiated(whileCurrent(session, [this] { endSession(true); }));
    if (session != session_)
        return;
    // The announced length can lower the limit but not raise it: with a length of 123 the fetch
    // stops as soon as it would pass 123 bytes.
    std::uint64_t sizeLimit =
        std::min(session->item->length.value_or(host_.artifactSizeLimit), host_.artifactSizeLimit);
    std::weak_ptr<Session> weak = session;
    fetch(session, session->item->artifactURL.absoluteString(), sizeLimit,
          [this, weak](tl::expected<Bytes, std::string> body) {
              if (auto current = weak.lock(); current && current == session_)
                  receiveArtifact(current, std::move(body));
          });
}

void SoftwareUpdater::receiveArtifact(const std::shared_ptr<Session>& session,
                                      tl::expected<Bytes, std::string> body) {
    if (!body)
        return fail(session, {Code::downloadFailed, body.error()});
    const auto& item = *session->item;
    // Both progress calls come after the whole body has arrived, so the driver sees one step.
    driver_.showDownloadDidReceiveExpectedContentLength(item.length.value_or(body->size()));
    driver_.showDownloadDidReceiveData(body->size());
    // Longer bodies were stopped by the fetch limit; this catches short ones, such as 100 bytes
    // where 123 were announced.
    if (item.length && *item.length != body->size())
        return fail(session, {Code::downloadFailed, "expected " + std::to_string(*item.length) +
                                                        " bytes, received " + std::to_string(body->size())});
    // The key is read again: it is the setting in force now that counts.
    auto key = signingKey();
    if (!key)
        return fail(session, key.error());
    // Rebuilt from the version in the feed, so an artifact signed under another version fails
    // here.
    const Bytes message = SoftwareUpdateFeed::signedMessage(item.displayVersion, *body);
    // The size is tested first because the verification reads a fixed 64 bytes from the signature.
    if (item.signature.size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(item.signature.data(), message.data(), message.size(), key->data()) != 0)
        return fail(session, {Code::signatureInvalid, {}});
    // Stored only after the signature has passed, so install() writes nothing unverified.
    session->artifact = std::move(*body);

    // The artifact is the program itself and needs no unpacking, so extraction is reported as
    // complete at once.
    driver_.showDownloadDidStartExtractingUpdate();
    driver_.showExtractionReceivedProgress(1.0);
    if (session != session_)
        return;
    session->phase = Phase::readyToInstall;
    driver_.showReadyToInstallAndRelaunch(
        replyFor(session, Phase::readyToInstall, &SoftwareUpdater::install));
}

void SoftwareUpdater::install(const std::shared_ptr<Session>& session) {
    session->phase = Phase::installing;
    fs::path program = installedProgram();
    std::error_code ec;
    if (!fs::is_regular_file(program, ec))
        return fail(session, {Code::noInstallation, program.string()});

    // Written beside the program and renamed over it, so the old program stays
    // whole until the new one is complete.
    std::random_device random;
    // The same directory keeps the rename within one file system, where it replaces the program in
    // one step. The random suffix keeps the name apart from other staged files.
    fs::path staged = program.parent_path() / (".orvane-update-" + std::to_string(random()));
    {
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(session->artifact.data()),
                  static_cast<std::streamsize>(session->artifact.size()));
        // Closed before the test, so that an error in the last flush is noticed too.
        out.close();
        if (!out) {
            fs::remove(staged, ec);
            return fail(session, {Code::installFailed, "could not write " + staged.string()});
        }
    }
    // A newly written file is not executable; this makes it 0755. An error here skips the rename
    // and shares its cleanup.
    fs::permissions(staged,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    if (!ec)
        fs::rename(staged, program, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(staged, ignored);
        return fail(session, {Code::installFailed, ec.message()});
    }
    session->artifact.clear();

    // Stored before the relaunch because the new instance reads it in start(); taken back if the
    // relaunch fails, though the new program stays installed.
    preferences_.setString(relaunchedVersionKey, session->item->displayVersion);
    driver_.showInstallingUpdate(false, [] {});
    if (session != session_)
        return;
    // On success the session is left in place, so no other check begins while the process is
    // quitting.
    if (auto relaunched = host_.relaunch(program); !relaunched) {
        preferences_.remove(relaunchedVersionKey);
        return fail(session, {Code::relaunchFailed, relaunched.error()});
    }
}

void SoftwareUpdater::fetch(const std::shared_ptr<Session>& session, const std::string& url,
                            std::uint64_t sizeLimit,
                            std::function<void(tl::expected<Bytes, std::string>)> done) {
    auto message = adoptGObject(soup_message_new("GET", url.c_str()));
    // An address libsoup cannot parse gives null, and done then runs before fetch returns.
    if (!message) {
        done(tl::unexpected("not a valid address: " + url));
        return;
    }
    // Owned by the pending request until fetchStarted takes it back. It holds its own reference to
    // the cancellable, which therefore outlives the session.
    auto* pending = new PendingFetch{std::move(done), message, {}, session->cancellable, sizeLimit, {}};
    soup_session_send_async(soup_.get(), message.get(), G_PRIORITY_DEFAULT, session->cancellable.get(),
                            fetchStarted, pending);
}

tl::expected<Bytes, SoftwareUpdateError> SoftwareUpdater::signingKey() const {
    auto text = preferences_.string(publicKeyKey);
    if (!text || text->empty())
        return tl::unexpected(SoftwareUpdateError{Code::noSigningKey, {}});
    auto key = base64Decode(*text);
    // The verification reads exactly 32 key bytes, so a key that decodes to another length is
    // refused here.
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES)
        return tl::unexpected(SoftwareUpdateError{Code::invalidSigningKey, {}});
    return *key;
}

} // namespace orvane

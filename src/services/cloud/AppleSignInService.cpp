/*
 * Runs one browser sign-in at a time and answers with the exchange code or an error.
 * authenticate() keeps the completion and the address's state value, then opens the page in the
 * presenter's session. The callback address comes back through that session or through
 * handleCallbackURL(), and complete() reads it. A session that returns the requested address
 * itself moves the attempt to the desktop's browser, where a timeout and a check on the user's
 * return bound the wait. An attempt ends in finish(), which clears its state before calling the
 * completion.
 */
#include "services/cloud/AppleSignInService.h"

#include "BuildConfig.h"
#include "models/UrlEncoding.h"
#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <gio/gio.h>

#include <map>
#include <utility>

namespace orvane {

namespace {

constexpr const char* logCategory = "AppleSignIn";

// A name without a value is skipped and does not count as the first: "code&code=a" gives "a",
// while "code=a&code=b" also gives "a".
std::map<std::string, std::string> queryValues(const Url& url) {
    std::map<std::string, std::string> values;
    if (!url.query())
        return values;
    // A repeated name keeps its first value.
    for (auto& [name, value] : UrlEncoding::queryItems(*url.query()))
        if (value)
            values.emplace(name, *value);
    return values;
}

// Travels through the launch as its user data; the launch's callback takes ownership back, so it
// is freed on success and on failure alike.
struct LaunchRequest {
    std::function<void(std::optional<CloudError>)> done;
    // The address list stays the launch's until it has ended.
    GList* uris = nullptr;
    ~LaunchRequest() { g_list_free_full(uris, g_free); }
};

// The desktop's browser for https, unless that is this program: it would
// only show the page to itself again.
GObjectRef<GAppInfo> desktopBrowser() {
    auto browser = adoptGObject(g_app_info_get_default_for_uri_scheme("https"));
    // The id may be null, and a std::string must not be built from null, so it is tested first. A
    // browser without an id counts as another program.
    const bool isSelf =
        browser && g_app_info_get_id(browser.get()) &&
        std::string(g_app_info_get_id(browser.get())) == std::string(ORVANE_APP_ID) + ".desktop";
    return isSelf ? GObjectRef<GAppInfo>() : browser;
}

// Without a browser the answer comes inside this call, otherwise once the launch has ended. No
// error means only that the browser started, not that anyone signed in.
void openInDesktopBrowser(const Url& url, std::function<void(std::optional<CloudError>)> done) {
    auto browser = desktopBrowser();
    if (!browser) {
        done(AccountError::server(tr("Orvane could not open your web browser to sign in.")));
        return;
    }
    auto* request = new LaunchRequest{std::move(done)};
    request->uris = g_list_append(nullptr, g_strdup(url.absoluteString().c_str()));
    g_app_info_launch_uris_async(
        browser.get(), request->uris, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<LaunchRequest> request(static_cast<LaunchRequest*>(data));
            GError* error = nullptr;
            if (!g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error)) {
                Log::error(logCategory, std::string("The web browser did not start: ") + error->message);
                g_error_free(error);
                request->done(AccountError::server(tr("Orvane could not open your web browser to sign in.")));
                return;
            }
            request->done(std::nullopt);
        },
        request);
}

} // namespace

AppleSignInService::AppleSignInService(std::shared_ptr<Scheduler> scheduler, BrowserOpener openInBrowser)
    : scheduler_(std::move(scheduler)),
      openInBrowser_(openInBrowser ? std::move(openInBrowser) : BrowserOpener(openInDesktopBrowser)) {}

AppleSignInService::~AppleSignInService() = default;

// Counts from the next authenticate() on; without a presenter that call fails as a window that
// could not be opened.
void AppleSignInService::setPresenter(std::shared_ptr<AuthenticationSessionPresenter> presenter) {
    presenter_ = std::move(presenter);
}

bool AppleSignInService::hasDesktopBrowser() {
    return static_cast<bool>(desktopBrowser());
}

bool AppleSignInService::isAppleCallback(const Url& url) {
    // Compared as written: "ORVANE:", "/apple/" or a port are other addresses.
    static constexpr std::string_view prefix = "orvane://auth/apple";
    std::string_view text = url.absoluteString();
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    return text.size() == prefix.size() || text[prefix.size()] == '?' || text[prefix.size()] == '#';
}

// Ties a callback to the running attempt by its state value. The test for an empty expected state
// keeps a callback with "state=" from matching when none is expected.
bool AppleSignInService::belongsToAttempt(const Url& url) const {
    auto values = queryValues(url);
    auto state = values.find("state");
    return pending_ && !expectedState_.empty() && state != values.end() && state->second == expectedState_;
}

void AppleSignInService::authenticate(const Url& url, CloudCompletion<std::string> done) {
    // A second request is turned away inside this call and leaves the running attempt untouched.
    if (pending_) {
        done(tl::unexpected(CloudError(AccountError::server(tr("Signing in is already in progress.")))));
        return;
    }
    // Numbers are not reused, so an answer can be matched to its attempt: if attempt 1 has ended
    // and 2 is running, a late answer carrying 1 is dropped.
    const std::uint64_t attemptID = ++lastAttemptID_;
    attemptID_ = attemptID;
    // Stored before the checks below, because finish() reports their failures through it.
    pending_ = std::move(done);
    requestedURL_ = url;
    auto values = queryValues(url);
    auto state = values.find("state");
    expectedState_ = state != values.end() ? state->second : std::string();
    if (expectedState_.empty()) {
        // Without a state no callback could be told from a forged one.
        Log::error(logCategory, "The sign-in address carries no state value.");
        finish(tl::unexpected(CloudError(AccountError::invalidResponse())));
        return;
    }
    if (presenter_)
        session_ = presenter_->start(
            url,
            [this](const Url& candidate) {
                return isAppleCallback(candidate) && belongsToAttempt(candidate);
            },
            [this, alive = lifetime_.observer(), attemptID](tl::expected<Url, CloudError> result) {
                if (alive.isAlive())
                    completeAuthentication(std::move(result), attemptID);
            });
    // A missing presenter and a presenter that returns no session end the same way.
    if (!session_)
        finish(tl::unexpected(
            CloudError(AccountError::server(tr("Orvane could not open the sign-in window.")))));
}

// Takes the session's answer in one of four ways: an error is passed on, the callback is read by
// complete(), the requested web address moves the attempt to the desktop's browser, and another
// address is an invalid response.
void AppleSignInService::completeAuthentication(tl::expected<Url, CloudError> result,
                                                std::uint64_t attemptID) {
    // After finish() the current number is empty, which equals no attempt's, so an answer that
    // comes after the end is dropped here too.
    if (attemptID_ != attemptID) {
        Log::info(logCategory, "Ignoring a callback from a superseded Apple authentication attempt.");
        return;
    }
    // The page has closed itself: drop it without cancelling.
    session_.reset();
    if (!result) {
        if (const auto* transport = result.error().transportError())
            Log::error(logCategory,
                       "Authentication session failed: " + std::string(g_quark_to_string(transport->domain)) +
                           " " + std::to_string(transport->code));
        finish(tl::unexpected(result.error()));
        return;
    }
    if (isAppleCallback(*result)) {
        complete(*result);
        return;
    }
    // Only the address the service gave, which is on its own origin.
    if (requestedURL_ && *result == *requestedURL_ &&
        (result->scheme() == "https" || result->scheme() == "http")) {
        Log::info(logCategory, "The sign-in page goes on in the desktop's browser.");
        continueInBrowser(*result);
        return;
    }
    finish(tl::unexpected(CloudError(AccountError::invalidResponse())));
}

// Tells whether the address was a sign-in callback, not whether it was used: one that comes with
// nothing pending or with the wrong state is dropped and still returns true.
bool AppleSignInService::handleCallbackURL(const Url& url) {
    if (!isAppleCallback(url))
        return false;
    Log::info(logCategory, "Received the Sign in with Apple application callback.");
    if (!pending_) {
        Log::error(logCategory, "Received the Apple application callback without a pending authentication.");
        return true;
    }
    if (!belongsToAttempt(url)) {
        // Another attempt's, or made up by another program: the pending one goes on.
        Log::error(logCategory, "Refused a Sign in with Apple callback without the attempt's state.");
        return true;
    }
    complete(url);
    return true;
}

// A code that is not empty wins over an error. An empty one falls through:
// "code=&error=access_denied" ends as a canceled sign-in, and an address with neither gets the
// general failure text.
void AppleSignInService::complete(const Url& url) {
    auto values = queryValues(url);
    if (auto code = values.find("code"); code != values.end() && !code->second.empty()) {
        Log::info(logCategory, "Completing Apple authentication with an exchange code.");
        finish(code->second);
        return;
    }
    if (auto error = values.find("error"); error != values.end()) {
        // Gets a kind of its own, so the caller can act on it without comparing texts.
        if (error->second == "account_already_linked_to_different_user") {
            Log::info(logCategory, "Apple identity belongs to an existing account; falling back to sign-in.");
            finish(tl::unexpected(CloudError(AccountError::appleAccountAlreadyLinked())));
            return;
        }
        finish(tl::unexpected(CloudError(AccountError::server(readableError(error->second)))));
        return;
    }
    finish(tl::unexpected(CloudError(AccountError::server(tr("Orvane could not complete the sign-in.")))));
}

// A code not listed here gets the general text, so the raw code never reaches the user.
std::string AppleSignInService::readableError(const std::string& code) {
    if (code == "access_denied")
        return tr("The sign-in was canceled.");
    if (code == "apple_account_not_linked")
        return tr("That account could not be connected to this Orvane account.");
    return tr("Orvane could not complete the sign-in.");
}

// Moves the pending attempt out of the session and into the desktop's browser, at most once per
// attempt. The completion stays pending; the callback is then expected through
// handleCallbackURL().
void AppleSignInService::continueInBrowser(const Url& url) {
    if (!pending_ || hasContinuedInBrowser_)
        return;
    hasContinuedInBrowser_ = true;
    // Only a departure after this point counts as leaving for the browser.
    hasLeftForBrowser_ = false;
    if (session_) {
        session_->cancel();
        session_.reset();
    }
    browserTimeout_.cancel();
    // Set before the browser is opened, because the opener may fail inside its call, and finish()
    // must then find the timeout to cancel it.
    browserTimeout_ =
        scheduler_->schedule(Seconds(browserTimeoutSeconds), [this, alive = lifetime_.observer()] {
            if (alive.isAlive() && pending_)
                finish(tl::unexpected(
                    CloudError(AccountError::server(tr("The sign-in timed out. Please try again.")))));
        });
    // Has a value here, since authenticate() sets it together with the completion tested above.
    const std::uint64_t attemptID = *attemptID_;
    openInBrowser_(url, [this, alive = lifetime_.observer(), attemptID](std::optional<CloudError> error) {
        // A launch that fails late must not end a newer attempt, hence the number. A successful
        // launch changes nothing: the attempt goes on waiting.
        if (error && alive.isAlive() && attemptID_ == attemptID)
            finish(tl::unexpected(std::move(*error)));
    });
}

// Spots a user who comes back from the browser without finishing. The order matters: hand-over,
// then inactive, then active; an active report before the program was ever left is ignored.
void AppleSignInService::applicationActivityChanged(bool isActive) {
    if (!pending_ || !hasContinuedInBrowser_)
        return;
    if (!isActive) {
        hasLeftForBrowser_ = true;
        return;
    }
    if (!hasLeftForBrowser_)
        return;
    // Back without the callback: the user gave up, unless it arrives in a moment.
    browserReturnCheck_.cancel();
    // Each return starts the wait anew. A callback that arrives in time ends the attempt, and
    // finish() cancels this check.
    browserReturnCheck_ =
        scheduler_->schedule(Seconds(browserReturnCheckSeconds), [this, alive = lifetime_.observer()] {
            if (alive.isAlive() && hasContinuedInBrowser_ && pending_)
                finish(tl::unexpected(WebAuthenticationSessionError::canceledLoginError()));
        });
}

// The single end of an attempt, for success and failure. With nothing pending it still clears the
// state but calls no one.
void AppleSignInService::finish(CloudResult<std::string> result) {
    // Moved out first, so the member is already empty while cancel() runs.
    if (auto session = std::move(session_))
        session->cancel();
    attemptID_.reset();
    requestedURL_.reset();
    expectedState_.clear();
    browserTimeout_.cancel();
    browserReturnCheck_.cancel();
    hasLeftForBrowser_ = false;
    hasContinuedInBrowser_ = false;
    // Cleared first: the caller may start a new attempt at once.
    if (auto done = std::exchange(pending_, {}))
        done(std::move(result));
}

} // namespace orvane

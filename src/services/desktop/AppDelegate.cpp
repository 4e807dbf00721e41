/*
 * Carries out the application-wide reactions to launch, activation, appearance changes and
 * quitting. Launch sets the dock icon, starts observing appearance changes and, when the
 * preference asks for it, schedules a delayed check that calls the function given to
 * setDefaultBrowserReminder. The static functions supply the translated wording of that reminder
 * and of the quit alert.
 */
#include "services/desktop/AppDelegate.h"

#include "models/DockIconPreference.h"
#include "models/SettingsOption.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"

namespace orvane {

namespace {
constexpr Seconds kDefaultBrowserRequestDelay{0.8};
}

AppDelegate::AppDelegate(std::string applicationID, std::shared_ptr<Scheduler> scheduler)
    : scheduler_(std::move(scheduler)), defaultBrowserService_(std::move(applicationID)) {}

AppDelegate::~AppDelegate() {
    // The scheduled task captures this, so it must not run once the object is gone.
    defaultBrowserRequest_.cancel();
}

void AppDelegate::applicationDidFinishLaunching() {
    // Every test run starts without stored site permission decisions.
    if (Paths::isUITesting())
        Preferences::standard().remove(sitePermissionOverridesKey);
    // Set once directly, because the observer added next runs only on a later change.
    updateDockIcon();
    appearanceObservation_ = NotificationCenter::defaultCenter().observe(
        appearanceChangedNotification, [this](const Notification&) { systemAppearanceDidChange(); });
    requestDefaultBrowserRoleIfWanted();
}

bool AppDelegate::shouldConfirmTermination(QuitTrigger trigger) const {
    if (Paths::isUITesting())
        return false;
    // For another trigger the test stops here and the preference is not read.
    return trigger == QuitTrigger::keyboardShortcut &&
           SettingsOption::boolean(Preferences::standard(), askBeforeQuittingKey, true);
}

void AppDelegate::applicationWillTerminate() {
    // From here on an appearance change no longer reaches updateDockIcon through the observer.
    appearanceObservation_.disconnect();
}

void AppDelegate::applicationDidBecomeActive() {
    // Passed on at every activation without a check here: the service keeps the flag that says
    // whether it has asked.
    passkeyAuthorization_.requestAuthorizationIfNeeded();
}

void AppDelegate::systemAppearanceDidChange() {
    updateDockIcon();
}

void AppDelegate::updateDockIcon() {
    DockIconPreference::updateApplicationIcon(Preferences::standard());
}

void AppDelegate::requestDefaultBrowserRoleIfWanted() {
    if (Paths::isUITesting())
        return;
    if (!SettingsOption::boolean(Preferences::standard(), checkDefaultBrowserKey, false))
        return;
    // This is the status the service stored in its constructor or at its last refresh, not a new
    // query to the desktop.
    if (defaultBrowserService_.isDefaultBrowser())
        return;
    // The desktop's settings are the user's: the reminder asks, and only a
    // yes makes the request.
    defaultBrowserRequest_ = scheduler_->schedule(kDefaultBrowserRequestDelay, [this] {
        // Both conditions are read when the delay ends, not when the task is scheduled. The
        // callback may therefore be set after launch, as long as that happens within the 0.8 s,
        // and a request that succeeded meanwhile suppresses the reminder.
        if (showDefaultBrowserReminder_ && !defaultBrowserService_.isDefaultBrowser())
            showDefaultBrowserReminder_();
    });
}

std::string AppDelegate::defaultBrowserReminderMessage() {
    return tr("Orvane is not your default browser");
}
std::string AppDelegate::defaultBrowserReminderText(const std::optional<std::string>& currentBrowser) {
    // Without a name, the sentence saying where links open now is left out.
    if (currentBrowser)
        return tr("Links from other programs open in {browser}. Set Orvane as the default browser on this "
                  "computer to open them here.",
                  {{"browser", *currentBrowser}});
    return tr("Set Orvane as the default browser on this computer to open links from other programs here.");
}
std::string AppDelegate::defaultBrowserReminderCheck() {
    return tr("Always check if Orvane is your default browser");
}
std::string AppDelegate::defaultBrowserReminderAccept() {
    return tr("Set as Default");
}
std::string AppDelegate::defaultBrowserReminderDecline() {
    return tr("Not Now");
}

std::string AppDelegate::quitAlertMessage() {
    return tr("Quit Orvane?");
}
std::string AppDelegate::quitAlertInformativeText() {
    return tr("Your Spaces and tabs are saved and will be restored on the next launch.");
}
std::string AppDelegate::quitAlertUnsavedInformativeText() {
    return tr(
        "Recent changes to your Spaces and tabs could not be saved and will be lost when Orvane quits.");
}
std::string AppDelegate::quitAlertQuitButton() {
    return tr("Quit");
}
std::string AppDelegate::quitAlertCancelButton() {
    return tr("Cancel");
}

} // namespace orvane

#pragma once

#include "platform/Scheduler.h"
#include "platform/ScopedConnection.h"
#include "services/desktop/BrowserPasskeyAuthorizationService.h"
#include "services/desktop/DefaultBrowserService.h"

#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

// How a quit was asked for: only the keyboard shortcut asks for confirmation.
enum class QuitTrigger { keyboardShortcut, other };

// The process-wide work that belongs to no window: the launch reset of test
// mode, the default-browser reminder, the quit confirmation rule and the
// reaction to appearance changes. One lives as long as the application.
class AppDelegate {
public:
    static constexpr const char* appearanceChangedNotification = "AppleInterfaceThemeChangedNotification";
    static constexpr const char* askBeforeQuittingKey = "Orvane.Settings.ZuvOption.AskBeforeQuitting";
    static constexpr const char* checkDefaultBrowserKey = "Orvane.Settings.ZuvOption.CheckDefaultBrowser";
    static constexpr const char* sitePermissionOverridesKey = "Orvane.SitePermissionOverrides";

    AppDelegate(std::string applicationID, std::shared_ptr<Scheduler> scheduler);
    ~AppDelegate();

    void applicationDidFinishLaunching();
    // True when the quit must wait for the confirmation alert; false: quit now.
    bool shouldConfirmTermination(QuitTrigger trigger) const;
    void applicationWillTerminate();
    void applicationDidBecomeActive();
    void systemAppearanceDidChange();

    DefaultBrowserService& defaultBrowserService() { return defaultBrowserService_; }
    // Shows the start-up reminder: with the check on and another program the
    // default browser, about 0.8 s after launch. Only the user's answer
    // changes the desktop's settings.
    void setDefaultBrowserReminder(std::function<void()> show) {
        showDefaultBrowserReminder_ = std::move(show);
    }
    const BrowserPasskeyAuthorizationService& passkeyAuthorization() const { return passkeyAuthorization_; }

    // The start-up reminder; the current default browser's name when known.
    static std::string defaultBrowserReminderMessage();
    static std::string defaultBrowserReminderText(const std::optional<std::string>& currentBrowser);
    static std::string defaultBrowserReminderCheck();
    static std::string defaultBrowserReminderAccept();
    static std::string defaultBrowserReminderDecline();

    // The confirmation alert.
    static std::string quitAlertMessage();
    static std::string quitAlertInformativeText();
    // In its place while a window's last save failed: what quitting loses.
    static std::string quitAlertUnsavedInformativeText();
    static std::string quitAlertQuitButton();
    static std::string quitAlertCancelButton();

private:
    void requestDefaultBrowserRoleIfWanted();
    void updateDockIcon();

    std::shared_ptr<Scheduler> scheduler_;
    DefaultBrowserService defaultBrowserService_;
    BrowserPasskeyAuthorizationService passkeyAuthorization_;
    ScheduledTask defaultBrowserRequest_;
    std::function<void()> showDefaultBrowserReminder_;
    ScopedConnection appearanceObservation_;
};

} // namespace orvane

#pragma once

#include "app/BrowserCommands.h"
#include "app/BrowserWindow.h"
#include "platform/ScopedConnection.h"
#include "platform/ScopedSource.h"
#include "services/desktop/AppDelegate.h"
#include "services/persistence/PersistenceService.h"
#include "services/window/WindowSceneRegistry.h"

#include <gtkmm/application.h>
#include <gtkmm/messagedialog.h>

#include <array>
#include <future>
#include <memory>
#include <vector>

namespace orvane {

class ApplicationServices;
class ProfileLock;
class WorkspaceRepository;
namespace views {
class SettingsWindow;
class WebAuthenticationSessionHostService;
} // namespace views

// The program's GtkApplication: one instance per user session. Later launches
// hand their addresses to the running one, which opens them in a normal window.
class OrvaneApplication : public Gtk::Application {
public:
    // Tests run their own instance beside a running browser.
    enum class Registration { unique, nonUnique };

    static Glib::RefPtr<OrvaneApplication> create(Registration registration = Registration::unique);
    // The command line with each bare address ("example.com", "localhost:8080/a")
    // written as the address bar would read it; GTK would otherwise take it for
    // a file in the working folder. Options and existing files stay as given.
    static std::vector<std::string> withAddressArguments(int argc, char** argv);
    ~OrvaneApplication() override;

    // Opens one more window of the scene "browser" or "browser.private".
    BrowserWindow& openWindow(bool isPrivate, nlohmann::json sceneStorage = nlohmann::json::object(),
                              std::optional<Url> launchURL = std::nullopt);
    std::vector<BrowserWindow*> browserWindows() const;
    // The focused window, if any. Use this, never get_active_window(): gtkmm's
    // takes a reference nothing gives back, so a window it ever returned
    // outlived its closing with everything in it.
    Gtk::Window* activeWindow();
    // The most recently focused normal window, if any.
    BrowserWindow* frontmostNormalWindow() const;
    // Hands an address from another program to a normal window, making one
    // when none is open.
    void openExternalURL(const Url& url);

    // Quits, after the confirmation when the delegate asks for it.
    void requestQuit(QuitTrigger trigger);
    // Quits now: every window writes its pending autosave first.
    void terminate();
    Gtk::MessageDialog* quitConfirmation() const { return quitConfirmation_.get(); }
    // The start-up question whether to become the default browser, while it is shown.
    Gtk::MessageDialog* defaultBrowserReminder() const { return defaultBrowserReminder_.get(); }
    // Ends an instance that was registered without run() (run() does this when
    // its loop ends). GTK's start-up makes the application hold a reference to
    // itself until shutdown, so without it the instance, and the object it
    // exports on the session bus, would outlive every reference.
    void shutdownWithoutRun();

    // Opens the one Settings window, or brings it to the front.
    void showSettings();
    views::SettingsWindow* settingsWindow() const { return settingsWindow_; }

    // The services every window of this program shares, made at the first call.
    ApplicationServices& services();
    AppDelegate& delegate() { return *delegate_; }
    views::WebAuthenticationSessionHostService& webAuthenticationHost() { return *webAuthenticationHost_; }
    BrowserCommands& commands() { return *commands_; }
    void refreshMenus();

protected:
    explicit OrvaneApplication(Registration registration);
    void on_startup() override;
    void on_activate() override;
    void on_open(const type_vec_files& files, const Glib::ustring& hint) override;
    void on_shutdown() override;

private:
    void installActions();
    // The style sheets and the menus, at the first window's making once its
    // page has been asked for, or before anything else is shown.
    void prepareInterface();
    void showAbout();
    void windowClosed(BrowserWindow* window);
    void startupDidShowFirstFrame();
    // Opens the normal windows recorded at the end of the last run, or one new
    // one, not yet shown. The launch address goes to the one that comes up frontmost.
    std::vector<BrowserWindow*> restoreWindows(std::optional<Url> launchURL = std::nullopt);
    // Where an address from another program goes: the frontmost normal window, else a new one.
    BrowserWindow& windowForExternalURL();
    void willTerminate();
    void showDefaultBrowserReminder();
    // Tells why a request the user made could not make Orvane the default browser.
    void showDefaultBrowserProblem(const std::string& problem);
    // The menu's Sign Out follows the account store.
    void accountMayHaveChanged();
    // Whether any window of the program has the focus, told when it changes.
    void watchActivity(Gtk::Window& window);
    void activityMayHaveChanged();
    // Says that another Orvane runs on this profile, and quits when read.
    void showProfileInUse();

    // The databases and the first restored window's workspace, opened and
    // read on a worker from the start of on_startup until the services need them.
    struct StartupStores {
        PersistenceService persistence;
        std::string firstWindowID;
        std::shared_ptr<WorkspaceRepository> firstWorkspace;
    };
    const Registration registration_;
    // Taken first thing at the start; a profile held elsewhere opens nothing of it.
    std::unique_ptr<ProfileLock> profileLock_;
    bool profileInUse_ = false;
    std::unique_ptr<Gtk::MessageDialog> profileInUseAlert_;
    std::future<StartupStores> openingStores_;
    std::unique_ptr<ApplicationServices> services_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<views::WebAuthenticationSessionHostService> webAuthenticationHost_;
    bool isActive_ = false;
    std::unique_ptr<BrowserCommands> commands_;
    WindowSceneRegistry sceneRegistry_;
    std::unique_ptr<Gtk::MessageDialog> quitConfirmation_;
    std::unique_ptr<Gtk::MessageDialog> defaultBrowserReminder_;
    views::SettingsWindow* settingsWindow_ = nullptr;
    bool terminating_ = false;
    bool shutDown_ = false;
    std::array<ScopedSource, 3> terminationSignalSources_;
    ScopedConnection preferencesChanged_;
    ScopedConnection accountChanged_;
    // An icon chosen before any window exists is shown once the first one is added.
    bool iconWaitsForWindow_ = false;
    bool interfacePrepared_ = false;
    // The first window opened watches for its first frame.
    bool startupSettling_ = false;
    // The moment after the first frame when the start's leftovers go back.
    ScopedConnection startupSettled_;
};

} // namespace orvane

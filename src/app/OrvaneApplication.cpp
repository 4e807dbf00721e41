#include "app/OrvaneApplication.h"

#include "BuildConfig.h"
#include "models/DockIconPreference.h"
#include "models/ShortcutDefinition.h"
#include "models/TabAddressRules.h"
#include "models/TypedText.h"
#include "models/UrlEncoding.h"
#include "platform/FreeMemory.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/ProfileLock.h"
#include "platform/StartupTrace.h"
#include "repositories/ReadAheadWorkspaceRepository.h"
#include "repositories/SqliteWorkspaceRepository.h"
#include "services/cloud/AccountKeychain.h"
#include "services/desktop/SystemAppearancePortal.h"
#include "services/pages/NavigationService.h"
#include "services/persistence/PersistenceService.h"
#include "services/window/WindowFrameAutosave.h"
#include "stores/ApplicationServices.h"
#include "stores/UserStore.h"
#include "views/CairoDrawingMemory.h"
#include "views/InterfaceStyle.h"
#include "views/RendererChoice.h"
#include "views/SystemAppearanceObserver.h"
#include "views/account/AppleSignInWindowPresenter.h"
#include "views/account/WebAuthenticationSessionHostService.h"
#include "views/settings/SettingsWindow.h"
#include "views/ui/SymbolShapes.h"

#include <giomm/simpleaction.h>
#include <glib-unix.h>
#include <glibmm/main.h>
#include <gtkmm/aboutdialog.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/settings.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string_view>
#include <utility>

namespace orvane {

namespace {

Gio::Application::Flags flagsFor(OrvaneApplication::Registration registration) {
    auto flags = Gio::Application::Flags::HANDLES_OPEN;
    if (registration == OrvaneApplication::Registration::nonUnique)
        flags |= Gio::Application::Flags::NON_UNIQUE;
    return flags;
}

// Command-Q with or without further modifiers asks before quitting.
const std::vector<Glib::ustring> kQuitShortcuts{"<Control>q", "<Control><Shift>q", "<Control><Alt>q",
                                                "<Control><Shift><Alt>q"};

} // namespace

Glib::RefPtr<OrvaneApplication> OrvaneApplication::create(Registration registration) {
    // Docks and window lists match windows to the desktop entry by the
    // application id: Wayland's app id is GTK's, X11's class comes from here.
    if (!g_get_prgname() || std::string_view(g_get_prgname()) != ORVANE_APP_ID)
        g_set_prgname(ORVANE_APP_ID);
    if (!g_get_application_name() || std::string_view(g_get_application_name()) == ORVANE_APP_ID)
        g_set_application_name("Orvane");
    return Glib::make_refptr_for_instance<OrvaneApplication>(new OrvaneApplication(registration));
}

OrvaneApplication::OrvaneApplication(Registration registration)
    : Gtk::Application(ORVANE_APP_ID, flagsFor(registration)), registration_(registration),
      sceneRegistry_(WindowSceneRegistry::standardFile()) {
    // Log-out and kill, Ctrl+C in the terminal and the terminal closed (from
    // the start, even before launching finishes): quit without asking, with
    // the windows' autosave written.
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (std::size_t i = 0; i < std::size(signals); ++i)
        terminationSignalSources_[i] = ScopedSource(g_unix_signal_add(
            signals[i],
            [](gpointer self) -> gboolean {
                static_cast<OrvaneApplication*>(self)->terminate();
                return G_SOURCE_CONTINUE;
            },
            this));
}

OrvaneApplication::~OrvaneApplication() = default;

ApplicationServices& OrvaneApplication::services() {
    // Not before a window needs them: a launch that hands its addresses to
    // the running instance opens no database.
    if (!services_) {
        StartupTrace::mark("services: making");
        auto stores = openingStores_.valid()
                          ? openingStores_.get()
                          : StartupStores{PersistenceService::makeSharedService(), {}, nullptr};
        StartupTrace::mark("services: databases opened");
        services_ =
            std::make_unique<ApplicationServices>(Preferences::standard(), std::move(stores.persistence));
        if (stores.firstWorkspace)
            services_->setReadAheadWorkspace(std::move(stores.firstWindowID),
                                             std::move(stores.firstWorkspace));
        StartupTrace::mark("services: made");
        services_->user().appleSignInService().setPresenter(
            std::make_shared<views::AppleSignInWindowPresenter>());
        accountChanged_ = services_->user().signalChanged().connect([this] { accountMayHaveChanged(); });
        accountMayHaveChanged();
        StartupTrace::mark("services: account read");
    }
    return *services_;
}

void OrvaneApplication::on_startup() {
    StartupTrace::mark("application: starting");
    // Tests run instances of their own side by side, each on a profile of its own.
    if (registration_ == Registration::unique) {
        profileLock_ = std::make_unique<ProfileLock>(Paths::applicationSupportDirectory());
        if (profileLock_->heldElsewhere()) {
            profileInUse_ = true;
            Gtk::Application::on_startup();
            views::restoreEnvironmentAfterDisplayOpened();
            initializeLocalization();
            return;
        }
    }
    // Only the primary instance gets here. The worker reads no environment
    // (GTK's start changes it). Each thread has connections of its own: the
    // worker's close as it ends, and the main thread opens its own at first use.
    std::string firstWindowID;
    if (auto scenes = sceneRegistry_.scenes(); !scenes.empty())
        if (const auto& id = scenes.front()[WindowSceneRegistry::windowAutosaveIDKey]; id.is_string())
            firstWindowID = id.get<std::string>();
    openingStores_ =
        std::async(std::launch::async, [plan = PersistenceService::planSharedService(), firstWindowID] {
            StartupStores stores{PersistenceService(plan), firstWindowID, nullptr};
            if (!firstWindowID.empty()) {
                auto repository =
                    std::make_shared<SqliteWorkspaceRepository>(stores.persistence, firstWindowID);
                auto loaded = repository->loadWorkspace();
                stores.firstWorkspace =
                    std::make_shared<ReadAheadWorkspaceRepository>(repository, std::move(loaded));
            }
            return stores;
        });
    // The account, the onboarding and the first window each ask for the
    // stored token before the first frame: read once, while GTK starts.
    AccountKeychain::beginStartupRead();
    views::prepareSymbolDrawing(views::symbolShapeCacheFolder());
    Gtk::Application::on_startup();
    StartupTrace::mark("application: GTK started");
    views::restoreEnvironmentAfterDisplayOpened();
#ifdef GDK_WINDOWING_X11
    // GDK would capitalise the id's first letter for the class; the entry's
    // StartupWMClass names it as it stands.
    if (auto* display = gdk_display_get_default(); display && GDK_IS_X11_DISPLAY(display))
        gdk_x11_display_set_program_class(display, ORVANE_APP_ID);
#endif
    initializeLocalization();
    // The interface reads in the direction of its own text's language, as a
    // translation of it says ("default:RTL"), English otherwise: GTK mirrors
    // every window for the desktop's language when GTK itself is translated.
    Gtk::Widget::set_default_direction(tr("default:LTR") == "default:RTL" ? Gtk::TextDirection::RTL
                                                                          : Gtk::TextDirection::LTR);
    delegate_ = std::make_unique<AppDelegate>(ORVANE_APP_ID, Scheduler::mainLoop());
    commands_ = std::make_unique<BrowserCommands>(*this);
    installActions();
    property_active_window().signal_changed().connect([this] { refreshMenus(); });
    // The split-view key equivalents, and the keys a Control chord is
    // pressed with, follow the shortcut settings.
    preferencesChanged_ = services().preferences().signalChanged().connect([this](const std::string& key) {
        if (ShortcutDefinition::isStorageKey(key))
            refreshMenus();
    });

    SystemAppearancePortal::shared().start();
    if (auto settings = Gtk::Settings::get_default()) {
        auto post = [] {
            NotificationCenter::defaultCenter().post(AppDelegate::appearanceChangedNotification);
        };
        settings->property_gtk_application_prefer_dark_theme().signal_changed().connect(post);
        settings->property_gtk_theme_name().signal_changed().connect(post);
    }
    DockIconPreference::install({
        [] { return views::SystemAppearanceObserver::currentSystemColorScheme() == ColorScheme::dark; },
        [this](const std::string& imageName) {
            // Looking the icon up loads the icon theme: before the first
            // window, that would hold back its page's request.
            if (get_windows().empty()) {
                iconWaitsForWindow_ = true;
                return true;
            }
            auto display = Gdk::Display::get_default();
            if (!display || !Gtk::IconTheme::get_for_display(display)->has_icon(imageName))
                return false;
            // Every window without an icon of its own shows this one.
            Gtk::Window::set_default_icon_name(imageName);
            return true;
        },
    });
    delegate_->setDefaultBrowserReminder([this] { showDefaultBrowserReminder(); });
    delegate_->applicationDidFinishLaunching();
    webAuthenticationHost_ = std::make_unique<views::WebAuthenticationSessionHostService>();
    webAuthenticationHost_->activate();
    // Asking GL for its driver takes a while: the first window has sent its
    // page's request by the time it is added, and is not realized yet.
    signal_window_added().connect([this](Gtk::Window*) {
        StartupTrace::mark("window: added");
        views::preferCairoRendererOnSoftwareGL();
        StartupTrace::mark("window: renderer chosen");
        if (std::exchange(iconWaitsForWindow_, false))
            DockIconPreference::updateApplicationIcon(services().preferences());
    });
    signal_window_added().connect([this](Gtk::Window* window) {
        delegate_->applicationDidBecomeActive();
        watchActivity(*window);
    });
    StartupTrace::mark("application: started");
}

void OrvaneApplication::prepareInterface() {
    if (std::exchange(interfacePrepared_, true))
        return;
    views::InterfaceStyle::install(Gdk::Display::get_default());
    set_menubar(commands_->model());
    refreshMenus();
}

void OrvaneApplication::watchActivity(Gtk::Window& window) {
    window.property_is_active().signal_changed().connect([this] {
        // Focus moving between two of the program's windows passes through
        // neither being active: decided once it has settled. Bound to the
        // application, so the idle goes with it if it ends first.
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &OrvaneApplication::activityMayHaveChanged));
    });
}

void OrvaneApplication::activityMayHaveChanged() {
    // Through GTK itself: wrapping a window here would give it a C++ owner.
    bool active = false;
    for (GList* item = gtk_application_get_windows(gobj()); item; item = item->next)
        active = active || gtk_window_is_active(GTK_WINDOW(item->data));
    if (active == isActive_)
        return;
    isActive_ = active;
    if (services_)
        services_->user().appleSignInService().applicationActivityChanged(active);
}

void OrvaneApplication::installActions() {
    add_action("about", [this] { showAbout(); });
    add_action("preferences", [this] { showSettings(); });
    add_action("new-window", [this] { openWindow(false).present(); });
    add_action("new-private-window", [this] { openWindow(true).present(); });
    add_action("quit", [this] { requestQuit(QuitTrigger::other); });
    add_action("quit-shortcut", [this] { requestQuit(QuitTrigger::keyboardShortcut); });
    set_accels_for_action("app.quit-shortcut", kQuitShortcuts);
    // Enabled once the account store holds a session.
    auto signOut = add_action("sign-out", [this] { services().user().signOut(); });
    signOut->set_enabled(false);
}

void OrvaneApplication::showSettings() {
    prepareInterface();
    if (!settingsWindow_) {
        settingsWindow_ = new views::SettingsWindow(services());
        add_window(*settingsWindow_);
        // Closing ends the window's state: the next one starts afresh.
        settingsWindow_->signal_hide().connect([this] {
            auto* closed = settingsWindow_;
            settingsWindow_ = nullptr;
            remove_window(*closed);
            Glib::signal_idle().connect_once([closed] { delete closed; });
        });
    }
    settingsWindow_->present();
}

void OrvaneApplication::refreshMenus() {
    if (!commands_ || !interfacePrepared_)
        return;
    auto* focused = dynamic_cast<BrowserWindow*>(activeWindow());
    AccountMenuState account;
    if (services_)
        account = {services_->user().hasCloudSession(), services_->user().isWorking()};
    commands_->refresh(focused ? focused->commandActions() : nullptr, account);
}

void OrvaneApplication::accountMayHaveChanged() {
    const auto& user = services_->user();
    if (auto signOut = std::dynamic_pointer_cast<Gio::SimpleAction>(lookup_action("sign-out")))
        signOut->set_enabled(user.hasCloudSession() && !user.isWorking());
    refreshMenus();
}

BrowserWindow& OrvaneApplication::openWindow(bool isPrivate, nlohmann::json sceneStorage,
                                             std::optional<Url> launchURL) {
    auto& shared = services();
    StartupTrace::mark("window: making");
    auto* window = new BrowserWindow(shared, isPrivate, std::move(sceneStorage), std::move(launchURL));
    StartupTrace::mark("window: made");
    // Its page has been asked for: the menus and the style sheets are made
    // while the page's process starts, before the window is shown.
    prepareInterface();
    add_window(*window);
    window->set_show_menubar(true);
    if (!isPrivate)
        sceneRegistry_.record(window->sceneStorage());
    window->signalCommandActionsChanged().connect([this, window] {
        if (activeWindow() == window)
            refreshMenus();
    });
    window->signal_hide().connect([this, window] { windowClosed(window); });
    if (!startupSettling_) {
        startupSettling_ = true;
        window->signalFirstFramePainted().connect([this] { startupDidShowFirstFrame(); });
    }
    return *window;
}

void OrvaneApplication::startupDidShowFirstFrame() {
    AccountKeychain::endStartupRead();
    // Building the first window, drawing it and loading its first page free
    // much of what they allocate (about 15 MB), which the allocator keeps in
    // pieces between live blocks. A moment after the first frame that has
    // been freed, and handing it back spares the process that much for its life.
    // cairo's pool for the start's last large frame goes then too.
    startupSettled_ = Glib::signal_timeout().connect(
        [this] {
            releaseFreeHeapMemory();
            if (auto* window = frontmostNormalWindow())
                views::releaseIdleDrawingMemory(*window);
            StartupTrace::mark("application: freed start-up memory returned");
            return false;
        },
        2000, Glib::PRIORITY_LOW);
}

void OrvaneApplication::windowClosed(BrowserWindow* window) {
    // Windows still open when the program quits come back at the next launch;
    // so does the last normal window, so its saved frame is found again.
    bool isLastNormalWindow = !window->isPrivate();
    for (auto* other : browserWindows())
        if (other != window && !other->isPrivate())
            isLastNormalWindow = false;
    if (!terminating_ && !window->isPrivate() && !isLastNormalWindow) {
        sceneRegistry_.remove(
            window->sceneStorage()[WindowSceneRegistry::windowAutosaveIDKey].get<std::string>());
        WindowFrameAutosave::forget(window->autosaveName());
    }
    remove_window(*window);
    // Not inside the window's own hide, but before the next frame: a closed
    // window's pages and saves stop at once.
    Glib::signal_idle().connect_once([window] { delete window; }, Glib::PRIORITY_HIGH_IDLE);
}

Gtk::Window* OrvaneApplication::activeWindow() {
    return Glib::wrap(gtk_application_get_active_window(gobj()));
}

std::vector<BrowserWindow*> OrvaneApplication::browserWindows() const {
    std::vector<BrowserWindow*> result;
    for (auto* window : const_cast<OrvaneApplication*>(this)->get_windows())
        if (auto* browser = dynamic_cast<BrowserWindow*>(window))
            result.push_back(browser);
    return result;
}

BrowserWindow* OrvaneApplication::frontmostNormalWindow() const {
    // GTK lists the application's windows most recently focused first.
    for (auto* window : browserWindows())
        if (!window->isPrivate())
            return window;
    return nullptr;
}

BrowserWindow& OrvaneApplication::windowForExternalURL() {
    if (auto* window = frontmostNormalWindow())
        return *window;
    return openWindow(false);
}

void OrvaneApplication::openExternalURL(const Url& url) {
    BrowserWindow& window = windowForExternalURL();
    window.openExternalURL(url);
    window.present();
}

void OrvaneApplication::showProfileInUse() {
    if (profileInUseAlert_) {
        profileInUseAlert_->present();
        return;
    }
    Log::write(Log::Level::warning, "Profile",
               "Another Orvane is using this profile: " + Paths::applicationSupportDirectory().string());
    profileInUseAlert_ = std::make_unique<Gtk::MessageDialog>(
        tr("Orvane Is Already Running"), false, Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
    profileInUseAlert_->set_name("OrvaneProfileInUse");
    profileInUseAlert_->set_title(tr("Orvane Is Already Running"));
    profileInUseAlert_->set_secondary_text(
        tr("Another Orvane is using this profile, on another screen or another computer. Close that one, "
           "then open Orvane again."));
    profileInUseAlert_->add_button(tr("Quit"), Gtk::ResponseType::CLOSE);
    profileInUseAlert_->set_default_response(Gtk::ResponseType::CLOSE);
    profileInUseAlert_->signal_response().connect([this](int) { quit(); });
    add_window(*profileInUseAlert_);
    profileInUseAlert_->present();
}

void OrvaneApplication::on_activate() {
    if (profileInUse_) {
        showProfileInUse();
        return;
    }
    if (auto* window = frontmostNormalWindow()) {
        window->present();
        return;
    }
    if (!browserWindows().empty()) {
        browserWindows().front()->present();
        return;
    }
    for (auto* window : restoreWindows())
        window->present();
    prepareInterface();
}

std::vector<BrowserWindow*> OrvaneApplication::restoreWindows(std::optional<Url> launchURL) {
    std::vector<BrowserWindow*> windows;
    auto scenes = sceneRegistry_.scenes();
    if (scenes.empty())
        windows.push_back(&openWindow(false, nlohmann::json::object(), std::move(launchURL)));
    // GTK lists the window added last first: that one is the frontmost.
    for (std::size_t i = 0; i < scenes.size(); ++i)
        windows.push_back(&openWindow(false, scenes[i], i + 1 == scenes.size() ? launchURL : std::nullopt));
    std::vector<std::string> kept;
    for (auto* window : windows)
        kept.push_back(window->autosaveName());
    WindowFrameAutosave::forgetAllBut(BrowserWindow::autosavePrefix, kept);
    return windows;
}

std::vector<std::string> OrvaneApplication::withAddressArguments(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    const NavigationService navigation;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::error_code error;
        if ((!optionsEnded && argument.starts_with('-')) || argument.find("://") != std::string::npos ||
            std::filesystem::exists(argument, error))
            continue;
        // Only what names a host of its own: a search keyword's home page is no address given.
        auto url = navigation.explicitDestinationURL(argument);
        if (!url || !TabAddressRules::isWebPage(*url) || !url->host() ||
            TypedText::lowercased(argument).find(TypedText::lowercased(*url->host())) == std::string::npos)
            continue;
        arguments[i] = url->absoluteString();
    }
    return arguments;
}

void OrvaneApplication::on_open(const type_vec_files& files, const Glib::ustring&) {
    if (profileInUse_) {
        showProfileInUse();
        return;
    }
    // A launch with an address brings back the last run's windows first and
    // opens the address in one of them, rather than adding a window (and a
    // scene) of its own. The first address opens as that window is made, so
    // the restored tab it covers never loads. They are shown once the
    // address is in: its page then loads while the windows are realized
    // instead of after.
    // A sign-in callback goes to its attempt and opens nothing; the
    // frontmost window then shows the outcome.
    // Read as a browser reads a link: a space another program left in it is
    // escaped, not a reason to drop the address.
    std::vector<Url> urls;
    for (const auto& file : files)
        if (auto url = UrlEncoding::parseLeniently(file->get_uri());
            url && !services().user().handleAppleSignInCallback(*url))
            urls.push_back(*url);
    auto next = urls.begin();
    std::vector<BrowserWindow*> restored;
    std::vector<BrowserWindow*> receivers;
    if (browserWindows().empty()) {
        const bool hasLaunchURL = next != urls.end();
        restored = restoreWindows(hasLaunchURL ? std::optional<Url>(*next++) : std::nullopt);
        if (hasLaunchURL)
            receivers.push_back(restored.back());
    }
    for (; next != urls.end(); ++next) {
        BrowserWindow& window = windowForExternalURL();
        window.openExternalURL(*next);
        receivers.push_back(&window);
    }
    // The window that took the address comes to the front last.
    for (auto* window : restored)
        if (std::find(receivers.begin(), receivers.end(), window) == receivers.end())
            window->present();
    for (auto* window : receivers)
        window->present();
    if (receivers.empty())
        on_activate();
    prepareInterface();
}

void OrvaneApplication::requestQuit(QuitTrigger trigger) {
    if (quitConfirmation_)
        return;
    if (!delegate_ || !delegate_->shouldConfirmTermination(trigger)) {
        terminate();
        return;
    }
    prepareInterface();
    quitConfirmation_ = std::make_unique<Gtk::MessageDialog>(
        AppDelegate::quitAlertMessage(), false, Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, true);
    quitConfirmation_->set_name("OrvaneQuitConfirmation");
    // A save that failed (a full or read-only disk) is not told as kept.
    const auto windows = browserWindows();
    const bool unsaved = std::any_of(windows.begin(), windows.end(),
                                     [](const BrowserWindow* window) { return window->hasUnsavedSession(); });
    quitConfirmation_->set_secondary_text(unsaved ? AppDelegate::quitAlertUnsavedInformativeText()
                                                  : AppDelegate::quitAlertInformativeText());
    quitConfirmation_->add_button(AppDelegate::quitAlertCancelButton(), Gtk::ResponseType::CANCEL);
    quitConfirmation_->add_button(AppDelegate::quitAlertQuitButton(), Gtk::ResponseType::ACCEPT);
    quitConfirmation_->set_default_response(Gtk::ResponseType::ACCEPT);
    if (auto* parent = activeWindow())
        quitConfirmation_->set_transient_for(*parent);
    quitConfirmation_->signal_response().connect([this](int response) {
        // Keep the dialog alive until its signal handler has returned.
        auto dialog = std::shared_ptr<Gtk::MessageDialog>(quitConfirmation_.release());
        dialog->hide();
        Glib::signal_idle().connect_once([dialog] {});
        if (response == static_cast<int>(Gtk::ResponseType::ACCEPT))
            terminate();
    });
    quitConfirmation_->present();
}

namespace {

// Keeps a dialog alive until its response handler has returned.
void dismiss(std::unique_ptr<Gtk::MessageDialog>& holder) {
    auto dialog = std::shared_ptr<Gtk::MessageDialog>(holder.release());
    dialog->hide();
    Glib::signal_idle().connect_once([dialog] {});
}

} // namespace

void OrvaneApplication::showDefaultBrowserReminder() {
    if (defaultBrowserReminder_ || terminating_)
        return;
    prepareInterface();
    auto& service = delegate_->defaultBrowserService();
    defaultBrowserReminder_ =
        std::make_unique<Gtk::MessageDialog>(AppDelegate::defaultBrowserReminderMessage(), false,
                                             Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, false);
    auto& dialog = *defaultBrowserReminder_;
    dialog.set_name("OrvaneDefaultBrowserReminder");
    dialog.set_title(tr("Default browser"));
    dialog.set_secondary_text(AppDelegate::defaultBrowserReminderText(service.currentBrowserName()));
    // The row of General settings, in the question: unticked, no reminder next time.
    auto* check = Gtk::make_managed<Gtk::CheckButton>(AppDelegate::defaultBrowserReminderCheck());
    check->set_name("default-browser-reminder-check");
    check->set_active(true);
    dialog.get_message_area()->append(*check);
    dialog.add_button(AppDelegate::defaultBrowserReminderDecline(), Gtk::ResponseType::CANCEL);
    dialog.add_button(AppDelegate::defaultBrowserReminderAccept(), Gtk::ResponseType::ACCEPT);
    dialog.set_default_response(Gtk::ResponseType::ACCEPT);
    if (auto* parent = activeWindow())
        dialog.set_transient_for(*parent);
    dialog.signal_response().connect([this, check](int response) {
        if (!check->get_active())
            services().preferences().setBool(AppDelegate::checkDefaultBrowserKey, false);
        dismiss(defaultBrowserReminder_);
        if (response != static_cast<int>(Gtk::ResponseType::ACCEPT))
            return;
        auto& service = delegate_->defaultBrowserService();
        service.requestDefaultBrowserRole([this, &service] {
            if (service.requestProblem())
                showDefaultBrowserProblem(*service.requestProblem());
        });
    });
    dialog.present();
    // Return answers yes, as the default button; Escape answers no.
    if (auto* accept = dialog.get_widget_for_response(Gtk::ResponseType::ACCEPT))
        accept->grab_focus();
}

void OrvaneApplication::showDefaultBrowserProblem(const std::string& problem) {
    if (terminating_)
        return;
    prepareInterface();
    auto* alert = new Gtk::MessageDialog(tr("Orvane could not become the default browser"), false,
                                         Gtk::MessageType::WARNING, Gtk::ButtonsType::OK, false);
    alert->set_name("OrvaneDefaultBrowserProblem");
    alert->set_secondary_text(problem);
    if (auto* parent = activeWindow())
        alert->set_transient_for(*parent);
    alert->signal_response().connect([alert](int) {
        alert->hide();
        Glib::signal_idle().connect_once([alert] { delete alert; });
    });
    alert->present();
}

void OrvaneApplication::terminate() {
    if (terminating_)
        return;
    willTerminate();
    quit();
}

void OrvaneApplication::on_shutdown() {
    shutDown_ = true;
    // Whatever ended the run, no window's autosave is left pending.
    if (!terminating_)
        willTerminate();
    Gtk::Application::on_shutdown();
    // Each database file then holds everything by itself, as a backup of it would.
    PersistenceService::checkpointEveryService();
}

void OrvaneApplication::shutdownWithoutRun() {
    if (shutDown_ || !is_registered() || is_remote())
        return;
    g_signal_emit_by_name(gobj(), "shutdown");
}

void OrvaneApplication::willTerminate() {
    terminating_ = true;
    std::vector<nlohmann::json> openScenes;
    for (auto* window : browserWindows()) {
        window->flushPendingAutosave();
        if (!window->isPrivate())
            openScenes.push_back(window->sceneStorage());
    }
    // Exactly the normal windows open now come back at the next launch. With
    // none open, the record of the last one closed stays, for its frame.
    // GTK lists them most recently focused first, and the next launch opens
    // them in their recorded order, the last in front: that is the one the
    // user worked in last.
    std::reverse(openScenes.begin(), openScenes.end());
    if (!openScenes.empty())
        sceneRegistry_.keepOnly(openScenes);
    if (delegate_)
        delegate_->applicationWillTerminate();
}

void OrvaneApplication::showAbout() {
    prepareInterface();
    auto* about = new Gtk::AboutDialog();
    about->set_program_name("Orvane");
    about->set_version(ORVANE_VERSION); // the version alone, no build number
    // The program's own icon, as its windows show it (light or dark as chosen).
    const std::string icon = Gtk::Window::get_default_icon_name();
    about->set_logo_icon_name(icon.empty() ? "DockIconLight" : icon);
    about->set_modal(false);
    if (auto* parent = activeWindow())
        about->set_transient_for(*parent);
    about->signal_close_request().connect(
        [about] {
            Glib::signal_idle().connect_once([about] { delete about; });
            return false;
        },
        false);
    about->present();
}

} // namespace orvane

/*
 * Runs the application object inside the test process and drives it through its own entry points:
 * actions, quit requests and opened files. The main loop turns only while a helper pumps it,
 * either for a short time or until a condition holds, so a check made without pumping proves that
 * the work was done at once. Tests on AppShellTest find one window already open; the others create
 * the application themselves, because they prepare a profile, a signal handler or a text direction
 * first. Results are read from stores, widgets, the local server's request counts and the files on
 * disk. A test ends by closing its windows, pumping briefly and then calling shutdownWithoutRun,
 * in that order.
 */
#include "app/OrvaneApplication.h"
#include "platform/Preferences.h"
#include "repositories/SqliteWorkspaceRepository.h"
#include "services/persistence/PersistenceService.h"
#include "services/window/WindowSceneRegistry.h"
#include "stores/BrowserStore.h"
#include "stores/PageStateModel.h"
#include "support/LocalHttpServer.h"
#include "support/RawSql.h"
#include "support/RecordingCommandActions.h"
#include "support/TestEnvironment.h"
#include "uisupport/PageScriptValue.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <giomm/file.h>
#include <gtest/gtest.h>
#include <gtkmm/aboutdialog.h>
#include <gtkmm/button.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <sqlite3.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

using namespace orvane;
using orvane::testing::EnvironmentTest;
using orvane::testing::RecordingCommandActions;
using orvane::testing::runMainLoopFor;
using orvane::testing::runMainLoopUntil;

namespace {

// An application of its own beside any running browser, started like the
// program starts it.
class AppShellTest : public EnvironmentTest {
protected:
    // Leaves the test with exactly one open window, which the tests then take with
    // browserWindows().front(). An assertion that fails here ends the set-up, and the test's body
    // does not run.
    void SetUp() override {
        app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
        // GApplication has to be registered before it can be activated; registration is also where
        // its startup work runs.
        ASSERT_TRUE(app->register_application());
        app->activate();
        ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == 1; }, 10));
    }
    // Undoes SetUp without a run loop to do it: the windows are closed first, then the application
    // is shut down by hand.
    void TearDown() override {
        for (auto* window : app->browserWindows())
            window->close();
        // Work that closing the windows left queued on the main loop gets its turn here, before
        // the application goes.
        runMainLoopFor(0.05);
        app->shutdownWithoutRun();
    }

    // The count outlives the test's body: TearDown's close flushes once more.
    std::shared_ptr<int> countAutosaveFlushes() {
        auto flushes = std::make_shared<int>(0);
        // The counter takes the place of a real flush, so it shows that a flush was asked for, not
        // that anything was written. Only the window that is first at the time of the call is
        // counted.
        app->browserWindows().front()->setAutosaveFlusher([flushes] { ++*flushes; });
        return flushes;
    }

    // Finds a title by the menu's title and the item's action together. If nothing matches, the
    // returned text makes the comparison fail with a readable message.
    std::string titleOf(const std::string& menuTitle, const std::string& action) {
        for (const auto& menu : app->commands().menus())
            if (menu.title == menuTitle)
                for (const auto& item : menu.items)
                    if (item.action == action)
                        return item.title;
        return "<missing>";
    }

    Glib::RefPtr<OrvaneApplication> app;
};

} // namespace

// Two windows each get a recording bridge of their own, so a call that lands in the wrong window
// shows up in the wrong list.
TEST_F(AppShellTest, WindowActionsReachTheFocusedWindowsBridge) {
    BrowserWindow& first = *app->browserWindows().front();
    EXPECT_FALSE(first.isPrivate());
    int width = 0, height = 0;
    // The size request is the smallest size the window asks for, not the size it has on the
    // screen.
    first.get_size_request(width, height);
    EXPECT_EQ(width, 980);
    EXPECT_EQ(height, 640);

    // The window's contents publish their bridge as soon as they exist.
    auto enabled = [](BrowserWindow& window, const char* name) {
        // An action that does not exist and one that is disabled both give false. The name is
        // looked up in the window itself, so it goes without the "win." prefix that
        // activate_action needs.
        auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(window.lookup_action(name));
        return action && action->get_enabled();
    };
    EXPECT_TRUE(enabled(first, "new-tab"));

    RecordingCommandActions firstCalls, secondCalls;
    auto firstActions = firstCalls.make(false);
    // This flag is what later turns the first window's Close Tab into Close History. The second
    // window's bridge leaves it alone, so the two windows' titles differ.
    firstActions.isHistoryVisible = true;
    first.publishCommandActions(firstActions);
    EXPECT_TRUE(enabled(first, "new-tab"));
    EXPECT_FALSE(enabled(first, "print")); // canPrintActiveTab is false

    app->activate_action("new-private-window");
    ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == 2; }, 10));
    // The private window is picked by its flag, so the test does not depend on the order of the
    // list.
    BrowserWindow* second = nullptr;
    for (auto* window : app->browserWindows())
        if (window->isPrivate())
            second = window;
    ASSERT_TRUE(second);
    EXPECT_EQ(second->get_title(), "Private Browsing");
    auto secondActions = secondCalls.make(false);
    second->publishCommandActions(secondActions);

    first.activate_action("win.new-tab");
    second->activate_action("win.split-layout-grid");
    second->activate_action("win.toggle-workspace-icloud-sync");
    second->activate_action("win.toggle-developer-mode"); // disabled: no active tab address
    // The whole list is compared, so an extra call fails as well as a missing one. The second
    // window was sent three actions and records two, as the disabled one does nothing.
    EXPECT_EQ(firstCalls.calls, std::vector<std::string>{"newTab"});
    EXPECT_EQ(secondCalls.calls,
              (std::vector<std::string>{"setSplitLayout(grid)", "setWorkspaceICloudSyncEnabled(true)"}));

    // The menus show the switching titles of whichever window has focus.
    second->present();
    // Focus comes from the window system some time after present() returns, so it has to be waited
    // for.
    ASSERT_TRUE(runMainLoopUntil([&] { return app->activeWindow() == second; }, 5));
    app->refreshMenus();
    EXPECT_EQ(titleOf("File", "win.close-tab"), "Close Tab");
    first.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return app->activeWindow() == &first; }, 5));
    // No refresh is asked for this time: the title must have followed the change of focus by
    // itself.
    EXPECT_EQ(titleOf("File", "win.close-tab"), "Close History");
    EXPECT_GT(app->get_menubar()->get_n_items(), 0);
}

// About shows the program's own icon, not a generic browser's.
// On a desktop in a right-to-left language GTK mirrors every window for its
// own translation; the program's text is English, so its window reads left
// to right, with the sidebar where the user put it.
class AppLanguageTest : public EnvironmentTest {};

TEST_F(AppLanguageTest, TheWindowReadsInTheDirectionOfItsOwnText) {
    // The default direction belongs to the whole process and would carry over into later tests. A
    // destructor puts it back even when a failed ASSERT returns early.
    struct LeftToRightAgain {
        ~LeftToRightAgain() { Gtk::Widget::set_default_direction(Gtk::TextDirection::LTR); }
    } leftToRightAgain;
    // What GTK's start makes of a Hebrew or Arabic desktop.
    Gtk::Widget::set_default_direction(Gtk::TextDirection::RTL);
    auto app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
    ASSERT_TRUE(app->register_application());
    app->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == 1; }, 10));
    auto* window = app->browserWindows().front();
    // A widget with no direction of its own reports the default, so this would be right to left if
    // the program left GTK's choice standing.
    EXPECT_EQ(window->get_direction(), Gtk::TextDirection::LTR);
    window->close();
    runMainLoopFor(0.05);
    app->shutdownWithoutRun();
}

// Where GTK draws a message dialog's title bar itself (on Wayland a box
// holding the title), the title it takes from its message is not said twice.
TEST_F(AppShellTest, AMessageDialogTitledByItsMessageSaysItOnce) {
    // The dialog is given a message and no title. The title checked below therefore has to come
    // from that message.
    Gtk::MessageDialog dialog(*app->browserWindows().front(), "Delete this Space?", false,
                              Gtk::MessageType::QUESTION, Gtk::ButtonsType::OK_CANCEL, true);
    // This box with its label plays the part of the title bar GTK would draw, so the case can be
    // tested on a window system that does not draw one.
    auto* bar = Gtk::make_managed<Gtk::Box>();
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->add_css_class("title");
    bar->append(*title);
    dialog.set_titlebar(*bar);
    // The label copies each change of the dialog's title, as a drawn title bar would. It is
    // connected before the dialog is presented so that a title set on the way to the screen is not
    // missed.
    dialog.property_title().signal_changed().connect([&] { title->set_text(dialog.get_title()); });
    dialog.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return dialog.get_mapped(); }, 5));
    // Both halves matter: the window keeps its title for the window list and screen readers, and
    // only the label that repeats the message is hidden.
    EXPECT_EQ(std::string(dialog.get_title()), "Delete this Space?");
    EXPECT_FALSE(title->get_visible()) << "the title bar says the message over the message";
    dialog.close();
    runMainLoopFor(0.05);
}

TEST_F(AppShellTest, AboutShowsTheProgramsOwnIcon) {
    app->activate_action("about");
    Gtk::AboutDialog* about = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // The action hands back no dialog, so each turn searches the program's top-level
            // windows. The visibility check passes over a dialog that has been made but not shown.
            for (auto* window : Gtk::Window::list_toplevels())
                if (auto* found = dynamic_cast<Gtk::AboutDialog*>(window); found && found->get_visible())
                    about = found;
            return about != nullptr;
        },
        5));
    const std::string icon = about->get_logo_icon_name();
    // Either icon will do, as the test does not settle which one the program picks.
    EXPECT_TRUE(icon == "DockIconLight" || icon == "DockIconDark") << icon;
    // The right name alone is not enough: GTK draws a placeholder for an icon its theme cannot
    // find.
    EXPECT_TRUE(Gtk::IconTheme::get_for_display(about->get_display())->has_icon(icon)) << icon;
    about->close();
    runMainLoopFor(0.1);
}

// A shortcut on a key beyond ASCII reaches the menus by its keysym's name,
// with Ctrl for Control where Ctrl reaches it, else Super.
TEST_F(AppShellTest, AShortcutOnAKeyBeyondAsciiBecomesTheMenusAccelerator) {
    // Waits for the new accelerator to reach the action. Requiring exactly one entry also proves
    // that it replaced the earlier shortcut instead of joining it.
    auto accelerator = [&](const char* expected) {
        return runMainLoopUntil(
            [&] {
                auto accels = app->get_accels_for_action("win.add-split-view");
                return accels.size() == 1 && accels.front() == expected;
            },
            5);
    };
    // The stored shortcut holds the capital letter, while the accelerator must name the small
    // letter's keysym, odiaeresis. A capital here does not add Shift.
    Preferences::standard().setString("OrvaneShortcut.addSplitView", "Control-\u00D6");
    EXPECT_TRUE(accelerator("<Control>odiaeresis"));
    // New Tab's Command shortcut now takes Ctrl+Ö, so the split view's Control shortcut on the
    // same key has to move from <Control> to <Super>. Changing one command's shortcut can thus
    // change another's accelerator.
    Preferences::standard().setString("OrvaneShortcut.newTab", "Command-\u00D6");
    EXPECT_TRUE(accelerator("<Super>odiaeresis")) << "Ctrl+Ö is New Tab's";
}

TEST_F(AppShellTest, QuitShortcutAsksAndQuittingFlushesEveryWindow) {
    // Counting starts before the first request, so that a flush made by a cancelled quit would be
    // seen.
    auto flushes = countAutosaveFlushes();

    app->requestQuit(QuitTrigger::keyboardShortcut);
    auto* dialog = app->quitConfirmation();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property_text().get_value(), "Quit Orvane?");
    // Its title bar, and what a screen reader announces, names it too.
    ASSERT_TRUE(runMainLoopUntil([&] { return dialog->get_realized(); }, 5));
    EXPECT_EQ(std::string(dialog->get_title()), "Quit Orvane?");
    EXPECT_EQ(dialog->property_secondary_text().get_value(),
              "Your Spaces and tabs are saved and will be restored on the next launch.");
    // The buttons are looked up by their response, so each label is checked on the button that
    // really gives that answer.
    auto* quit = dynamic_cast<Gtk::Button*>(dialog->get_widget_for_response(Gtk::ResponseType::ACCEPT));
    auto* cancel = dynamic_cast<Gtk::Button*>(dialog->get_widget_for_response(Gtk::ResponseType::CANCEL));
    ASSERT_TRUE(quit && cancel);
    EXPECT_EQ(quit->get_label(), "Quit");
    EXPECT_EQ(cancel->get_label(), "Cancel");

    // Sending the response stands for a click on Cancel. Afterwards the dialog must be gone,
    // nothing flushed and the window still open.
    dialog->response(Gtk::ResponseType::CANCEL);
    runMainLoopFor(0.05);
    EXPECT_FALSE(app->quitConfirmation());
    EXPECT_EQ(*flushes, 0);
    EXPECT_EQ(app->browserWindows().size(), 1u);

    // A cancelled request must leave nothing behind that stops the next one from asking again.
    app->requestQuit(QuitTrigger::keyboardShortcut);
    ASSERT_TRUE(app->quitConfirmation());
    app->quitConfirmation()->response(Gtk::ResponseType::ACCEPT);
    runMainLoopFor(0.05);
    // One window is open, so one flush is expected. The count is read here because closing the
    // window in TearDown adds to it.
    EXPECT_EQ(*flushes, 1);
}

// A site's permissions set in a private window hold in that window only: the
// preferences file, which outlives it and would name the site, never has them.
TEST_F(AppShellTest, APrivateWindowsSiteSettingsStayInThatWindow) {
    orvane::testing::LocalHttpServer server;
    server.serve("/opener", "<p>opener</p>");
    server.serve("/popup", "<p>popup</p>");
    const Url site = *Url::parse(server.url("/opener"));
    // Goes from a window to its store through the content view. The window's child must be a
    // ContentView, as the result of the cast is used unchecked.
    auto storeOf = [](BrowserWindow& window) -> BrowserStore& {
        return dynamic_cast<views::ContentView*>(window.get_child())->store();
    };
    // Returns the first private window it finds, so it must be called only while no other private
    // window is open. It has to return a reference, which rules out ASSERT, so it throws when it
    // finds none.
    auto openPrivateWindow = [&]() -> BrowserWindow& {
        const auto before = app->browserWindows().size();
        app->activate_action("new-private-window");
        EXPECT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == before + 1; }, 10));
        for (auto* window : app->browserWindows())
            if (window->isPrivate())
                return *window;
        throw std::runtime_error("no private window");
    };
    BrowserStore& normal = storeOf(*app->browserWindows().front());
    // Stored before the private window exists, this is the decision that window should inherit and
    // later override for itself.
    normal.setSitePermission(SitePermissionDecision::allow, SitePermission::camera, site);

    BrowserWindow& privateWindow = openPrivateWindow();
    BrowserStore& privateStore = storeOf(privateWindow);
    auto* content = dynamic_cast<views::ContentView*>(privateWindow.get_child());
    privateStore.navigateNewTab(site);
    // The request count keeps the wait from ending too early: before the load begins, the tab is
    // not loading either.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto active = privateStore.activeTab();
            return active && server.requestCount("/opener") > 0 &&
                   !content->windowModel().pageState().isLoading(active->id);
        },
        20));
    // What was stored before still holds there.
    EXPECT_EQ(privateStore.sitePermission(SitePermission::camera, site), SitePermissionDecision::allow);

    // Two kinds of change are made: the pop-up decision is new, while the camera decision
    // contradicts the stored one. Neither may show in the normal window.
    privateStore.setSitePermission(SitePermissionDecision::deny, SitePermission::popupWindows, site);
    privateStore.setSitePermission(SitePermissionDecision::deny, SitePermission::camera, site);
    EXPECT_EQ(privateStore.sitePermission(SitePermission::popupWindows, site), SitePermissionDecision::deny);
    EXPECT_TRUE(privateStore.hasSitePermissions(site));
    // The private page is refused its pop-up.
    WebKitWebView* view = content->coordinator().existingWebView(*privateStore.activeTabID());
    ASSERT_TRUE(view);
    // window.open gives null when the pop-up is refused, so the comparison yields "false". The
    // request count then confirms that the address was not fetched behind the scenes.
    EXPECT_EQ(orvane::testing::pageValue(view, "String(window.open('/popup') !== null)"), "false");
    EXPECT_EQ(server.requestCount("/popup"), 0);

    EXPECT_EQ(normal.sitePermission(SitePermission::popupWindows, site), SitePermissionDecision::allow);
    EXPECT_EQ(normal.sitePermission(SitePermission::camera, site), SitePermissionDecision::allow);
    // Gives a write of the preferences that was put off the time to happen before the file is
    // read.
    runMainLoopFor(0.1);
    std::ifstream file(Preferences::standard().file());
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.find("popup-windows"), std::string::npos) << written;
    // This proves that the check above means something: the file was really written and holds the
    // normal window's camera decision, so the pop-up entry is absent by rule and not by chance.
    EXPECT_NE(written.find("camera"), std::string::npos) << written;

    // Developer Mode alike: a site turned on before holds there, one turned
    // on there stays there and never reaches the preferences file.
    const Url shared = *Url::parse("https://shared.example/");
    const Url secret = *Url::parse("https://private-only.example/");
    // Two sites test both directions. The shared one is turned on in the normal window and off in
    // the private one; the secret one is turned on in the private window alone.
    normal.setDeveloperMode(true, shared);
    EXPECT_TRUE(privateStore.isDeveloperModeEnabled(shared));
    privateStore.setDeveloperMode(true, secret);
    privateStore.setDeveloperMode(false, shared);
    EXPECT_TRUE(privateStore.isDeveloperModeEnabled(secret));
    EXPECT_FALSE(privateStore.isDeveloperModeEnabled(shared));
    EXPECT_FALSE(normal.isDeveloperModeEnabled(secret));
    EXPECT_TRUE(normal.isDeveloperModeEnabled(shared));
    runMainLoopFor(0.1);
    std::ifstream again(Preferences::standard().file());
    const std::string rewritten((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rewritten.find("private-only"), std::string::npos) << rewritten;

    // The reset clears the site in the private window only; the normal window keeps its camera
    // decision.
    privateStore.resetSitePermissions(site);
    EXPECT_FALSE(privateStore.hasSitePermissions(site));
    EXPECT_EQ(normal.sitePermission(SitePermission::camera, site), SitePermissionDecision::allow);

    // A later private window starts from the stored decisions again.
    privateStore.setSitePermission(SitePermissionDecision::deny, SitePermission::popupWindows, site);
    // The first private window has to be gone before the next is opened, or openPrivateWindow
    // could return the old one.
    privateWindow.close();
    ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == 1; }, 10));
    BrowserStore& nextPrivate = storeOf(openPrivateWindow());
    // The denial made just before closing has vanished with its window. Camera and Developer Mode
    // for the shared site come back as the normal window stored them.
    EXPECT_EQ(nextPrivate.sitePermission(SitePermission::popupWindows, site), SitePermissionDecision::allow);
    EXPECT_EQ(nextPrivate.sitePermission(SitePermission::camera, site), SitePermissionDecision::allow);
    EXPECT_TRUE(nextPrivate.isDeveloperModeEnabled(shared));
    EXPECT_FALSE(nextPrivate.isDeveloperModeEnabled(secret));
}

// With the disk refusing the window's saves, quitting does not promise that
// the Spaces and tabs are kept: it says that recent changes will be lost.
TEST_F(AppShellTest, QuittingWhileSavesFailSaysWhatIsLost) {
    auto* content = dynamic_cast<views::ContentView*>(app->browserWindows().front()->get_child());
    ASSERT_TRUE(content);
    BrowserStore& store = content->store();
    // Anything still waiting is saved before the trigger goes in, so the failure seen below comes
    // from the new tab. The trigger also needs its table to exist already.
    store.writePendingSession();
    // The trigger makes SQLite abort each insert of a tab, which looks to the program like a
    // failing disk while the file itself stays intact and readable.
    orvane::testing::runSQL(env.dataHome() / "Orvane" / "OrvaneSession.sqlite",
                            "CREATE TRIGGER refuse BEFORE INSERT ON PersistedBrowserTab BEGIN "
                            "SELECT RAISE(ABORT, 'disk full'); END;");
    // Nothing has to answer at this address; the tab only has to need a new row in the database.
    store.newTab(*Url::parse("http://127.0.0.1:9/unsaved"));
    // The save runs on its own some time after the change. The quit dialog's words depend on this
    // recorded failure, so it must be there before quitting is requested.
    ASSERT_TRUE(runMainLoopUntil([&] { return store.sessionSaveFailure().has_value(); }, 10));

    app->requestQuit(QuitTrigger::keyboardShortcut);
    auto* dialog = app->quitConfirmation();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(
        dialog->property_secondary_text().get_value(),
        "Recent changes to your Spaces and tabs could not be saved and will be lost when Orvane quits.");
    dialog->response(Gtk::ResponseType::CANCEL);
    runMainLoopFor(0.05);

    // Once a save goes through again, the usual words come back.
    orvane::testing::runSQL(env.dataHome() / "Orvane" / "OrvaneSession.sqlite", "DROP TRIGGER refuse;");
    // Saves at once instead of waiting for the next automatic save, and its success clears the
    // recorded failure.
    store.flushSession();
    ASSERT_FALSE(store.sessionSaveFailure());
    // The dialog is asked for anew, since the words are checked as they stand when it is made.
    app->requestQuit(QuitTrigger::keyboardShortcut);
    ASSERT_TRUE(app->quitConfirmation());
    EXPECT_EQ(app->quitConfirmation()->property_secondary_text().get_value(),
              "Your Spaces and tabs are saved and will be restored on the next launch.");
    app->quitConfirmation()->response(Gtk::ResponseType::CANCEL);
    runMainLoopFor(0.05);
}

// One reason for quitting without a question, with the other conditions set so that they would not
// prevent the question by themselves.
struct QuitCase {
    const char* name;
    bool askBeforeQuitting;
    // The value given to ORVANE_UI_TESTING; null removes the variable.
    const char* testing;
    QuitTrigger trigger;
};

class QuitWithoutAskingTest : public AppShellTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitWithoutAskingTest, QuitsAtOnceWithTheAutosaveWritten) {
    const auto& c = GetParam();
    auto flushes = countAutosaveFlushes();
    // The preference and the variable are set when the application is already running, so both
    // have to be read when quitting is requested and not once at the start.
    Preferences::standard().setBool("Orvane.Settings.ZuvOption.AskBeforeQuitting", c.askBeforeQuitting);
    env.setVariable("ORVANE_UI_TESTING", c.testing ? std::optional<std::string>(c.testing) : std::nullopt);
    app->requestQuit(c.trigger);
    EXPECT_FALSE(app->quitConfirmation());
    // The loop has not been pumped since the request, so the flush must happen within requestQuit
    // itself.
    EXPECT_EQ(*flushes, 1);
}

// PreferenceOff turns the question off, TestMode leaves it on but sets the variable, and MenuItem
// leaves it on without the variable and differs only in its trigger.
INSTANTIATE_TEST_SUITE_P(Switches, QuitWithoutAskingTest,
                         ::testing::Values(QuitCase{"PreferenceOff", false, nullptr,
                                                    QuitTrigger::keyboardShortcut},
                                           QuitCase{"TestMode", true, "1", QuitTrigger::keyboardShortcut},
                                           QuitCase{"MenuItem", true, nullptr, QuitTrigger::other}),
                         [](const auto& info) { return std::string(info.param.name); });

// A returning user's session, started by another program handing over an address.
namespace {

// A returning user's profile: onboarding done and a stored workspace of one
// Space, "Home", whose one tab, active, is at the address.
BrowserWindowState storeReturningSession(const std::string& address) {
    // Must run before the application is created, as the stored workspace is read during its
    // start. The returned state gives the caller the identifiers to look for afterwards.
    orvane::testing::markFirstRunDone();
    BrowserWindowState state;
    BrowserSpace::Fields space;
    space.name = "Home";
    state.spaces.emplace_back(space);
    BrowserTab::Fields tab;
    tab.title = "restored";
    tab.url = Url::parse(address);
    // The identifiers are read from the stored space and tab because the field structs do not
    // carry them. The tab's space and the active identifiers must all point at these same objects.
    tab.spaceID = state.spaces.front().id;
    state.tabs.emplace_back(tab);
    state.activeSpaceID = state.spaces.front().id;
    state.activeTabID = state.tabs.front().id;
    // A function that returns a value cannot use ASSERT, so a failed save is reported and the
    // caller goes on.
    EXPECT_TRUE(SqliteWorkspaceRepository(PersistenceService::makeSharedService()).saveWorkspace(state));
    return state;
}

} // namespace

struct LaunchCase {
    const char* name;
    const char* address; // a path on the test's server, or an address of its own
    // What the test expects: true when the restored tab is the one shown and so loads, false when
    // the opened address takes its place.
    bool restoredTabLoads;
};

// SetUp only stores the session; the test creates the application itself, so that the address is
// the first thing it is given.
class LaunchWithAddressTest : public EnvironmentTest, public ::testing::WithParamInterface<LaunchCase> {
protected:
    void SetUp() override {
        server.serve("/restored", "<title>restored</title>");
        server.serve("/opened", "<title>opened</title>");
        restoredID = storeReturningSession(server.url("/restored")).tabs.front().id;
    }
    void TearDown() override {
        // There is nothing to close when the test failed before the application was created.
        if (!app)
            return;
        for (auto* window : app->browserWindows())
            window->close();
        runMainLoopFor(0.05);
        app->shutdownWithoutRun();
    }

    // Declared before the application, the server is destroyed after it and can still answer while
    // the application goes away.
    orvane::testing::LocalHttpServer server;
    Uuid restoredID;
    Glib::RefPtr<OrvaneApplication> app;
};

TEST_P(LaunchWithAddressTest, OnlyTheShownTabGetsAWebView) {
    const auto& c = GetParam();
    app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
    ASSERT_TRUE(app->register_application());
    const std::string address = c.address[0] == '/' ? server.url(c.address) : c.address;
    // The application is opened without being activated first. The window must exist when this
    // call returns, as the next line looks for it without pumping the loop.
    app->open(Gio::File::create_for_uri(address));
    ASSERT_EQ(app->browserWindows().size(), 1u);
    auto* content = dynamic_cast<views::ContentView*>(app->browserWindows().front()->get_child());
    ASSERT_TRUE(content);
    BrowserStore& store = content->store();
    // For WebAddress the flag is false and "/opened" is awaited; for MailAddress it is true and
    // "/restored" is awaited.
    const std::string shownPath = c.restoredTabLoads ? "/restored" : "/opened";
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto active = store.activeTab();
            return server.requestCount(shownPath) > 0 && active &&
                   !content->windowModel().pageState().isLoading(active->id);
        },
        30));
    EXPECT_EQ(store.activeTab()->url->absoluteString(), server.url(shownPath));
    // The restored tab stays in the session either way.
    const auto& tabs = store.tabs();
    EXPECT_TRUE(
        std::any_of(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == restoredID; }));
    // With a web address the restored tab is listed in the session but has no web view and has
    // sent no request. Exactly one tab is loaded in both cases.
    EXPECT_EQ(content->coordinator().existingWebView(restoredID) != nullptr, c.restoredTabLoads);
    EXPECT_EQ(server.requestCount("/restored") > 0, c.restoredTabLoads);
    EXPECT_EQ(content->coordinator().loadedTabIDs().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LaunchWithAddressTest,
    ::testing::Values(LaunchCase{"WebAddress", "/opened", false},
                      // Not a web address: nothing opens, the restored tab shows as usual.
                      LaunchCase{"MailAddress", "mailto:someone@example.com", true}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Whether the window's active tab has its web view, asked for the address.
bool activeTabAskedFor(Gtk::Window& window, const std::string& address) {
    auto* content = dynamic_cast<views::ContentView*>(window.get_child());
    if (!content || !content->store().activeTabID())
        return false;
    // WebKit reports the address as soon as a load is asked for, so a true result does not mean
    // that the page has arrived. A missing tab, view or address counts as not asked.
    auto* view = content->coordinator().existingWebView(*content->store().activeTabID());
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && address == uri;
}

} // namespace

// The page of a launch with an address loads while the window is realized,
// not after it: the active tab's view has been asked for the address when
// the window is first shown.
TEST_F(EnvironmentTest, LaunchWithAnAddressAsksForThePageBeforeShowingTheWindow) {
    orvane::testing::LocalHttpServer server;
    server.serve("/page", "<!doctype html><title>Launched</title><p>here</p>");
    const std::string address = server.url("/page");

    auto app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
    ASSERT_TRUE(app->register_application());
    int mapped = 0;
    bool pageAskedForAtMap = false;
    // Connected before open(), because the window may be added and shown within that call. The
    // window is captured by value, as the parameter is gone by the time the map signal comes.
    app->signal_window_added().connect([&](Gtk::Window* window) {
        window->signal_map().connect([&, window] {
            // Only the first showing counts; a later one could find the page asked for and hide a
            // late start.
            if (mapped++ == 0)
                pageAskedForAtMap = activeTabAskedFor(*window, address);
        });
    });
    app->open(Gio::File::create_for_uri(address));

    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestCount("/page") > 0; }, 30));
    EXPECT_TRUE(pageAskedForAtMap);
    ASSERT_EQ(app->browserWindows().size(), 1u);
    BrowserWindow& window = *app->browserWindows().front();
    EXPECT_TRUE(window.get_visible());
    ASSERT_EQ(window.receivedExternalURLs().size(), 1u);
    EXPECT_EQ(window.receivedExternalURLs()[0].absoluteString(), address);
    window.close();
    runMainLoopFor(0.05);
    app->shutdownWithoutRun();
}

// A file named on the command line opens in a tab, at launch and when the
// program runs already, as one chosen with Ctrl+O does.
TEST_F(EnvironmentTest, FilesNamedOnTheCommandLineOpenInTabs) {
    // The space and the Cyrillic letters in these names must survive the way from a path to a file
    // address and back.
    const auto folder = env.home() / "Мои страницы";
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::string& title) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(folder / name) << "<!doctype html><title>" << title << "</title><p>here</p>";
        return folder / name;
    };
    const auto first = write("first page.html", "First File");
    const auto second = write("вторая.html", "Second File");

    auto app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
    ASSERT_TRUE(app->register_application());
    app->open(Gio::File::create_for_path(first.string()));
    ASSERT_EQ(app->browserWindows().size(), 1u);
    BrowserWindow& window = *app->browserWindows().front();
    auto* content = dynamic_cast<views::ContentView*>(window.get_child());
    ASSERT_TRUE(content);
    BrowserStore& store = content->store();
    const auto showsTitle = [&](const std::string& title) {
        // The title comes from inside the file, so seeing it in the tab proves that the file was
        // found and read.
        return runMainLoopUntil([&] { return store.activeTab() && store.activeTab()->title == title; }, 30);
    };
    EXPECT_TRUE(showsTitle("First File")) << (store.activeTab() ? store.activeTab()->title : "no tab");

    // The same call on a running program must add a tab to the window that is there and not open a
    // second window.
    app->open(Gio::File::create_for_path(second.string()));
    EXPECT_EQ(app->browserWindows().size(), 1u);
    EXPECT_TRUE(showsTitle("Second File")) << (store.activeTab() ? store.activeTab()->title : "no tab");
    ASSERT_TRUE(store.activeTab() && store.activeTab()->url);
    EXPECT_EQ(store.activeTab()->url->absoluteString(), Url::fileURL(second.string()).absoluteString());
    EXPECT_TRUE(store.activeTab()->userOpenedFile);
    window.close();
    runMainLoopFor(0.05);
    app->shutdownWithoutRun();
}

// A user name and password written into an address sign in to the site, for
// that page and the ones it leads to, and go no further: the session and the
// history on disk never hold the password.
TEST_F(EnvironmentTest, APasswordWrittenInAnAddressSignsInAndIsNeverKept) {
    orvane::testing::LocalHttpServer server;
    auto signedIn = [](const std::string& title, const std::string& body) {
        // Title and body are copied into the handler, which the server calls long after this
        // function has returned.
        return [title, body](const orvane::testing::LocalHttpServer::Request& request) {
            orvane::testing::LocalHttpServer::Response response;
            auto sent = request.headers.find("authorization");
            // A request without the expected credentials gets the 401 challenge and no title, so a
            // page's title can be seen only after signing in.
            if (sent == request.headers.end() || sent->second != "Basic YWxpY2U6czNjcmV0") {
                response.status = 401;
                response.headers["WWW-Authenticate"] = "Basic realm=\"Staff\"";
                return response;
            }
            response.body = "<title>" + title + "</title>" + body;
            return response;
        };
    };
    // The script's relative address leads to "/two" on the same server and carries no credentials.
    // That page opens only if those from the first address are used again.
    server.route("/inside", signedIn("Inside", "<script>onload = () => location.href = 'two'</script>"));
    server.route("/two", signedIn("Two", "second page"));
    std::string address = server.url("/inside");
    // Three characters past the start of "://" is where the host begins, so the name and password
    // land between the scheme and the host.
    address.insert(address.find("://") + 3, "alice:s3cret@");

    auto app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
    ASSERT_TRUE(app->register_application());
    app->open(Gio::File::create_for_uri(address));
    ASSERT_EQ(app->browserWindows().size(), 1u);
    BrowserWindow& window = *app->browserWindows().front();
    auto* content = dynamic_cast<views::ContentView*>(window.get_child());
    ASSERT_TRUE(content);
    BrowserStore& store = content->store();
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            auto active = store.activeTab();
            return active && active->title == "Two" &&
                   !content->windowModel().pageState().isLoading(active->id);
        },
        30))
        << (store.activeTab() ? store.activeTab()->title : "no tab");
    // The application is shut down before its files are read, so that what it writes on closing is
    // examined too.
    window.close();
    runMainLoopFor(0.05);
    app->shutdownWithoutRun();

    std::size_t visitsToTwo = 0;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((env.dataHome() / "Orvane" / "OrvaneHistory.sqlite").c_str(), &db), SQLITE_OK);
        // The rows for the second page are counted to show that history was being recorded.
        // Without this, an empty history would pass the search below.
        sqlite3_exec(
            db, "SELECT urlString FROM PersistedHistoryVisit WHERE urlString LIKE '%/two'",
            +[](void* count, int, char**, char**) {
                // SQLite calls this once for each row, and returning zero lets it go on to the
                // next.
                ++*static_cast<std::size_t*>(count);
                return 0;
            },
            &visitsToTwo, nullptr);
        sqlite3_close(db);
    }
    EXPECT_GT(visitsToTwo, 0u);
    for (const auto& entry : std::filesystem::directory_iterator(env.dataHome() / "Orvane")) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        // The raw bytes are searched instead of the tables, so the password would also be found in
        // leftover pages or in a journal lying beside a database.
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("s3cret"), std::string::npos) << entry.path().filename();
    }
}

// What the application puts off until the first window has been drawn waits
// for that frame, and runs once: later frames do not tell it again.
TEST_F(EnvironmentTest, TheFirstWindowTellsItsFirstFrameOnce) {
    auto app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
    ASSERT_TRUE(app->register_application());
    int firstFrames = 0;
    bool mappedBeforeIt = false;
    app->signal_window_added().connect([&](Gtk::Window* window) {
        // The signal reports windows of other kinds as well, and only a browser window has a first
        // frame to tell of.
        if (auto* browser = dynamic_cast<BrowserWindow*>(window))
            browser->signalFirstFramePainted().connect([&, browser] {
                // Records whether the window was on the screen at the moment of the signal; asking
                // afterwards could not show the order.
                mappedBeforeIt = browser->get_mapped();
                ++firstFrames;
            });
    });
    app->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return firstFrames > 0; }, 20));
    EXPECT_TRUE(mappedBeforeIt);
    ASSERT_EQ(app->browserWindows().size(), 1u);
    BrowserWindow& window = *app->browserWindows().front();
    // Each round asks for another drawing and pumps the loop so that it can take place. The count
    // must still be one after all three.
    for (int frame = 0; frame < 3; ++frame) {
        window.queue_draw();
        runMainLoopFor(0.1);
    }
    EXPECT_EQ(firstFrames, 1);
    window.close();
    runMainLoopFor(0.05);
    app->shutdownWithoutRun();
}

// The databases open, and the last run's window reads its workspace, on a
// worker while GTK starts; the menus and style sheets are made once the
// window has asked for its page. The window still shows the stored session,
// its saves reach the same file, and it has its menus and titlebar by the
// time it is first shown.
TEST_F(EnvironmentTest, AStartOnAStoredSessionShowsItWithItsMenusWhenFirstShown) {
    orvane::testing::LocalHttpServer server;
    server.serve("/restored", "<!doctype html><title>restored</title><p>here</p>");
    const std::string address = server.url("/restored");
    const BrowserWindowState state = storeReturningSession(address);
    // Stands for the identifier the last run gave its window. Recorded together with the stored
    // workspace, it makes this start a return to that window.
    const std::string windowID = Uuid::random().string();
    WindowSceneRegistry(WindowSceneRegistry::standardFile())
        .record({{WindowSceneRegistry::windowAutosaveIDKey, windowID}});

    auto app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
    ASSERT_TRUE(app->register_application());
    bool mapped = false, pageAskedFor = false, hadMenus = false, hadTitlebar = false;
    app->signal_window_added().connect([&](Gtk::Window* window) {
        window->signal_map().connect([&, window] {
            // std::exchange hands back the old value, so the first showing passes and later ones
            // leave. What is noted below therefore describes the window before anything could be
            // added late.
            if (std::exchange(mapped, true))
                return;
            pageAskedFor = activeTabAskedFor(*window, address);
            hadMenus = app->get_menubar() && app->get_menubar()->get_n_items() > 0;
            auto* titlebar = window->get_titlebar();
            hadTitlebar = titlebar && titlebar->has_css_class("orvane-titlebar");
        });
    });
    app->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return mapped && server.requestCount("/restored") > 0; }, 30));
    EXPECT_TRUE(pageAskedFor);
    EXPECT_TRUE(hadMenus);
    EXPECT_TRUE(hadTitlebar);

    ASSERT_EQ(app->browserWindows().size(), 1u);
    BrowserWindow& window = *app->browserWindows().front();
    // The window must take over the recorded identifier and not make up a new one.
    EXPECT_EQ(window.sceneStorage()[WindowSceneRegistry::windowAutosaveIDKey], windowID);
    auto* content = dynamic_cast<views::ContentView*>(window.get_child());
    ASSERT_TRUE(content);
    BrowserStore& store = content->store();
    ASSERT_EQ(store.tabs().size(), 1u);
    // The same identifier proves that the stored tab was restored, not merely that a tab with the
    // same address was opened.
    EXPECT_EQ(store.tabs().front().id, state.tabs.front().id);
    EXPECT_EQ(store.spaces().front().name, "Home");
    // The server has no page at this path and needs none; only the saved address is looked for.
    const std::string added = server.url("/added");
    store.openExternalURL(*Url::parse(added));
    // Writes the new tab at once, so that the read on the next line cannot come before an
    // automatic save.
    store.flushSession();
    // The workspace is read back through a separate repository, so the new tab is found in what
    // was saved and not in the window's own memory.
    auto saved = SqliteWorkspaceRepository(PersistenceService::makeSharedService()).loadWorkspace();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(std::any_of(saved->tabs.begin(), saved->tabs.end(),
                            [&](const BrowserTab& t) { return t.url && t.url->absoluteString() == added; }));
    window.close();
    runMainLoopFor(0.05);
    app->shutdownWithoutRun();
}

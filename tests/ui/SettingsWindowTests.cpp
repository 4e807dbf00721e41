#include "app/OrvaneApplication.h"
#include "endpoints/TestCloudEndpoints.h"
#include "endpoints/TestProviderEndpoints.h"
#include "models/DockIconPreference.h"
#include "platform/KeychainStore.h"
#include "platform/Preferences.h"
#include "services/assistant/KivoPreferences.h"
#include "services/cloud/AccountKeychain.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/CommandPaletteModel.h"
#include "stores/PageStateModel.h"
#include "stores/UserStore.h"
#include "support/ClosedPort.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/CloudSignInPage.h"
#include "support/KeychainWrites.h"
#include "support/LocalHttpServer.h"
#include "support/MemoryKeychain.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/FindWidget.h"
#include "uisupport/SignInWindow.h"
#include "uisupport/TextResolution.h"
#include "uisupport/WidgetSearch.h"
#include "views/settings/KivoSettingsPane.h"
#include "views/settings/SettingsWindow.h"
#include "views/settings/ShortcutSettingsRow.h"
#include "views/settings/ShortcutSettingsView.h"
#include "views/settings/SyncSettingsPane.h"
#include "views/settings/kit/SettingsPickerRow.h"
#include "views/ui/Accessibility.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/switch.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace orvane;
using namespace orvane::testing;

namespace {

Gtk::Label* labelWithText(Gtk::Widget& root, const std::string& text) {
    return findWidget<Gtk::Label>(
        root, [&](Gtk::Label& label) { return label.get_text().raw() == text && label.get_mapped(); });
}

// The program as a user meets it, with the Settings window beside the
// browser window (no window manager here to move one out of the other's way).
class SettingsWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        env.setVariable("ORVANE_UI_TESTING", "1");
        env.setVariable("ORVANE_UI_TESTING_FIXTURE", "ask");
        // The sync switches can be changed, as with a cloud account.
        env.setVariable("ORVANE_UI_TESTING_CLOUDKIT_ENTITLEMENT", "1");
        Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
        Preferences::standard().setBool("Orvane.InitialOnboarding.TourCompleted", true);
    }

    void openSettings() {
        xdotool("key ctrl+comma");
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return app->settingsWindow() && app->settingsWindow()->get_mapped(); }, 10));
        settings = app->settingsWindow();
        auto surface = settings->get_surface();
        ASSERT_TRUE(surface && GDK_IS_X11_SURFACE(surface->gobj()));
        const auto settingsXid = gdk_x11_surface_get_xid(surface->gobj());
        const std::string move = "xdotool windowmove " + std::to_string(settingsXid) + " 800 300";
        ASSERT_EQ(std::system(move.c_str()), 0);
        runMainLoopFor(0.5);
    }
    Gtk::Widget* inSettings(const std::string& name) {
        Gtk::Widget* found = nullptr;
        runMainLoopUntil([&] { return (found = findNamed(*settings, name)) && found->get_mapped(); }, 5);
        return found && found->get_mapped() ? found : nullptr;
    }
    void openTab(SettingsTab tab) {
        auto* button = inSettings("settings-tab-" + std::to_string(static_cast<int>(tab)));
        ASSERT_TRUE(button);
        click(*button);
        ASSERT_TRUE(runMainLoopUntil([&] { return settings->view().selectedTab() == tab; }, 5));
        runMainLoopFor(0.3);
    }
    void flip(const std::string& name) {
        auto* toggle = dynamic_cast<Gtk::Switch*>(inSettings(name));
        ASSERT_TRUE(toggle) << name;
        const bool before = toggle->get_active();
        click(*toggle);
        ASSERT_TRUE(runMainLoopUntil([&] { return toggle->get_active() != before; }, 5)) << name;
    }
    // Opens the pop-up and clicks the item with that title in its list.
    void choose(const std::string& pickerName, const std::string& title) {
        auto* picker = dynamic_cast<Gtk::DropDown*>(inSettings(pickerName));
        ASSERT_TRUE(picker) << pickerName;
        click(*picker);
        Gtk::Label* item = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto* popover = findWidget<Gtk::Popover>(*picker);
                return popover && popover->get_mapped() && (item = labelWithText(*popover, title));
            },
            5))
            << title;
        runMainLoopFor(0.3);
        click(*item);
        auto* chosen = dynamic_cast<Gtk::StringObject*>(picker->get_selected_item().get());
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                chosen = dynamic_cast<Gtk::StringObject*>(picker->get_selected_item().get());
                return chosen && chosen->get_string().raw() == title;
            },
            5))
            << title;
    }

    // The browser window, then Settings beside it on the tab.
    void openSettingsOn(SettingsTab tab) {
        openWindow(760, 700);
        if (HasFatalFailure() || IsSkipped())
            return;
        openSettings();
        if (!HasFatalFailure())
            openTab(tab);
    }
    // Keys pressed with the Settings window focused.
    void keysInSettings(const std::string& keys) {
        const auto settingsXid = gdk_x11_surface_get_xid(settings->get_surface()->gobj());
        const std::string command =
            "xdotool windowfocus --sync " + std::to_string(settingsXid) + " key --delay 40 " + keys;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // The Shortcuts tab's row of that command, if it is listed.
    views::ShortcutSettingsRow* shortcutRow(ShortcutDefinition command) {
        auto* pane = findWidget<views::ShortcutSettingsView>(*settings);
        if (!pane)
            return nullptr;
        for (auto* row : pane->rows())
            if (row->definition() == command)
                return row;
        return nullptr;
    }

    views::SettingsWindow* settings = nullptr;
};

} // namespace

// Every tab opens by a click, one control of each changes what it stores,
// and the browser window acts on it: a typed search goes to the chosen
// engine, and the site information tells that tracking protection is off.
TEST_F(SettingsWindowTest, EachPaneChangesItsPreferenceAndTheBrowserWindowFollows) {
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    LocalHttpServer server;
    server.serve("/page", "<title>Plain page</title><p>Plain</p>", "text/html");
    openWindow(760, 700);
    if (HasFatalFailure() || IsSkipped())
        return;
    Preferences& preferences = Preferences::standard();
    openSettings();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(settings->view().tabs(), SettingsTabs::allCases());
    EXPECT_EQ(settings->view().selectedTab(), SettingsTab::general);
    EXPECT_EQ(settings->get_title(), "General");
    EXPECT_EQ(settings->get_width(), 780);
    EXPECT_EQ(settings->get_height(), 590);

    // General: the quit confirmation.
    flip("settings-ask-before-quitting");
    EXPECT_EQ(preferences.boolean("Orvane.Settings.ZuvOption.AskBeforeQuitting"), false);

    // Spaces: which tab a close selects.
    openTab(SettingsTab::spaces);
    ASSERT_FALSE(HasFatalFailure());
    flip("settings-select-recent-on-close");
    EXPECT_EQ(preferences.boolean("Orvane.Settings.ZuvOption.SelectRecentlyUsedOnClose"), false);
    EXPECT_EQ(settings->get_height(), 590);

    // Search: a provider that is no default engine is put back to Google
    // when the tab is shown; then Bing is chosen, and the General tab agrees.
    preferences.setString("Orvane.Settings.ZuvOption.DefaultSearchProvider", "youtube");
    openTab(SettingsTab::search);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(preferences.string("Orvane.Settings.ZuvOption.DefaultSearchProvider"), "google");
    choose("settings-search-engine", "Microsoft Bing");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(preferences.string("Orvane.Settings.ZuvOption.DefaultSearchProvider"), "bing");
    auto* general = dynamic_cast<Gtk::DropDown*>(findNamed(*settings, "settings-general-search-engine"));
    ASSERT_TRUE(general);
    EXPECT_EQ(general->get_selected(), 1u);

    // The browser window would search the typed text with it (asked of the
    // window's store, not sent: no test reaches the internet).
    xdotool("key ctrl+t");
    auto& palette = content->windowModel().palette();
    ASSERT_TRUE(runMainLoopUntil([&] { return palette.isCommandPalettePresented.get(); }, 5));
    xdotool("type --delay 20 'orvane settings'");
    ASSERT_TRUE(runMainLoopUntil([&] { return palette.query() == "orvane settings"; }, 5));
    const auto destination = content->store().navigationService().destinationURL(
        palette.query(), content->store().defaultSearchProviderID());
    ASSERT_TRUE(destination);
    EXPECT_EQ(destination->host(), "www.bing.com");
    xdotool("key Escape");

    // Privacy: tracking protection off, as the site information then says;
    // the clearing dialog offers no choice of Space.
    openTab(SettingsTab::privacy);
    ASSERT_FALSE(HasFatalFailure());
    flip("settings-strict-tracking-protection");
    EXPECT_EQ(preferences.boolean("Orvane.Settings.ZuvOption.StrictTrackingProtection"), false);
    content->store().newTab(*Url::parse(server.url("/page")));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto tab = content->store().activeTab();
            return tab && tab->title == "Plain page" &&
                   !content->windowModel().pageState().isLoading(tab->id);
        },
        15));
    clickOn("sidebar-site-info-button");
    ASSERT_FALSE(HasFatalFailure());
    Gtk::Label* trackingState = nullptr;
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            auto* popover = findNamed(*window, "site-info-popover");
            return popover && (trackingState = labelWithText(*popover, "Tracking protection is off"));
        },
        5));
    xdotool("key Escape");
    auto* clear = inSettings("settings-clear-browsing-data");
    ASSERT_TRUE(clear);
    click(*clear);
    Gtk::Window* dialog = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            for (auto* candidate : Gtk::Window::list_toplevels())
                if (candidate->get_name() == "clear-browsing-data" && candidate->get_mapped())
                    dialog = candidate;
            return dialog != nullptr;
        },
        5));
    EXPECT_FALSE(findNamed(*dialog, "clear-browsing-data-scope")) << "all Spaces only";
    EXPECT_TRUE(findNamed(*dialog, "clear-browsing-data-range"));
    dialog->close();

    // Sync: turning the workspace off turns history off and says when.
    openTab(SettingsTab::sync);
    ASSERT_FALSE(HasFatalFailure());
    flip("settings-workspace-sync");
    EXPECT_EQ(preferences.boolean("Orvane.Sync.WorkspaceWithICloud"), false);
    auto* sync = findWidget<views::SyncSettingsPane>(*settings);
    ASSERT_TRUE(sync);
    EXPECT_TRUE(sync->message().get_mapped());
    EXPECT_EQ(sync->message().get_text(),
              "Orvane will keep Spaces and tabs on this computer only after it restarts.");
    EXPECT_FALSE(inSettings("settings-history-sync")->is_sensitive());

    // Kivo: the personal key connection shows its provider and key rows; in
    // test mode the choice stays on screen.
    openTab(SettingsTab::ask);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(findNamed(*settings, "settings-kivo-api-key")->get_mapped());
    choose("settings-kivo-connection", "Personal API key");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(inSettings("settings-kivo-provider"));
    EXPECT_TRUE(inSettings("settings-kivo-api-key"));
    EXPECT_FALSE(preferences.contains(KivoPreferences::connectionKey));
    // Without a session the account row offers to restore one.
    EXPECT_TRUE(labelWithText(*settings, "Restore your Orvane account"));
    auto* signIn = inSettings("settings-sign-in-with-apple");
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->get_sensitive(), !app->services().user().isWorking());
    EXPECT_FALSE(findNamed(*settings, "account-refresh-retry-button")->get_mapped());

    openTab(SettingsTab::shortcuts);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(inSettings("shortcut-settings-search"));

    // Icon: the dark tile is stored and shown as the windows' icon.
    openTab(SettingsTab::icon);
    ASSERT_FALSE(HasFatalFailure());
    auto* dark = inSettings("settings-dock-icon-dark");
    ASSERT_TRUE(dark);
    EXPECT_EQ(views::accessibleLabel(*dark), "Dark") << "a screen reader hears no name";
    click(*dark);
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return preferences.string(DockIconPreference::storageKey) == std::optional<std::string>("dark");
        },
        5));
    EXPECT_EQ(Gtk::Window::get_default_icon_name(), "DockIconDark");
    EXPECT_TRUE(dark->has_css_class("selected"));

    // Advanced: the web inspector, for the next launch.
    openTab(SettingsTab::advanced);
    ASSERT_FALSE(HasFatalFailure());
    flip("settings-web-inspector");
    EXPECT_EQ(preferences.boolean("OrvaneEnableWebInspector"), true);

    settings->close();
    runMainLoopFor(0.2);
}

// Without sync and without an update feed the rows say what is true; the
// shortcut search reads the keys as the rows show them; Escape empties it,
// then Escape and Ctrl+W close the window, as they close the desktop's other
// preferences windows.
TEST_F(SettingsWindowTest, RowsSayWhatIsTrueAndTheKeysCloseTheWindow) {
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    env.setVariable("ORVANE_UI_TESTING_CLOUDKIT_ENTITLEMENT", std::nullopt);
    openWindow(760, 700);
    if (HasFatalFailure() || IsSkipped())
        return;
    openSettings();
    ASSERT_FALSE(HasFatalFailure());

    // Stored as on by default, but sync cannot run here: the switches show off.
    for (const char* name : {"settings-general-workspace-sync", "settings-general-history-sync"}) {
        auto* toggle = dynamic_cast<Gtk::Switch*>(inSettings(name));
        ASSERT_TRUE(toggle) << name;
        EXPECT_FALSE(toggle->get_active()) << name;
        EXPECT_FALSE(toggle->is_sensitive()) << name;
    }
    openTab(SettingsTab::advanced);
    ASSERT_FALSE(HasFatalFailure());
    auto* pill = findWidget<Gtk::Label>(*inSettings("settings-update-checks-pill"));
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->get_text(), "Off") << "no update feed is set and no updater runs";

    openTab(SettingsTab::shortcuts);
    ASSERT_FALSE(HasFatalFailure());
    auto* pane = findWidget<views::ShortcutSettingsView>(*settings);
    ASSERT_TRUE(pane);
    click(pane->searchField());
    keysInSettings("ctrl+a");
    ASSERT_FALSE(HasFatalFailure());
    const std::string typing = "xdotool type --delay 30 'ctrl+shift+t'";
    ASSERT_EQ(std::system(typing.c_str()), 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return pane->searchField().get_text() == "ctrl+shift+t"; }, 5));
    ASSERT_EQ(pane->rows().size(), 1u);
    EXPECT_EQ(pane->rows().front()->definition(), ShortcutDefinition::reopenClosedTab);

    // Escape takes the search back first; from the empty field it closes Settings.
    keysInSettings("Escape");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !app->settingsWindow() || pane->searchField().get_text().empty(); }, 5))
        << "Escape left the search as " << pane->searchField().get_text();
    ASSERT_TRUE(app->settingsWindow()) << "Escape in a search that held text closed Settings";
    EXPECT_EQ(pane->rows().size(), ShortcutDefinition::allCases().size()) << "every row is back";
    keysInSettings("Escape");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(runMainLoopUntil([&] { return !app->settingsWindow(); }, 5)) << "Escape closes Settings";
    const auto tabs = content->store().tabs().size();
    openSettings();
    ASSERT_FALSE(HasFatalFailure());
    keysInSettings("ctrl+w");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(runMainLoopUntil([&] { return !app->settingsWindow(); }, 5)) << "Ctrl+W closes Settings";
    runMainLoopFor(0.3);
    EXPECT_EQ(content->store().tabs().size(), tabs) << "the browser window kept its tabs";
}

// A shortcut's recording ends when its row goes off screen with its tab:
// back on the Shortcuts tab the row shows its shortcut again, and the next
// key, Ctrl+W here, closes the window instead of becoming the shortcut.
TEST_F(SettingsWindowTest, ARecordingEndsWhenItsTabIsLeft) {
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    openSettingsOn(SettingsTab::shortcuts);
    if (HasFatalFailure() || IsSkipped())
        return;
    auto* pane = findWidget<views::ShortcutSettingsView>(*settings);
    ASSERT_TRUE(pane);
    views::ShortcutSettingsRow& row = *pane->rows().front();
    const auto stored = Preferences::standard().string(row.definition().storageKey());
    click(row.shortcutButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return row.isRecording(); }, 5));

    openTab(SettingsTab::general);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(row.isRecording());
    openTab(SettingsTab::shortcuts);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(row.isRecording());
    keysInSettings("ctrl+w");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(runMainLoopUntil([&] { return !app->settingsWindow(); }, 5)) << "Ctrl+W closes Settings";
    EXPECT_EQ(Preferences::standard().string(row.definition().storageKey()), stored);
}

// A shortcut stored far longer than any key press makes, by a hand-edited or
// damaged file, is shown cut: laid out whole it held the program for minutes.
TEST_F(SettingsWindowTest, AHugeStoredShortcutIsShownCut) {
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    Preferences::standard().setString("OrvaneShortcut.closeCurrentTab", "Command-" + std::string(3000, 'X'));
    Preferences::standard().setString("OrvaneShortcut.nextRecentTab", std::string(3000, '-'));
    openSettingsOn(SettingsTab::shortcuts);
    if (HasFatalFailure() || IsSkipped())
        return;
    EXPECT_EQ(settings->get_width(), 780);
    auto* close = shortcutRow(ShortcutDefinition::closeCurrentTab);
    ASSERT_TRUE(close);
    auto* shown = dynamic_cast<Gtk::Label*>(close->shortcutButton().get_child());
    ASSERT_TRUE(shown);
    EXPECT_LE(shown->get_text().size(), 48u);
    EXPECT_EQ(shown->get_text().substr(0, 9), "Command-X");

    openTab(SettingsTab::spaces);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(settings->get_width(), 780);
    auto* closeText = findWidget<Gtk::Label>(
        *settings, [](Gtk::Label& label) { return label.get_text().raw().rfind("Choose what ", 0) == 0; });
    ASSERT_TRUE(closeText);
    EXPECT_LE(closeText->get_text().size(), 100u);
    auto* cyclingText = findWidget<Gtk::Label>(*settings, [](Gtk::Label& label) {
        return label.get_text().raw().rfind("Skip unloaded tabs with ", 0) == 0;
    });
    ASSERT_TRUE(cyclingText);
    EXPECT_LE(cyclingText->get_text().size(), 100u);
}

// The panes' text takes the desktop's text size (its large text), as the tab
// buttons above it do: twice the resolution, taller row titles.
TEST_F(SettingsWindowTest, PaneTextGrowsWithTheDesktopsTextSize) {
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    ScopedTextResolution resolution(1);
    openSettingsOn(SettingsTab::general);
    if (HasFatalFailure() || IsSkipped())
        return;
    auto* title = findWidget<Gtk::Label>(*settings, [](Gtk::Label& label) {
        return label.has_css_class("settings-row-title") && label.get_mapped();
    });
    ASSERT_TRUE(title);
    const int height = title->get_height();
    ASSERT_GT(height, 0);

    resolution.set(2);
    EXPECT_TRUE(runMainLoopUntil([&] { return title->get_height() >= height + 8; }, 5))
        << "\"" << title->get_text() << "\" stayed " << title->get_height() << " pixels high, from "
        << height;
}

// The account rows follow the account store on the real hosted service: a
// linked account, the models it allows, and a failed check with its retry.
TEST_F(SettingsWindowTest, TheAccountRowsFollowTheHostedAccount) {
    using namespace std::chrono_literals;
    CloudServiceProcess service;
    auto endpoints =
        std::make_unique<ScopedCloudEndpoints>(CloudEndpoints{service.baseURL(), {}, 5s, 5s, 5s});
    CloudHttpClient client;
    const std::string token = CloudSignInPage::accountToken(client, service, "ada", "correct horse", true);
    ASSERT_TRUE(saveSessionToken(token));
    openSettingsOn(SettingsTab::ask);
    if (HasFatalFailure() || IsSkipped())
        return;
    EXPECT_TRUE(
        runMainLoopUntil([&] { return labelWithText(*settings, "Signed in as ada") != nullptr; }, 20));
    EXPECT_FALSE(findNamed(*settings, "settings-sign-in-with-apple")->get_mapped())
        << "no button once linked";
    auto* hosted = dynamic_cast<Gtk::DropDown*>(inSettings("settings-kivo-hosted-model"));
    ASSERT_TRUE(hosted);
    EXPECT_TRUE(runMainLoopUntil([&] { return hosted->get_model()->get_n_items() > 1; }, 20))
        << "Automatic and the account's models";
    EXPECT_TRUE(labelWithText(*settings, "These are the models your Orvane account allows."));

    // The service goes out of reach: the next check fails, and Try Again is
    // offered while the session is held. The rows say so in the program's
    // own words.
    const int port = closedPort();
    // The old scope first, or it would put back what was before it.
    endpoints.reset();
    endpoints = std::make_unique<ScopedCloudEndpoints>(
        CloudEndpoints{"http://127.0.0.1:" + std::to_string(port) + "/api", {}, 5s, 5s, 5s});
    ASSERT_TRUE(saveSessionToken(token));
    openTab(SettingsTab::general);
    openTab(SettingsTab::ask);
    ASSERT_FALSE(HasFatalFailure());
    Gtk::Widget* retry = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return (retry = findNamed(*settings, "account-refresh-retry-button")) && retry->get_mapped(); },
        20));
    EXPECT_TRUE(findNamed(*settings, "settings-account-error")->get_mapped());
    auto* error = dynamic_cast<Gtk::Label*>(findNamed(*settings, "settings-account-error"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->get_text().raw(),
              "Orvane Cloud (127.0.0.1:" + std::to_string(port) +
                  ") can’t be reached. Check your internet connection, then try again.");
    EXPECT_TRUE(runMainLoopUntil([&] { return retry->get_sensitive(); }, 20));
    click(*retry);
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return retry->get_sensitive() && findNamed(*settings, "settings-account-error")->get_mapped();
        },
        20));
    settings->close();
    runMainLoopFor(0.2);
}

// The service was out of reach when the Kivo tab opened: its Try Again
// brings back the account's models with the account, as opening the tab
// does, not only the account row.
TEST_F(SettingsWindowTest, TryAgainAfterTheServiceComesBackOffersTheAccountsModels) {
    using namespace std::chrono_literals;
    CloudServiceProcess service;
    CloudHttpClient client;
    const std::string token = CloudSignInPage::accountToken(client, service, "ada", "correct horse", true);
    auto endpoints = std::make_unique<ScopedCloudEndpoints>(
        CloudEndpoints{"http://127.0.0.1:" + std::to_string(closedPort()) + "/api", {}, 5s, 5s, 5s});
    ASSERT_TRUE(saveSessionToken(token));
    openSettingsOn(SettingsTab::ask);
    if (HasFatalFailure() || IsSkipped())
        return;
    Gtk::Widget* retry = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return (retry = findNamed(*settings, "account-refresh-retry-button")) && retry->get_mapped() &&
                   retry->get_sensitive();
        },
        20));
    auto* hosted = dynamic_cast<Gtk::DropDown*>(inSettings("settings-kivo-hosted-model"));
    ASSERT_TRUE(hosted);
    EXPECT_EQ(hosted->get_model()->get_n_items(), 1u) << "Automatic alone while out of reach";

    endpoints.reset();
    // The service back where the session is kept (a token belongs to its address).
    endpoints = std::make_unique<ScopedCloudEndpoints>(CloudEndpoints{service.baseURL(), {}, 5s, 5s, 5s});
    ASSERT_TRUE(saveSessionToken(token));
    click(*retry);
    EXPECT_TRUE(
        runMainLoopUntil([&] { return labelWithText(*settings, "Signed in as ada") != nullptr; }, 20));
    EXPECT_TRUE(runMainLoopUntil([&] { return hosted->get_model()->get_n_items() > 1; }, 20))
        << "Automatic and the account's models";
    EXPECT_TRUE(labelWithText(*settings, "These are the models your Orvane account allows."));
    settings->close();
    runMainLoopFor(0.2);
}

// Signing in from the account rows turns the Model list into the account's
// own at once: it had kept the models of the anonymous session before it.
TEST_F(SettingsWindowTest, SigningInFromTheRowsOffersTheAccountsModels) {
    using namespace std::chrono_literals;
    CloudServiceProcess service;
    CloudHttpClient client;
    ASSERT_FALSE(CloudSignInPage::accountToken(client, service, "ada", "correct horse", true).empty());
    ScopedCloudEndpoints endpoints{CloudEndpoints{service.baseURL(), {}, 10s, 10s, 10s}};
    openSettingsOn(SettingsTab::ask);
    if (HasFatalFailure() || IsSkipped())
        return;
    auto* hosted = dynamic_cast<Gtk::DropDown*>(inSettings("settings-kivo-hosted-model"));
    ASSERT_TRUE(hosted);
    // The session made when the window opened, without an account.
    ASSERT_TRUE(runMainLoopUntil([&] { return hosted->get_model()->get_n_items() > 1; }, 20));
    const auto anonymousItems = hosted->get_model()->get_n_items();
    auto* signIn = inSettings("settings-sign-in-with-apple");
    ASSERT_TRUE(signIn);
    ASSERT_TRUE(runMainLoopUntil([&] { return signIn->get_sensitive(); }, 20));
    click(*signIn);

    Gtk::Window* page = loadedSignInWindow();
    ASSERT_TRUE(page) << "no sign-in window";
    runMainLoopFor(1);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(page->get_child()->gobj()),
                                        "document.getElementById('name').focus()", -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    runMainLoopFor(0.3);
    const std::string focus = "xdotool windowfocus --sync " +
                              std::to_string(gdk_x11_surface_get_xid(page->get_surface()->gobj())) + " ";
    for (const char* keys : {"type --delay 30 ada", "key Tab type --delay 30 'correct horse'", "key Return"})
        ASSERT_EQ(std::system((focus + keys).c_str()), 0) << keys;

    EXPECT_TRUE(
        runMainLoopUntil([&] { return labelWithText(*settings, "Signed in as ada") != nullptr; }, 30));
    EXPECT_TRUE(runMainLoopUntil([&] { return hosted->get_model()->get_n_items() > anonymousItems; }, 20))
        << "the account allows more models than a session without one";
    settings->close();
    runMainLoopFor(0.2);
}

// A locked keyring keeps the session and the personal key out of reach, not
// gone: the rows say so and offer to unlock it, and once the user lets the
// keyring open (its prompt here answered at once) the saved key is shown.
TEST_F(SettingsWindowTest, ALockedKeyringIsToldAndOpenedFromTheRows) {
    using namespace std::chrono_literals;
    // A keyring of this test's own, put back as it was afterwards.
    auto before = KeychainBackend::shared();
    auto keyring = std::make_shared<MemoryKeychain>();
    KeychainBackend::install(keyring);
    struct PutBack {
        std::shared_ptr<KeychainBackend> backend;
        ~PutBack() { KeychainBackend::install(backend); }
    } putBack{before};
    // The unlocked key's model list is asked of a provider that knows none.
    LocalHttpServer provider;
    ScopedProviderEndpoints providers{
        ProviderEndpoints{provider.baseURL(), provider.baseURL(), provider.baseURL(), {}, 5s, 5s}};
    ASSERT_TRUE(saveSessionToken("a-session"));
    ASSERT_TRUE(savePersonalKey("sk-locked-away", AIProvider::openai));
    KivoPreferences::setConnection(KivoConnection::personalKey);
    keyring->lock(/*userUnlocks=*/true);
    openWindow(760, 700);
    if (HasFatalFailure() || IsSkipped())
        return;
    openSettings();
    ASSERT_FALSE(HasFatalFailure());
    openTab(SettingsTab::ask);
    ASSERT_FALSE(HasFatalFailure());

    auto* error = dynamic_cast<Gtk::Label*>(findNamed(*settings, "settings-account-error"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(runMainLoopUntil([&] { return error->get_mapped(); }, 10));
    EXPECT_EQ(error->get_text().raw(),
              "Your keyring is locked, so Orvane can’t read your Orvane session. Unlock it to go on.");
    EXPECT_TRUE(findNamed(*settings, "account-unlock-keyring-button")->get_mapped());
    EXPECT_FALSE(findNamed(*settings, "account-refresh-retry-button")->get_mapped());
    EXPECT_TRUE(labelWithText(*settings, "OpenAI key in a locked keyring"));
    EXPECT_FALSE(findNamed(*settings, "settings-kivo-remove-key")->get_mapped());

    click(*findNamed(*settings, "settings-kivo-unlock-key"));
    EXPECT_TRUE(
        runMainLoopUntil([&] { return findNamed(*settings, "settings-kivo-remove-key")->get_mapped(); }, 10))
        << "the unlocked key is the saved one";
    EXPECT_TRUE(labelWithText(*settings, "OpenAI key saved"));
    EXPECT_EQ(keyring->unlockRequests(), 1);
    settings->close();
    runMainLoopFor(0.2);
}

// A button that greys out or goes once it has done its work, pressed from the
// keyboard, leaves the keyboard in its row: the next Tab went back to the top
// of the window, past every control the user had reached.
TEST_F(SettingsWindowTest, AButtonThatHasDoneItsWorkLeavesTheKeyboardInItsRow) {
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    auto before = KeychainBackend::shared();
    KeychainBackend::install(std::make_shared<MemoryKeychain>());
    struct PutBack {
        std::shared_ptr<KeychainBackend> backend;
        ~PutBack() { KeychainBackend::install(backend); }
    } putBack{before};
    // The saved key's model list is asked of a port nothing answers on.
    using namespace std::chrono_literals;
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(closedPort());
    ScopedProviderEndpoints providers{ProviderEndpoints{nowhere, nowhere, nowhere, {}, 5s, 5s}};
    KivoPreferences::setConnection(KivoConnection::personalKey);
    Preferences::standard().setString(ShortcutDefinition(ShortcutDefinition::reloadTab).storageKey(), "none");
    openSettingsOn(SettingsTab::general);
    if (HasFatalFailure() || IsSkipped())
        return;
    auto press = [&](Gtk::Widget& button, const std::function<bool()>& done) {
        ASSERT_TRUE(button.grab_focus());
        keysInSettings("space");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(runMainLoopUntil(done, 5));
        runMainLoopFor(0.2);
    };
    // An entry's focus is the text inside it.
    auto focusIsIn = [&](Gtk::Widget& widget) {
        Gtk::Widget* focus = settings->get_focus();
        return focus && (focus == &widget || focus->is_ancestor(widget));
    };

    auto* setDefault = inSettings("settings-set-default-browser");
    ASSERT_TRUE(setDefault);
    press(*setDefault, [&] { return !setDefault->is_sensitive() || !setDefault->get_mapped(); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(focusIsIn(*findNamed(*settings, "settings-check-default-browser"))) << "Set as Default…";

    openTab(SettingsTab::shortcuts);
    ASSERT_FALSE(HasFatalFailure());
    auto* reload = shortcutRow(ShortcutDefinition::reloadTab);
    ASSERT_TRUE(reload);
    views::ShortcutSettingsRow& row = *reload;
    const std::string key = row.definition().storageKey();
    press(row.resetButton(), [&] { return Preferences::standard().string(key) == std::string(); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(focusIsIn(row.shortcutButton())) << "Reset to Default";

    openTab(SettingsTab::ask);
    ASSERT_FALSE(HasFatalFailure());
    auto* field = dynamic_cast<Gtk::Editable*>(inSettings("settings-kivo-api-key"));
    ASSERT_TRUE(field);
    field->set_text("sk-typed-here");
    auto* save = inSettings("settings-kivo-save-key");
    ASSERT_TRUE(save);
    press(*save, [&] { return inSettings("settings-kivo-remove-key") != nullptr; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(focusIsIn(*dynamic_cast<Gtk::Widget*>(field))) << "Save";

    press(*inSettings("settings-kivo-remove-key"),
          [&] { return !findNamed(*settings, "settings-kivo-remove-key")->get_mapped(); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(focusIsIn(*dynamic_cast<Gtk::Widget*>(field))) << "Remove";
    settings->close();
    runMainLoopFor(0.2);
}

// Shift+Tab, pressed to go back a control while a row records, is refused
// like a bare key: recorded, it took that move from the browser window.
TEST_F(SettingsWindowTest, ShiftTabIsNotRecordedAsAShortcut) {
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    openSettingsOn(SettingsTab::shortcuts);
    if (HasFatalFailure() || IsSkipped())
        return;
    auto* row = shortcutRow(ShortcutDefinition::newTab);
    ASSERT_TRUE(row);
    const std::string key = row->definition().storageKey();
    click(row->shortcutButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return row->isRecording(); }, 5));
    keysInSettings("shift+Tab");
    ASSERT_FALSE(HasFatalFailure());
    runMainLoopFor(0.3);
    EXPECT_TRUE(row->isRecording());
    EXPECT_EQ(Preferences::standard().string(key).value_or(""), "");
    keysInSettings("shift+ctrl+Tab");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(runMainLoopUntil([&] { return !row->isRecording(); }, 5));
    EXPECT_EQ(Preferences::standard().string(key).value_or(""), "Shift-Command-Tab")
        << "with Ctrl it is a chord";
}

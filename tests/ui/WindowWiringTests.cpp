#include "app/OrvaneApplication.h"
#include "models/DeveloperModeConfiguration.h"
#include "models/DockIconPreference.h"
#include "models/LinkHoverText.h"
#include "models/SidebarAccessibilitySlug.h"
#include "platform/Preferences.h"
#include "services/import/ImportedBrowserBookmark.h"
#include "services/pages/TabSnapshotStore.h"
#include "services/persistence/CloudKitEntitlements.h"
#include "services/update/AppUpdateService.h"
#include "services/update/WhatsNewService.h"
#include "stores/ApplicationServices.h"
#include "stores/BookmarkImportModel.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "stores/CopiedURLToastModel.h"
#include "stores/HoveredLinkModel.h"
#include "stores/InitialTourModel.h"
#include "stores/MiniPlayerModel.h"
#include "stores/OnboardingModel.h"
#include "stores/PageStateModel.h"
#include "stores/WindowPopoversModel.h"
#include "support/FirstRun.h"
#include "support/LocalHttpServer.h"
#include "support/PublishedFieldWriter.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/DrawnLooks.h"
#include "uisupport/FindWidget.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/TestPicture.h"
#include "uisupport/WindowScreenshot.h"
#include "views/settings/SettingsWindow.h"
#include "views/settings/ShortcutSettingsRow.h"
#include "views/settings/ShortcutSettingsView.h"
#include "views/ui/Accessibility.h"
#include "views/ui/AppUpdateBanner.h"
#include "views/ui/ShortcutCaptureField.h"
#include "views/ui/ShortcutTooltipController.h"
#include "views/ui/Tooltip.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <cmath>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/popover.h>
#include <gtkmm/text.h>
#include <gtkmm/textview.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace orvane;
using namespace orvane::testing;
namespace fs = std::filesystem;

namespace {

Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name, bool mapped = true) {
    if (root.get_name().raw() == name && (root.get_mapped() || !mapped))
        return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findNamed(*child, name, mapped))
            return found;
    return nullptr;
}

void collectLabels(Gtk::Widget& root, std::vector<std::string>& texts) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root))
        texts.push_back(label->get_text());
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        collectLabels(*child, texts);
}

// One second of 8 kHz 8-bit mono silence: enough for the page to know it has media.
std::string silentWave() {
    auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        return out;
    };
    const std::uint32_t samples = 8000;
    return "RIFF" + le(36 + samples, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
           le(8000, 4) + le(1, 2) + le(8, 2) + "data" + le(samples, 4) + std::string(samples, '\x80');
}

std::pair<int, int> windowPointOf(Gtk::Widget& widget);
bool clickInWindow(const std::string& title, Gtk::Widget& widget, int button = 1);

// The program as main() builds it: the application, its first window, its menus.
class WindowWiringTest : public ApplicationWindowTest {
protected:
    void start(bool testMode, bool pastOnboarding = true) {
        if (testMode) {
            env.setVariable("ORVANE_UI_TESTING", "1");
            // One Space, "TestingBot", without tabs.
            env.setVariable("ORVANE_UI_TESTING_FIXTURE", "ask");
        }
        // Past the first-run onboarding, so the sidebar is on screen.
        if (pastOnboarding) {
            Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
            Preferences::standard().setBool("Orvane.InitialOnboarding.TourCompleted", true);
        }
        launchWindow();
        ASSERT_FALSE(HasFatalFailure());
        if (testMode) {
            ASSERT_TRUE(runMainLoopUntil(
                [&] { return findNamed(*content, "sidebar-toggle-button") != nullptr; }, 10));
        }
    }
    Gtk::Widget* named(const std::string& name, double timeout = 5) {
        Gtk::Widget* found = nullptr;
        runMainLoopUntil([&] { return (found = findNamed(*content, name)) != nullptr; }, timeout);
        return found;
    }
    void click(const std::string& name) {
        auto* button = dynamic_cast<Gtk::Button*>(named(name));
        ASSERT_TRUE(button) << name;
        g_signal_emit_by_name(button->gobj(), "clicked");
    }
    // A real click on the page, then its field #f takes the keyboard. The view
    // is placed in its host by the next layout: a click before that lands on the host.
    void clickIntoPageField(const std::string& title, WebKitWebView* view) {
        auto* host = named("active-web-view-host");
        ASSERT_TRUE(host);
        const auto [px, py] = windowPointOf(*host);
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto* picked = window->pick(px, py);
                return picked && picked->gobj() == GTK_WIDGET(view);
            },
            5));
        ASSERT_TRUE(clickInWindow(title, *host));
        ASSERT_EQ(pageValue(view, "document.getElementById('f').focus(); 'ok'"), "ok");
        ASSERT_TRUE(
            runMainLoopUntil([&] { return content->coordinator().isEditingText(window->get_focus()); }, 5))
            << "focus: " << (window->get_focus() ? G_OBJECT_TYPE_NAME(window->get_focus()->gobj()) : "none");
    }
    BrowserTab openPage(const std::string& url) {
        BrowserStore& store = content->store();
        const BrowserTab tab = store.newTab(*Url::parse(url));
        // A new tab starts with its address as title and not loading: wait for its web view to have
        // finished this very page, or a navigation right after would race the first load.
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                auto active = store.activeTab();
                WebKitWebView* view = content->coordinator().existingWebView(tab.id);
                const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
                return active && active->id == tab.id &&
                       !content->windowModel().pageState().isLoading(active->id) && active->title != "" &&
                       view && !webkit_web_view_is_loading(view) && uri && url == uri;
            },
            15));
        return *store.activeTab();
    }
};

} // namespace

TEST_F(WindowWiringTest, UpdateAndWhatsNewCardsShowFromTheSharedServices) {
    env.setVariable("ORVANE_UI_TESTING_UPDATE_VERSION", "2.0");
    env.setVariable("ORVANE_UI_TESTING_WHATS_NEW", "1");
    start(true);

    auto* update = named("sidebar-update-banner");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->get_tooltip_text(), "Orvane 2.0 is available");
    ASSERT_TRUE(named("sidebar-whats-new-banner"));

    // A click installs: in test mode the card keeps its installing look.
    click("sidebar-update-banner");
    EXPECT_TRUE(app->services().updates().isInstallingUpdate());
    ASSERT_TRUE(named("sidebar-update-banner-installing"));
    click("sidebar-update-banner-installing");
    EXPECT_TRUE(named("sidebar-update-banner-installing"));

    // See what's new: acknowledged, and the page opens in a new tab of this window.
    click("sidebar-whats-new-banner");
    EXPECT_FALSE(app->services().whatsNew().isPromptVisible());
    auto active = content->store().activeTab();
    ASSERT_TRUE(active && active->url);
    EXPECT_EQ(*active->url, WhatsNewService::pageURL());
    EXPECT_TRUE(runMainLoopUntil([&] { return !findNamed(*content, "sidebar-whats-new-banner"); }, 10));
    EXPECT_FALSE(Preferences::standard().string(WhatsNewService::lastSeenVersionKey))
        << "test mode stores nothing";
}

// Untouched, each card is a capsule of its full height, set off from the sidebar.
TEST_F(WindowWiringTest, TheUpdateAndWhatsNewCardsDrawTheirCapsuleAtRest) {
    env.setVariable("ORVANE_UI_TESTING_UPDATE_VERSION", "2.0");
    env.setVariable("ORVANE_UI_TESTING_WHATS_NEW", "1");
    start(true);
    window->present();
    for (const char* name : {"sidebar-update-banner", "sidebar-whats-new-banner"}) {
        SCOPED_TRACE(name);
        Gtk::Widget* card = named(name);
        ASSERT_TRUE(card);
        ASSERT_TRUE(runMainLoopUntil([&] { return card->get_mapped() && card->get_width() > 0; }, 5));
        EXPECT_GE(card->get_height(), 32);
        const Shot shot = drawnShot(*window);
        graphene_rect_t bounds;
        ASSERT_TRUE(boundsIn(*card, *window, bounds));
        const int middle = int(bounds.origin.y + bounds.size.height / 2);
        const int left = int(bounds.origin.x);
        const auto sidebar = shot.rgb(left - 3, middle);
        // The outline at the capsule's end, and its fill inside it.
        double outline = 0;
        for (int x = left; x < left + 3; ++x)
            outline = std::max(outline, contrast(sidebar, shot.rgb(x, middle)));
        EXPECT_GT(outline, 1.1) << "no outline";
        EXPECT_GT(contrast(sidebar, shot.rgb(left + 10, middle)), 1.03) << "no fill";
    }
}

TEST_F(WindowWiringTest, SidebarAndMenusUseTheStoresOperations) {
    start(true);
    LocalHttpServer server;
    server.serve("/tone.wav", silentWave(), "audio/wav");
    server.serve("/page", "<html><head><title>Tone</title></head><body>"
                          "<audio id='a' preload='auto' src='/tone.wav'></audio></body></html>");
    BrowserStore& store = content->store();
    BrowserWindowModel& owners = content->windowModel();
    const BrowserTab tab = openPage(server.url("/page"));
    EXPECT_FALSE(named("sidebar-update-banner", 0.2)) << "no update offered in test mode without a version";

    // Copy URL: the toast shows and goes by itself.
    click("sidebar-copy-url-button");
    ASSERT_TRUE(content->windowModel().toast().copiedURLToast());
    EXPECT_EQ(content->windowModel().toast().copiedURLToast()->url, *tab.url);
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->windowModel().toast().copiedURLToast(); }, 10));

    // The address pill asks the palette for focus and resumes a search.
    const Uuid focusBefore = owners.palette().addressFocusRequestID();
    click("sidebar-address-button");
    EXPECT_TRUE(owners.palette().isCommandPalettePresented());
    EXPECT_TRUE(owners.palette().commandPaletteWasOpenedFromSidebarAddress());
    EXPECT_NE(owners.palette().addressFocusRequestID(), focusBefore);
    owners.palette().dismissCommandPalette();

    // The new-tab button starts an empty palette.
    setField(owners.palette().commandPaletteResumeQuery, "left over");
    click("sidebar-new-tab-button");
    EXPECT_TRUE(owners.palette().isNewTabPaletteActive());
    EXPECT_EQ(owners.palette().commandPaletteResumeQuery(), "");
    owners.palette().dismissCommandPalette();

    // The row's mute reaches the page through the engine.
    WebKitWebView* view = content->coordinator().existingWebView(tab.id);
    ASSERT_TRUE(view);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return pageValue(view, "String(document.getElementById('a').readyState >= 1)") == "true"; },
        15));
    // The store's mute, as the row's action calls it, through the window's real engine.
    store.toggleMediaMute(tab.id);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return pageValue(view, "String(document.getElementById('a').muted)") == "true"; }, 10));

    // The header's shortcut tooltips read the command's current keys.
    auto& tooltips = views::ShortcutTooltipController::shared();
    // The sidebar rebuilds as the page reports, so each try finds the control anew.
    auto shownTexts = [&](const std::string& name) {
        std::vector<std::string> texts;
        for (int attempt = 0; attempt < 5 && texts.empty(); ++attempt) {
            auto* control = named(name);
            if (!control)
                continue;
            tooltips.pointerEntered(*control);
            if (runMainLoopUntil([&] { return tooltips.panel() && tooltips.panel()->get_visible(); }, 2))
                collectLabels(*tooltips.panel(), texts);
            if (auto* still = named(name, 0.1))
                tooltips.pointerLeft(*still);
        }
        return texts;
    };
    EXPECT_EQ(shownTexts("sidebar-toggle-button"), (std::vector<std::string>{"Hide Sidebar", "Ctrl", "S"}));
    Preferences::standard().setString("OrvaneShortcut.toggleSidebar", "none");
    EXPECT_EQ(shownTexts("sidebar-toggle-button"), std::vector<std::string>{"Hide Sidebar"});
    const std::string spaceName = store.spaces().front().name;
    EXPECT_EQ(shownTexts("space-button-" + orvaneAccessibilitySlug(spaceName)),
              (std::vector<std::string>{spaceName, "Alt", "1"}));

    // The menus: the window's bridge is the tested binding; a normal window
    // offers the clear-browsing-data prompt.
    auto enabled = [&](const char* name) {
        auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(window->lookup_action(name));
        return action && action->get_enabled();
    };
    EXPECT_TRUE(enabled("clear-history"));
    EXPECT_TRUE(enabled("show-downloads"));
    content->toggleSidebar();
    ASSERT_TRUE(runMainLoopUntil([&] { return !window->commandActions()->isSidebarVisible; }, 5));
    window->activate_action("win.show-downloads");
    EXPECT_TRUE(
        runMainLoopUntil([&] { return content->windowModel().popovers().isDownloadsPopoverPresented(); }, 5));
    EXPECT_TRUE(content->state().isSidebarVisible);
}

TEST_F(WindowWiringTest, APlayingVideoReachesTheMiniPlayerAndTheSidebarsMediaMark) {
    start(true);
    const std::string picture = testPicture(env.tmp());
    ASSERT_FALSE(picture.empty());
    LocalHttpServer server;
    server.serve("/picture.ogv", picture, "video/ogg");
    server.serve("/page", testPicturePage());
    BrowserStore& store = content->store();
    const BrowserTab tab = openPage(server.url("/page"));

    // The observer's report goes through the window's coordinator and its
    // one engine adapter to the mini player and, as marks, to the page
    // state; the store sees none of it. Playback does not
    // start under Xvfb, so the report is posted as the observer posts it,
    // from the program's script world.
    auto report = [&]() -> std::optional<TabMediaState> {
        const auto& states = content->windowModel().miniPlayer().mediaStates();
        auto found = states.find(tab.id);
        return found == states.end() ? std::nullopt : std::optional(found->second);
    };
    WebKitWebView* page = content->coordinator().existingWebView(tab.id);
    ASSERT_TRUE(page);
    const std::string post = "orvanePostMessage('orvaneMediaState', {hasMedia: true, isPlaying: true, "
                             "isMuted: false, isMiniPlayerEligible: true, currentTime: 1, duration: 60, "
                             "videoRect: {x: 0, y: 0, width: 640, height: 360}})";
    webkit_web_view_evaluate_javascript(page, post.c_str(), -1, WebViewCoordinator::pageScriptWorldName(),
                                        nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return report() && report()->isPlaying; }, 20))
        << "the media report never reached the mini player";
    EXPECT_TRUE(report()->hasMedia);
    EXPECT_FALSE(report()->isMuted);
    EXPECT_NEAR(report()->duration, 60, 1);
    ASSERT_TRUE(report()->pageVideoFrame);
    EXPECT_DOUBLE_EQ(report()->pageVideoFrame->width, 640);
    EXPECT_EQ(content->windowModel().miniPlayer().mediaControllerTabID(), tab.id);
    EXPECT_EQ(content->windowModel().pageState().media(tab.id), (TabMediaMarks{true, true, false}));

    // The row's sound button shows it.
    EXPECT_TRUE(named("tab-row-sound-button", 10));

    // Closing the tab takes its report and its controller mark with it.
    store.closeTab(tab.id);
    EXPECT_FALSE(report());
    EXPECT_EQ(content->windowModel().miniPlayer().mediaControllerTabID(), std::nullopt);
}

// The window's layers show as the store and the window's state say, and their
// own controls reach the store and the window.
TEST_F(WindowWiringTest, LayersFollowTheWindowAndAnswerTheirControls) {
    start(false, false);
    BrowserStore& store = content->store();
    OnboardingModel& onboarding = content->windowModel().onboarding();
    BrowserWindowModel& owners = content->windowModel();
    ASSERT_TRUE(onboarding.isInitialOnboardingBlockingBrowsing());
    ASSERT_TRUE(named("initial-onboarding-canvas"));
    EXPECT_FALSE(named("sidebar", 0.1));
    click("onboarding-get-started");
    EXPECT_TRUE(named("initial-onboarding-importData"));
    walkFirstRun(store, onboarding);
    EXPECT_FALSE(onboarding.isInitialOnboardingBlockingBrowsing());
    EXPECT_TRUE(named("sidebar"));
    EXPECT_TRUE(runMainLoopUntil([&] { return !findNamed(*content, "initial-onboarding-canvas"); }, 5));

    EXPECT_FALSE(named("command-palette", 0.1));
    owners.palette().openCommandPalette();
    EXPECT_TRUE(named("command-palette"));
    owners.palette().dismissCommandPalette();
    EXPECT_TRUE(runMainLoopUntil([&] { return !findNamed(*content, "command-palette"); }, 5));

    // History takes the page's place, and gives it back.
    content->showHistory();
    EXPECT_TRUE(named("history-view"));
    EXPECT_FALSE(named("web-view-container", 0.1));
    content->showHistory();
    EXPECT_TRUE(runMainLoopUntil([&] { return !findNamed(*content, "history-view"); }, 5));

    content->openAISidebar();
    ASSERT_TRUE(named("agent-sidebar"));
    click("agent-close-button");
    EXPECT_FALSE(content->state().isAISidebarVisible);
    EXPECT_TRUE(runMainLoopUntil([&] { return !findNamed(*content, "agent-sidebar"); }, 5));
}

TEST_F(WindowWiringTest, SnapshotPruneKeepsEveryOpenWindowsTabs) {
    start(false);
    LocalHttpServer server;
    server.serve("/page", "<html><head><title>Kept</title></head></html>");
    const auto windowTab = openPage(server.url("/page")).id;
    auto directory = TabSnapshotStore::defaultDirectory();
    ASSERT_TRUE(directory);
    fs::create_directories(*directory);
    const Uuid stray = Uuid::random();
    writeFile(*directory / TabSnapshotStore::fileName(windowTab), "jpeg");
    writeFile(*directory / TabSnapshotStore::fileName(stray), "jpeg");

    // Another window's prune knows only its own tabs.
    app->services().snapshots()->prune({});
    EXPECT_TRUE(
        runMainLoopUntil([&] { return !fs::exists(*directory / TabSnapshotStore::fileName(stray)); }, 10));
    EXPECT_TRUE(fs::exists(*directory / TabSnapshotStore::fileName(windowTab)));
}

TEST_F(WindowWiringTest, TheRelaunchAlertShowsTheSyncMessageUntilItIsClosed) {
    // Without a sync service the switch only explains itself.
    env.setVariable(CloudKitEntitlements::testEntitlementVariable, "0");
    start(true);
    BrowserStore& store = content->store();
    auto shownAlert = []() -> Gtk::MessageDialog* {
        for (auto* toplevel : Gtk::Window::list_toplevels())
            if (toplevel->get_name() == "relaunch-alert" && toplevel->get_visible())
                return dynamic_cast<Gtk::MessageDialog*>(toplevel);
        return nullptr;
    };
    struct Case {
        const char* name;
        std::function<void(Gtk::MessageDialog&)> close;
    };
    const Case cases[] = {
        {"its OK button",
         [](Gtk::MessageDialog& alert) {
             auto* ok = dynamic_cast<Gtk::Button*>(alert.get_widget_for_response(Gtk::ResponseType::CANCEL));
             ASSERT_TRUE(ok);
             std::vector<std::string> texts;
             collectLabels(*ok, texts);
             EXPECT_EQ(texts, std::vector<std::string>{"OK"});
             g_signal_emit_by_name(ok->gobj(), "clicked");
         }},
        {"the window's close button or Escape", [](Gtk::MessageDialog& alert) { alert.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->activate_action("win.toggle-workspace-icloud-sync");
        Gtk::MessageDialog* alert = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (alert = shownAlert()) != nullptr; }, 5));
        ASSERT_TRUE(store.syncRestartMessage());
        std::vector<std::string> texts;
        collectLabels(*alert, texts);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Relaunch Orvane"), texts.end());
        EXPECT_EQ(std::string(alert->get_title()), "Relaunch Orvane");
        EXPECT_NE(std::find(texts.begin(), texts.end(), *store.syncRestartMessage()), texts.end());
        EXPECT_EQ(alert->get_transient_for(), window);

        c.close(*alert);
        EXPECT_TRUE(runMainLoopUntil([&] { return !store.syncRestartMessage() && !shownAlert(); }, 5));
        EXPECT_FALSE(store.iCloudWorkspaceSyncEnabled()) << "the alert changes no setting";
    }
}

TEST_F(WindowWiringTest, TheQuickTourMenuItemReplaysTheTourAndReturnsToThePage) {
    start(true);
    LocalHttpServer server;
    server.serve("/page", "<html><head><title>Before</title></head></html>");
    BrowserStore& store = content->store();
    OnboardingModel& onboarding = content->windowModel().onboarding();
    const BrowserTab page = openPage(server.url("/page"));
    content->toggleSidebar();
    ASSERT_TRUE(runMainLoopUntil([&] { return !window->commandActions()->isSidebarVisible; }, 5));

    window->activate_action("win.quick-tour");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return onboarding.initialOnboardingStep() == InitialOnboardingStep::tour; }, 5));
    ASSERT_TRUE(store.activeTab());
    EXPECT_TRUE(store.activeTab()->isWelcomePage());
    EXPECT_TRUE(named("welcome-to-orvane-page"));
    EXPECT_TRUE(content->state().isSidebarVisible) << "the tour's tips sit in the sidebar";
    EXPECT_FALSE(content->state().isAISidebarVisible);
    EXPECT_FALSE(Preferences::standard().string("Orvane.InitialOnboarding.Step"));

    onboarding.completeInitialTour();
    ASSERT_TRUE(store.activeTab());
    EXPECT_EQ(store.activeTab()->id, page.id);
}

TEST_F(WindowWiringTest, TheAddressPillFollowsDeveloperModeChangedElsewhere) {
    start(true);
    LocalHttpServer server;
    server.serve("/page", "<html><head><title>Local</title></head></html>");
    const BrowserTab page = openPage(server.url("/page"));
    // The pill's address text, and whether it has the developer look.
    auto developerLook = [&]() -> std::optional<bool> {
        auto* address = named("sidebar-address-button", 1);
        if (!address)
            return std::nullopt;
        for (auto* box = address->get_first_child(); box; box = box->get_next_sibling())
            for (auto* child = box->get_first_child(); child; child = child->get_next_sibling())
                if (child->has_css_class("address-text"))
                    return child->has_css_class("developer") &&
                           views::tooltipText(*address) == "Developer Mode";
        return std::nullopt;
    };
    // A local development page starts in Developer Mode.
    ASSERT_TRUE(runMainLoopUntil([&] { return developerLook() == true; }, 5));
    // Nothing else redraws the sidebar from here on.
    runMainLoopFor(0.5);

    // As another window's pill or menu writes the shared choice.
    DeveloperModeConfiguration::setEnabled(Preferences::standard(), false, *page.url);
    EXPECT_TRUE(runMainLoopUntil([&] { return developerLook() == false; }, 5));
    DeveloperModeConfiguration::setEnabled(Preferences::standard(), true, *page.url);
    EXPECT_TRUE(runMainLoopUntil([&] { return developerLook() == true; }, 5));
}

namespace {

// Real key presses through the X server to the window titled `title`.
bool pressKeys(const std::string& title, const std::string& keys) {
    const std::string command =
        "xdotool search --sync --name '^" + title + "$' windowfocus --sync key " + keys;
    return std::system(command.c_str()) == 0;
}

} // namespace

TEST_F(WindowWiringTest, AStoredShortcutFiresFromARealKeyPress) {
    start(true);
    window->set_title("orvane-shortcut-window");
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }, 5));
    runMainLoopFor(0.2);
    Preferences::standard().setString("OrvaneShortcut.toggleSidebar", "Control-Option-Z");
    ASSERT_TRUE(content->state().isSidebarVisible);
    // The stored chord works with Super or Ctrl as Control.
    ASSERT_TRUE(pressKeys("orvane-shortcut-window", "super+alt+z"));
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->state().isSidebarVisible; }, 5));
    ASSERT_TRUE(pressKeys("orvane-shortcut-window", "ctrl+alt+z"));
    EXPECT_TRUE(runMainLoopUntil([&] { return content->state().isSidebarVisible; }, 5));

    // The default tab keys, Ctrl+Page Down and Up, which GNOME leaves to the window.
    BrowserStore& store = content->store();
    const BrowserTab second = store.newTab(*Url::parse("about:blank"));
    const BrowserTab first = store.newTab(*Url::parse("about:blank"));
    ASSERT_EQ(store.activeTabID(), first.id);
    ASSERT_TRUE(pressKeys("orvane-shortcut-window", "ctrl+Next"));
    EXPECT_TRUE(runMainLoopUntil([&] { return store.activeTabID() == second.id; }, 5));
    ASSERT_TRUE(pressKeys("orvane-shortcut-window", "ctrl+Prior"));
    EXPECT_TRUE(runMainLoopUntil([&] { return store.activeTabID() == first.id; }, 5));

    // The icon choice picks the windows' icon from the bundled images.
    Preferences::standard().setString("Orvane.Settings.DockIconPreference", "dark");
    DockIconPreference::updateApplicationIcon(Preferences::standard());
    EXPECT_EQ(Gtk::Window::get_default_icon_name(), "DockIconDark");
    Preferences::standard().setString("Orvane.Settings.DockIconPreference", "light");
    DockIconPreference::updateApplicationIcon(Preferences::standard());
    EXPECT_EQ(Gtk::Window::get_default_icon_name(), "DockIconLight");
}

TEST_F(WindowWiringTest, TheCaptureFieldRecordsChordsAndEscapeCancels) {
    start(true);
    std::vector<std::string> recorded;
    int cancelled = 0;
    Gtk::Window recorder;
    recorder.set_title("orvane-capture-window");
    recorder.set_default_size(200, 100);
    auto* field = Gtk::make_managed<views::ShortcutCaptureField>(
        [&](const std::string& text) { recorded.push_back(text); }, [&] { ++cancelled; });
    recorder.set_child(*field);
    recorder.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return field->get_mapped(); }, 5));
    // Shift chords are named by the unshifted key; a letter alone is refused.
    ASSERT_TRUE(pressKeys("orvane-capture-window", "ctrl+shift+t super+shift+equal ctrl+shift+equal "
                                                   "ctrl+alt+Left t ctrl+minus"));
    EXPECT_TRUE(runMainLoopUntil([&] { return recorded.size() == 5; }, 5));
    EXPECT_EQ(recorded, (std::vector<std::string>{"Shift-Command-T", "Control-Shift-=", "Shift-Command-=",
                                                  "Option-Command-Left", "Command--"}));
    ASSERT_TRUE(pressKeys("orvane-capture-window", "ctrl+Escape"));
    EXPECT_TRUE(runMainLoopUntil([&] { return cancelled == 1; }, 5));
    EXPECT_EQ(recorded.size(), 5u);
    recorder.close();
}

namespace {

// The widget's centre in its toplevel X window: through the popover surfaces it sits in.
std::pair<int, int> windowPointOf(Gtk::Widget& widget) {
    GtkWidget* w = widget.gobj();
    GtkNative* native = gtk_widget_get_native(w);
    graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(w)) / 2,
                                                 static_cast<float>(gtk_widget_get_height(w)) / 2);
    graphene_point_t inNative;
    if (!gtk_widget_compute_point(w, GTK_WIDGET(native), &point, &inNative))
        return {-1, -1};
    double x = inNative.x, y = inNative.y, dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    x += dx;
    y += dy;
    GdkSurface* surface = gtk_native_get_surface(native);
    while (GDK_IS_POPUP(surface)) {
        x += gdk_popup_get_position_x(GDK_POPUP(surface));
        y += gdk_popup_get_position_y(GDK_POPUP(surface));
        surface = gdk_popup_get_parent(GDK_POPUP(surface));
    }
    return {static_cast<int>(x), static_cast<int>(y)};
}

// A real click through the X server on the widget, in the window titled `title`.
bool clickInWindow(const std::string& title, Gtk::Widget& widget, int button) {
    const auto [x, y] = windowPointOf(widget);
    const std::string command = "xdotool search --sync --name '^" + title +
                                "$' windowfocus --sync mousemove --window %1 " + std::to_string(x) + " " +
                                std::to_string(y) + " click " + std::to_string(button);
    return std::system(command.c_str()) == 0;
}

// Whether the bubble's popover points at the control: the popover's parent
// itself, or the spot it points to inside its parent.
bool pointsAt(Gtk::Widget* bubble, Gtk::Widget* control) {
    GtkWidget* popover = bubble ? gtk_widget_get_ancestor(bubble->gobj(), GTK_TYPE_POPOVER) : nullptr;
    if (!popover || !control)
        return false;
    GtkWidget* parent = gtk_widget_get_parent(popover);
    GdkRectangle spot;
    if (!gtk_popover_get_pointing_to(GTK_POPOVER(popover), &spot))
        return parent == control->gobj();
    graphene_rect_t bounds;
    return gtk_widget_compute_bounds(control->gobj(), parent, &bounds) &&
           spot.x == static_cast<int>(bounds.origin.x) && spot.y == static_cast<int>(bounds.origin.y) &&
           spot.width == static_cast<int>(bounds.size.width);
}

} // namespace

// Settings opens from the keyboard, records a shortcut from real keys, and
// the browser window acts on it at the next press.
TEST_F(WindowWiringTest, ASettingsShortcutRecordedFromRealKeysFiresInTheBrowserWindow) {
    start(true);
    window->set_title("orvane-settings-browser");
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }, 5));
    runMainLoopFor(0.2);
    ASSERT_TRUE(pressKeys("orvane-settings-browser", "ctrl+comma"));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return app->settingsWindow() && app->settingsWindow()->get_mapped(); }, 5));
    views::SettingsWindow* settings = app->settingsWindow();
    EXPECT_EQ(settings->get_title(), "General");
    settings->view().selectTab(SettingsTab::shortcuts);
    EXPECT_EQ(settings->get_title(), "Shortcuts");
    // One Settings window per process.
    ASSERT_TRUE(pressKeys("orvane-settings-browser", "ctrl+comma"));
    runMainLoopFor(0.3);
    EXPECT_EQ(app->settingsWindow(), settings);
    EXPECT_EQ(app->get_windows().size(), 2u);

    auto* pane = findWidget<views::ShortcutSettingsView>(*settings);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->rows().size(), 33u);
    auto* row = findWidget<views::ShortcutSettingsRow>(*settings, [](views::ShortcutSettingsRow& candidate) {
        return candidate.definition() == ShortcutDefinition::toggleSidebar;
    });
    ASSERT_TRUE(row);
    auto shortcutText = [&] {
        auto* label = dynamic_cast<Gtk::Label*>(row->shortcutButton().get_child());
        return label ? std::string(label->get_text()) : std::string();
    };
    EXPECT_EQ(shortcutText(), "Ctrl+S");
    EXPECT_FALSE(row->resetButton().get_sensitive());

    // Narrowing the list keeps the row that stays, and puts it in view.
    pane->searchField().set_text(" toggle SIDEBAR ");
    ASSERT_EQ(pane->rows(), std::vector<views::ShortcutSettingsRow*>{row});
    settings->set_title("orvane-settings-window");
    runMainLoopFor(0.2);
    // Escape ends a recording and stores nothing.
    ApplicationWindowTest::click(row->shortcutButton());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runMainLoopUntil([&] { return row->isRecording(); }, 5));
    EXPECT_EQ(shortcutText(), "Press Keys");
    ASSERT_TRUE(pressKeys("orvane-settings-window", "Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !row->isRecording(); }, 5));
    EXPECT_EQ(shortcutText(), "Ctrl+S");
    EXPECT_FALSE(Preferences::standard().contains("OrvaneShortcut.toggleSidebar"));

    // A plain letter is refused and recording goes on; a chord is stored.
    ApplicationWindowTest::click(row->shortcutButton());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runMainLoopUntil([&] { return row->isRecording(); }, 5));
    ASSERT_TRUE(pressKeys("orvane-settings-window", "y ctrl+alt+y"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !row->isRecording(); }, 5));
    EXPECT_EQ(Preferences::standard().string("OrvaneShortcut.toggleSidebar"), "Option-Command-Y");
    EXPECT_EQ(shortcutText(), "Ctrl+Alt+Y") << "shown as pressed, stored as written";
    EXPECT_TRUE(row->resetButton().get_sensitive());

    // The browser window takes the new chord at the next press.
    ASSERT_TRUE(content->state().isSidebarVisible);
    ASSERT_TRUE(pressKeys("orvane-settings-browser", "ctrl+alt+y"));
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->state().isSidebarVisible; }, 5));

    // Remove, restore and reset store the row's three values and show them.
    struct {
        Gtk::Button& button;
        std::string stored, shown;
        bool canReset;
    } steps[] = {
        {row->toggleButton(), "none", "None", true},
        {row->toggleButton(), "", "Ctrl+S", false},
        {row->toggleButton(), "none", "None", true},
        {row->resetButton(), "", "Ctrl+S", false},
    };
    for (auto& step : steps) {
        g_signal_emit_by_name(step.button.gobj(), "clicked");
        EXPECT_EQ(Preferences::standard().string("OrvaneShortcut.toggleSidebar"), step.stored);
        EXPECT_EQ(shortcutText(), step.shown);
        EXPECT_EQ(row->resetButton().get_sensitive(), step.canReset);
    }

    // Closing the window ends it; the next opening starts afresh.
    settings->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return app->settingsWindow() == nullptr; }, 5));
    app->showSettings();
    ASSERT_TRUE(app->settingsWindow());
    app->settingsWindow()->close();
    runMainLoopFor(0.1);
}

namespace {

// The accelerator a menu item of the window's menu bar shows, by the item's
// title; GTK's menus build their items with the bar, closed or open.
std::string menuAcceleratorLabel(GtkWidget* widget, const std::string& title) {
    if (std::string(G_OBJECT_TYPE_NAME(widget)) == "GtkModelButton") {
        std::vector<std::string> texts;
        collectLabels(*Glib::wrap(widget), texts);
        if (std::find(texts.begin(), texts.end(), title) != texts.end()) {
            for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
                 child = gtk_widget_get_next_sibling(child))
                if (GTK_IS_LABEL(child) && std::string(gtk_widget_get_css_name(child)) == "accelerator")
                    return gtk_label_get_text(GTK_LABEL(child));
            return "<no accelerator>";
        }
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        if (auto found = menuAcceleratorLabel(child, title); !found.empty())
            return found;
    return "";
}

} // namespace

// Settings' rows and the menus show a Control chord with the key that
// reaches it here: Ctrl+Tab, not Super, while no Command chord takes the same
// keys; Super where one does, and Ctrl again once it no longer does.
TEST_F(WindowWiringTest, RowsAndMenusShowTheKeysThatReachTheirCommands) {
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    start(true);
    window->set_title("orvane-shortcut-names");
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }, 5));
    app->showSettings();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return app->settingsWindow() && app->settingsWindow()->get_mapped(); }, 5));
    views::SettingsWindow* settings = app->settingsWindow();
    settings->view().selectTab(SettingsTab::shortcuts);
    auto rowText = [&](ShortcutDefinition command) {
        auto* row =
            findWidget<views::ShortcutSettingsRow>(*settings, [&](views::ShortcutSettingsRow& candidate) {
                return candidate.definition() == command;
            });
        auto* label = row ? dynamic_cast<Gtk::Label*>(row->shortcutButton().get_child()) : nullptr;
        return label ? std::string(label->get_text()) : std::string("<no row>");
    };
    auto menuText = [&](const std::string& title) {
        return menuAcceleratorLabel(GTK_WIDGET(window->gobj()), title);
    };
    EXPECT_EQ(rowText(ShortcutDefinition::nextRecentTab), "Ctrl+Tab");
    EXPECT_EQ(rowText(ShortcutDefinition::previousRecentTab), "Shift+Ctrl+Tab");
    EXPECT_EQ(rowText(ShortcutDefinition::splitLayoutHorizontal), "Ctrl+Alt+H");
    EXPECT_EQ(menuText("Horizontal Split Layout"), "Ctrl+Alt+H");
    EXPECT_EQ(menuText("Next Tab"), "Ctrl+Page Down") << "the rows and GTK name keys alike";
    EXPECT_EQ(rowText(ShortcutDefinition::nextTab), "Ctrl+Page Down");
    // Ctrl+Shift+= is Zoom In's while it keeps its default keys.
    EXPECT_EQ(rowText(ShortcutDefinition::addSplitView), "Shift+Super+=");
    EXPECT_EQ(menuText("Add Split View"), "Shift+Super+=");

    Preferences::standard().setString("OrvaneShortcut.zoomIn", "Command-=");
    EXPECT_TRUE(runMainLoopUntil([&] { return menuText("Add Split View") == "Shift+Ctrl+="; }, 5))
        << menuText("Add Split View");
    EXPECT_EQ(rowText(ShortcutDefinition::addSplitView), "Shift+Ctrl+=");

    // The chord shown reaches the command once, through the window's keys
    // ahead of the menu's accelerator.
    settings->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return app->settingsWindow() == nullptr; }, 5));
    BrowserStore& store = content->store();
    const BrowserTab page = store.newTab(*Url::parse("about:blank"));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return content->coordinator().existingWebView(page.id) != nullptr; }, 5));
    WebKitWebView* view = content->coordinator().existingWebView(page.id);
    int activations = 0;
    auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(window->lookup_action("add-split-view"));
    ASSERT_TRUE(action);
    auto counted = action->signal_activate().connect([&](const Glib::VariantBase&) { ++activations; });
    const double zoom = webkit_web_view_get_zoom_level(view);
    ASSERT_TRUE(pressKeys("orvane-shortcut-names", "ctrl+shift+equal"));
    EXPECT_TRUE(runMainLoopUntil([&] { return store.isSplitViewDisplayed(); }, 5));
    runMainLoopFor(0.2);
    EXPECT_EQ(activations, 0) << "the menu's accelerator ran as well";
    EXPECT_EQ(webkit_web_view_get_zoom_level(view), zoom) << "Zoom In kept only Ctrl+=";
    counted.disconnect();
    store.closeSplitView();
    runMainLoopFor(0.2);
}

// The keypad's + and -, and the + key of layouts that have one of its own
// (German, Nordic, Swiss), zoom the page like Ctrl+= and Ctrl+-.
TEST_F(WindowWiringTest, TheKeypadsPlusAndMinusZoomThePage) {
    if (!hasXdotool())
        GTEST_SKIP() << "needs xdotool";
    start(true);
    window->set_title("orvane-keypad-zoom");
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }, 5));
    BrowserStore& store = content->store();
    const BrowserTab page = store.newTab(*Url::parse("about:blank"));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return content->coordinator().existingWebView(page.id) != nullptr; }, 5));
    WebKitWebView* view = content->coordinator().existingWebView(page.id);
    ASSERT_EQ(webkit_web_view_get_zoom_level(view), 1.0);
    struct {
        const char* keys;
        double zoom;
    } steps[] = {
        {"ctrl+KP_Add", 1.1}, {"ctrl+KP_Add", 1.25}, {"ctrl+KP_Subtract", 1.1}, {"ctrl+KP_Subtract", 1.0}};
    for (const auto& step : steps) {
        ASSERT_TRUE(pressKeys("orvane-keypad-zoom", step.keys));
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return std::abs(webkit_web_view_get_zoom_level(view) - step.zoom) < 1e-6; }, 5))
            << step.keys << " gave " << webkit_web_view_get_zoom_level(view) << ", not " << step.zoom;
    }
}

// Xvfb runs no compositor, like many an X11 desktop: there the Space step's
// popovers and the tour's bubble draw every pixel of their surface.
TEST_F(WindowWiringTest, TheSpaceStepsPopoversAndTheToursBubbleDrawOpaqueWithoutACompositor) {
    if (gdk_display_is_composited(gdk_display_get_default()))
        GTEST_SKIP() << "a compositor draws transparent pixels anyway";
    Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
    Preferences::standard().setString("Orvane.InitialOnboarding.Step", "space");
    launchWindow();
    ASSERT_FALSE(HasFatalFailure());
    OnboardingModel& onboarding = content->windowModel().onboarding();
    ASSERT_EQ(onboarding.initialOnboardingStep(), InitialOnboardingStep::space);
    ASSERT_TRUE(named("space-icon-button", 10));
    for (const char* button : {"space-icon-button", "space-profile-button", "space-theme-button"}) {
        SCOPED_TRACE(button);
        click(button);
        GtkWidget* popover = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto* anchor = named(button, 0);
                for (GtkWidget* child = anchor ? gtk_widget_get_first_child(anchor->gobj()) : nullptr; child;
                     child = gtk_widget_get_next_sibling(child))
                    if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child))
                        popover = child;
                return popover != nullptr;
            },
            5));
        runMainLoopFor(0.3);
        EXPECT_TRUE(shownOpaque(popover)) << "the popover's corners show black";
        gtk_popover_popdown(GTK_POPOVER(popover));
        runMainLoopFor(0.2);
    }

    onboarding.completeInitialSpaceSetup({.name = std::string("Personal")});
    ASSERT_EQ(onboarding.initialOnboardingStep(), InitialOnboardingStep::tour);
    InitialTourModel& tour = content->windowModel().initialTour();
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::commandBar; }, 5));
    auto* bubble = named("initial-tour-command-bar");
    ASSERT_TRUE(bubble);
    GtkWidget* popover = gtk_widget_get_ancestor(bubble->gobj(), GTK_TYPE_POPOVER);
    ASSERT_TRUE(popover && runMainLoopUntil([&] { return gtk_widget_get_mapped(popover); }, 5));
    runMainLoopFor(0.3);
    EXPECT_FALSE(gtk_popover_get_has_arrow(GTK_POPOVER(popover)));
    EXPECT_TRUE(shownOpaque(popover)) << "the bubble's corners show black";
}

// Help's Quick Tour during the first run's setup leaves the setup on screen:
// the browser does not come up over an unnamed Space.
TEST_F(WindowWiringTest, TheQuickTourFromTheMenuWaitsForTheFirstRunsSetup) {
    start(false, false);
    OnboardingModel& onboarding = content->windowModel().onboarding();
    ASSERT_EQ(onboarding.initialOnboardingStep(), InitialOnboardingStep::welcome);
    ASSERT_TRUE(named("initial-onboarding-welcome"));
    window->activate_action("win.quick-tour");
    runMainLoopFor(0.5);
    EXPECT_EQ(onboarding.initialOnboardingStep(), InitialOnboardingStep::welcome);
    EXPECT_TRUE(findNamed(*content, "initial-onboarding-welcome"));
    EXPECT_TRUE(std::none_of(content->store().tabs().begin(), content->store().tabs().end(),
                             [](const BrowserTab& t) { return t.isWelcomePage(); }));
    EXPECT_FALSE(Preferences::standard().boolValue("Orvane.InitialOnboarding.Completed", false));
}

// A click on the update card installs at once: the panel the pointer's rest
// would have opened does not come up over the card while it installs.
TEST_F(WindowWiringTest, ClickingTheUpdateCardOpensNoPanelOverTheInstall) {
    env.setVariable("ORVANE_UI_TESTING_UPDATE_VERSION", "2.0");
    start(true);
    const std::string title = "orvane-update-window";
    window->set_title(title);
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }, 5));
    runMainLoopFor(0.2);
    auto* card = dynamic_cast<views::AppUpdateBanner*>(named("sidebar-update-banner"));
    ASSERT_TRUE(card);
    ASSERT_TRUE(clickInWindow(title, *card));
    ASSERT_TRUE(runMainLoopUntil([&] { return app->services().updates().isInstallingUpdate(); }, 5));
    runMainLoopFor(1.0); // past the pointer's rest
    EXPECT_FALSE(card->isUpdatePanelPresented());
}

// A tour resumed at launch shows the program's own icon on its welcome page,
// as a tour reached through the first run does.
TEST_F(WindowWiringTest, TheWelcomePageOfAResumedTourShowsTheProgramsIcon) {
    Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
    Preferences::standard().setString("Orvane.InitialOnboarding.Step", "tour");
    start(true, false);
    window->present();
    auto* icon = dynamic_cast<Gtk::Image*>(named("welcome-application-icon"));
    ASSERT_TRUE(icon);
    ASSERT_TRUE(runMainLoopUntil([&] { return icon->get_mapped(); }, 5));
    const Glib::ustring programIcon = Gtk::Window::get_default_icon_name();
    ASSERT_FALSE(programIcon.empty()) << "the program names its icon once its window is there";
    EXPECT_EQ(std::string(icon->get_icon_name()), std::string(programIcon));
}

// The tour as a first run resumes it: the welcome page starts it, each bubble
// opens at its control, and real clicks and keys move it on, back and out.
TEST_F(WindowWiringTest, TheToursBubblesOpenAtTheirAnchorsAndFollowRealInput) {
    Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
    Preferences::standard().setString("Orvane.InitialOnboarding.Step", "tour");
    start(true, false);
    const std::string title = "orvane-tour-window";
    window->set_title(title);
    BrowserStore& store = content->store();
    OnboardingModel& onboarding = content->windowModel().onboarding();
    InitialTourModel& tour = content->windowModel().initialTour();
    ASSERT_EQ(onboarding.initialOnboardingStep(), InitialOnboardingStep::tour);
    ASSERT_TRUE(store.activeTab() && store.activeTab()->isWelcomePage());
    ASSERT_TRUE(named("welcome-to-orvane-page"));
    // Shown only once the page has faded in.
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::commandBar; }, 5));

    auto* bubble = named("initial-tour-command-bar");
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(runMainLoopUntil([&] { return pointsAt(bubble, named("sidebar-new-tab-button")); }, 5));
    EXPECT_FALSE(findNamed(*bubble, "initial-tour-back")) << "the first tip has no Back";
    auto* next = named("initial-tour-next");
    ASSERT_TRUE(next);
    ASSERT_TRUE(clickInWindow(title, *next));
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::spaces; }, 5));
    bubble = named("initial-tour-spaces");
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(pointsAt(bubble, named("space-switcher-strip")));
    EXPECT_FALSE(findNamed(*content, "initial-tour-command-bar")) << "one bubble at a time";

    // Return presses Next; the assistant opens for its tip.
    ASSERT_TRUE(pressKeys(title, "Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::ask; }, 5));
    EXPECT_TRUE(content->state().isAISidebarVisible);
    bubble = named("initial-tour-ask");
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(runMainLoopUntil([&] { return pointsAt(bubble, named("agent-top-bar")); }, 5));
    ASSERT_TRUE(findNamed(*bubble, "initial-tour-back"));
    // Back by the keyboard: from Next, one step back in the focus chain.
    ASSERT_TRUE(pressKeys(title, "shift+Tab Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::spaces; }, 5));
    EXPECT_TRUE(content->state().isAISidebarVisible) << "going back leaves the assistant open";

    bubble = named("initial-tour-spaces");
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(runMainLoopUntil([&] { return pointsAt(bubble, named("space-switcher-strip")); }, 5));
    // Next again waits for the open assistant; Done on its tip ends the tour.
    ASSERT_TRUE(pressKeys(title, "Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::ask; }, 5));
    ASSERT_TRUE(named("initial-tour-ask"));
    ASSERT_TRUE(pressKeys(title, "Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !onboarding.initialOnboardingStep(); }, 5));
    EXPECT_TRUE(Preferences::standard().boolValue("Orvane.InitialOnboarding.Completed", false));
    EXPECT_TRUE(Preferences::standard().boolValue("Orvane.InitialOnboarding.TourCompleted", false));
    EXPECT_TRUE(std::none_of(store.tabs().begin(), store.tabs().end(),
                             [](const BrowserTab& t) { return t.isWelcomePage(); }));
    EXPECT_TRUE(runMainLoopUntil([&] { return !findNamed(*content, "initial-tour-spaces"); }, 5));

    // A replayed tour: Skip Tour ends it.
    window->activate_action("win.quick-tour");
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::commandBar; }, 5));
    bubble = named("initial-tour-command-bar");
    ASSERT_TRUE(bubble);
    auto* skip = findNamed(*bubble, "initial-tour-skip");
    ASSERT_TRUE(skip);
    ASSERT_TRUE(clickInWindow(title, *skip));
    EXPECT_TRUE(runMainLoopUntil([&] { return !onboarding.initialOnboardingStep(); }, 5));
}

// Bookmarks imported in the first run push the New Tab row far below the
// sidebar's view: the tour's first bubble still opens on the screen, at the
// edge of the list, instead of where X11 has no monitor for it.
TEST_F(WindowWiringTest, TheToursBubbleStaysOnScreenWhenItsControlIsScrolledAway) {
    start(true);
    BrowserStore& store = content->store();
    std::vector<ImportedBrowserBookmark> bookmarks;
    for (int i = 0; i < 120; ++i)
        bookmarks.push_back({"Bookmark " + std::to_string(i),
                             *Url::parse("https://example.com/" + std::to_string(i)),
                             {"Bookmarks bar"}});
    ASSERT_EQ(content->windowModel().bookmarkImport().addInitialBookmarks(bookmarks, "Imported from Chrome"),
              bookmarks.size());
    ASSERT_EQ(store.tabs().size(), bookmarks.size());

    window->activate_action("win.quick-tour");
    InitialTourModel& tour = content->windowModel().initialTour();
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::commandBar; }, 10));
    auto* bubble = named("initial-tour-command-bar");
    ASSERT_TRUE(bubble);
    auto* popover = GTK_POPOVER(gtk_widget_get_ancestor(bubble->gobj(), GTK_TYPE_POPOVER));
    ASSERT_TRUE(popover);
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); }, 5));
    runMainLoopFor(0.3);
    auto* newTab = named("sidebar-new-tab-button");
    ASSERT_TRUE(newTab);
    GtkWidget* host = gtk_widget_get_parent(GTK_WIDGET(popover));
    graphene_rect_t row;
    ASSERT_TRUE(gtk_widget_compute_bounds(newTab->gobj(), host, &row));
    ASSERT_GT(row.origin.y, gtk_widget_get_height(host)) << "the New Tab row lies below the view";
    GdkRectangle spot;
    ASSERT_TRUE(gtk_popover_get_pointing_to(popover, &spot));
    EXPECT_GE(spot.y, 0);
    EXPECT_LE(spot.y + spot.height, gtk_widget_get_height(host));
    // The bubble's own surface lies on the window's screen.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover));
    ASSERT_TRUE(surface);
    EXPECT_TRUE(gdk_display_get_monitor_at_surface(gtk_widget_get_display(host), surface));
    content->windowModel().onboarding().completeInitialTour();
}

// Ctrl+S during the tour slides the sidebar out with the control a bubble
// points at: the bubble goes with it, instead of standing beside the window's
// edge (or past the screen's, where X11 finds no monitor for it), and comes
// back once the sidebar is back, the tour still at that tip.
TEST_F(WindowWiringTest, TheToursBubbleLeavesAndReturnsWithTheSidebar) {
    start(true);
    const std::string title = "orvane-tour-sidebar-window";
    window->set_title(title);
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }, 5));
    OnboardingModel& onboarding = content->windowModel().onboarding();
    InitialTourModel& tour = content->windowModel().initialTour();
    window->activate_action("win.quick-tour");
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::commandBar; }, 10));

    const std::vector<std::pair<InitialTourTip, std::pair<std::string, std::string>>> tips{
        {InitialTourTip::commandBar, {"initial-tour-command-bar", "sidebar-new-tab-button"}},
        {InitialTourTip::spaces, {"initial-tour-spaces", "space-switcher-strip"}},
    };
    for (const auto& [tip, names] : tips) {
        const auto& [bubbleName, anchorName] = names;
        SCOPED_TRACE(bubbleName);
        ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == tip; }, 5));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return pointsAt(named(bubbleName, 0.1), named(anchorName, 0.1)); }, 5));
        // The window's shortcut, pressed while the bubble holds the keyboard.
        ASSERT_TRUE(pressKeys(title, "ctrl+s"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !content->state().isSidebarVisible; }, 5));
        EXPECT_TRUE(runMainLoopUntil([&] { return !findNamed(*content, bubbleName); }, 5))
            << "the bubble left with the sidebar";
        runMainLoopFor(0.5);
        EXPECT_FALSE(findNamed(*content, bubbleName)) << "and stays away while the sidebar is hidden";
        EXPECT_EQ(tour.initialTourTip(), tip) << "hiding the sidebar is no answer to the tip";
        EXPECT_TRUE(onboarding.initialOnboardingStep());

        ASSERT_TRUE(pressKeys(title, "ctrl+s"));
        ASSERT_TRUE(runMainLoopUntil([&] { return content->state().isSidebarVisible; }, 5));
        EXPECT_TRUE(
            runMainLoopUntil([&] { return pointsAt(named(bubbleName, 0.1), named(anchorName, 0.1)); }, 5))
            << "the bubble is back at its control";
        ASSERT_TRUE(pressKeys(title, "Return"));
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::ask; }, 5));
    onboarding.completeInitialTour();
}

// The first tip says to press Ctrl+T: the palette that opens takes the typing
// (the bubble held the keyboard, so the letters went nowhere and the bubble
// covered the field), and once it closes the tour goes on at that tip.
TEST_F(WindowWiringTest, ThePaletteOpenedDuringTheTourTakesTheTypingAndTheTourGoesOn) {
    start(true);
    const std::string title = "orvane-tour-palette-window";
    window->set_title(title);
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }, 5));
    OnboardingModel& onboarding = content->windowModel().onboarding();
    InitialTourModel& tour = content->windowModel().initialTour();
    CommandPaletteModel& palette = content->windowModel().palette();
    window->activate_action("win.quick-tour");
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::commandBar; }, 10));
    // Looked up together: a bubble opened anew replaces the one found before.
    auto bubbleAtItsControl = [&] {
        return pointsAt(findNamed(*content, "initial-tour-command-bar"),
                        findNamed(*content, "sidebar-new-tab-button"));
    };
    ASSERT_TRUE(runMainLoopUntil(bubbleAtItsControl, 5));

    for (const char* keys : {"ctrl+t", "ctrl+l"}) {
        SCOPED_TRACE(keys);
        ASSERT_TRUE(pressKeys(title, keys));
        ASSERT_TRUE(runMainLoopUntil([&] { return palette.isCommandPalettePresented(); }, 5));
        ASSERT_TRUE(pressKeys(title, "o r v"));
        EXPECT_TRUE(runMainLoopUntil([&] { return palette.query() == "orv"; }, 5))
            << "typed: \"" << palette.query() << "\"";
        EXPECT_FALSE(findNamed(*content, "initial-tour-command-bar"))
            << "the bubble steps aside for the palette";
        EXPECT_EQ(tour.initialTourTip(), InitialTourTip::commandBar) << "trying the tip is no answer to it";

        ASSERT_TRUE(pressKeys(title, "Escape"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !palette.isCommandPalettePresented(); }, 5));
        EXPECT_TRUE(runMainLoopUntil(bubbleAtItsControl, 5)) << "the bubble is back at its control";
        EXPECT_EQ(tour.initialTourTip(), InitialTourTip::commandBar);
        ASSERT_TRUE(onboarding.initialOnboardingStep());
    }
    ASSERT_TRUE(pressKeys(title, "Return"));
    EXPECT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::spaces; }, 5));
    onboarding.completeInitialTour();
}

// Ctrl+Q during the first run's tour asks first: its question took the focus,
// which closed the bubble as a click outside it does and so ended the tour
// for good. The tour stays: Cancel brings the bubble back, and a quit leaves
// the tour to resume at the next start.
TEST_F(WindowWiringTest, TheQuitQuestionDuringTheTourLeavesTheTourToGoOn) {
    Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
    Preferences::standard().setString("Orvane.InitialOnboarding.Step", "tour");
    start(true, false);
    const std::string title = "orvane-tour-quit-window";
    window->set_title(title);
    OnboardingModel& onboarding = content->windowModel().onboarding();
    InitialTourModel& tour = content->windowModel().initialTour();
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::commandBar; }, 10));
    auto bubbleShown = [&] { return findNamed(*content, "initial-tour-command-bar") != nullptr; };
    ASSERT_TRUE(runMainLoopUntil(bubbleShown, 5));

    // Ctrl+Q asks as it does outside test mode.
    env.setVariable("ORVANE_UI_TESTING", std::nullopt);
    ASSERT_TRUE(pressKeys(title, "ctrl+q"));
    ASSERT_TRUE(runMainLoopUntil([&] { return app->quitConfirmation() != nullptr; }, 5));
    ASSERT_TRUE(runMainLoopUntil([&] { return !bubbleShown(); }, 5)) << "the question takes the focus";
    runMainLoopFor(0.5);
    EXPECT_EQ(tour.initialTourTip(), InitialTourTip::commandBar) << "the question is no answer to the tip";
    EXPECT_EQ(onboarding.initialOnboardingStep(), InitialOnboardingStep::tour);
    EXPECT_EQ(Preferences::standard().string("Orvane.InitialOnboarding.Step").value_or(""), "tour");
    EXPECT_FALSE(Preferences::standard().boolValue("Orvane.InitialOnboarding.Completed", false));

    app->quitConfirmation()->response(Gtk::ResponseType::CANCEL);
    // Back in the window (no window manager here hands the focus back).
    ASSERT_EQ(std::system(("xdotool search --sync --name '^" + title + "$' windowfocus --sync").c_str()), 0);
    EXPECT_TRUE(runMainLoopUntil(bubbleShown, 5)) << "the bubble is back with the window's focus";
    EXPECT_EQ(tour.initialTourTip(), InitialTourTip::commandBar);
    onboarding.completeInitialTour();
}

// After an iCloud restore during the first run, "Welcome back" alone stands
// in the window; Return ends onboarding for good.
TEST_F(WindowWiringTest, TheWelcomeBackScreenEndsOnboardingWithReturn) {
    Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
    Preferences::standard().setString("Orvane.InitialOnboarding.Step", "restoredWorkspace");
    // The testing workspace, without waiting for the sidebar the screen stands in for.
    env.setVariable("ORVANE_UI_TESTING", "1");
    env.setVariable("ORVANE_UI_TESTING_FIXTURE", "ask");
    start(false, false);
    const std::string title = "orvane-welcome-back-window";
    window->set_title(title);
    OnboardingModel& onboarding = content->windowModel().onboarding();
    ASSERT_EQ(onboarding.initialOnboardingStep(), InitialOnboardingStep::restoredWorkspace);
    auto* screen = named("initial-onboarding-restoredWorkspace");
    ASSERT_TRUE(screen);
    EXPECT_TRUE(findNamed(*screen, "onboarding-start-browsing"));
    EXPECT_FALSE(named("sidebar", 0.1));

    ASSERT_TRUE(pressKeys(title, "Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !onboarding.initialOnboardingStep(); }, 5));
    EXPECT_TRUE(Preferences::standard().boolValue("Orvane.InitialOnboarding.Completed", false));
    EXPECT_TRUE(Preferences::standard().boolValue("Orvane.InitialOnboarding.TourCompleted", false));
    EXPECT_FALSE(Preferences::standard().string("Orvane.InitialOnboarding.Step"));
    EXPECT_TRUE(named("sidebar"));
}

// Back and forward answer Alt+Left and Alt+Right, and the mouse's side
// buttons (8 and 9) over the page; F5 reloads, with Ctrl from the origin.
TEST_F(WindowWiringTest, BackAndForwardAnswerAltArrowsAndTheMouseSideButtons) {
    start(true);
    const std::string title = "orvane-back-forward-window";
    window->set_title(title);
    LocalHttpServer server;
    server.serve("/one", "<html><head><title>One</title></head><body style='margin:0'>"
                         "<a href='/two' style='display:block;height:100vh'>two</a></body></html>");
    server.serve("/two", "<html><head><title>Two</title></head><body>two</body></html>");
    BrowserStore& store = content->store();
    auto shows = [&](const std::string& expected) {
        return runMainLoopUntil(
            [&] {
                auto tab = store.activeTab();
                return tab && tab->title == expected &&
                       !content->windowModel().pageState().isLoading(tab->id);
            },
            15);
    };
    openPage(server.url("/one"));
    ASSERT_TRUE(shows("One"));
    WebKitWebView* view = content->coordinator().existingWebView(store.activeTab()->id);
    auto* host = named("active-web-view-host");
    ASSERT_TRUE(view && host);
    // The view is placed in its host by a later layout: a click before that lands on the host.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const auto [px, py] = windowPointOf(*host);
            auto* picked = window->pick(px, py);
            return picked && picked->gobj() == GTK_WIDGET(view);
        },
        5));
    // A followed link, as a user goes on from a page.
    ASSERT_TRUE(clickInWindow(title, *host));
    ASSERT_TRUE(shows("Two"));

    ASSERT_TRUE(pressKeys(title, "alt+Left"));
    EXPECT_TRUE(shows("One"));
    ASSERT_TRUE(pressKeys(title, "alt+Right"));
    EXPECT_TRUE(shows("Two"));
    ASSERT_TRUE(clickInWindow(title, *host, 8));
    EXPECT_TRUE(shows("One"));
    ASSERT_TRUE(clickInWindow(title, *host, 9));
    EXPECT_TRUE(shows("Two"));

    const int loads = server.requestCount("/two");
    ASSERT_TRUE(pressKeys(title, "F5"));
    EXPECT_TRUE(runMainLoopUntil([&] { return server.requestCount("/two") == loads + 1; }, 15));
    EXPECT_TRUE(shows("Two"));
    ASSERT_TRUE(pressKeys(title, "ctrl+F5"));
    EXPECT_TRUE(runMainLoopUntil([&] { return server.requestCount("/two") == loads + 2; }, 15));
    EXPECT_TRUE(shows("Two"));
}

// Ctrl+Left moves by words in a page's text field, and goes back outside it.
TEST_F(WindowWiringTest, TextEditingKeysStayWithAFieldInsideThePage) {
    start(true);
    const std::string title = "orvane-page-field-window";
    window->set_title(title);
    LocalHttpServer server;
    server.serve("/first", "<html><head><title>First</title></head><body>first</body></html>");
    server.serve("/field", "<html><head><title>Field</title></head><body style='margin:0'>"
                           "<input id='f' value='abc def' style='width:100%;height:50vh;font-size:40px'>"
                           "<div id='e' contenteditable style='height:50vh;font-size:40px'>ghi jkl</div>"
                           "</body></html>");
    BrowserStore& store = content->store();
    openPage(server.url("/first"));
    store.navigateActiveTab(server.url("/field"));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return store.activeTab() && store.activeTab()->title == "Field" &&
                   !content->windowModel().pageState().isLoading(store.activeTab()->id);
        },
        15));
    const BrowserTab tab = *store.activeTab();
    WebKitWebView* view = content->coordinator().existingWebView(tab.id);
    ASSERT_TRUE(view);
    // A real click gives the page the keyboard; the field takes Ctrl+Left and
    // the typed letter, and the page stays.
    clickIntoPageField(title, view);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pressKeys(title, "ctrl+Left X"));
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return pageValue(view, "document.getElementById('f').value").value_or("").find('X') !=
                   std::string::npos;
        },
        5));
    EXPECT_EQ(store.activeTab()->title, "Field");

    // An editable element counts too; leaving it ends the editing.
    ASSERT_EQ(pageValue(view, "document.getElementById('e').focus(); 'ok'"), "ok");
    EXPECT_TRUE(
        runMainLoopUntil([&] { return content->coordinator().isEditingText(window->get_focus()); }, 5));
    ASSERT_EQ(pageValue(view, "document.activeElement.blur(); 'ok'"), "ok");
    EXPECT_TRUE(
        runMainLoopUntil([&] { return !content->coordinator().isEditingText(window->get_focus()); }, 5));
}

// Ctrl+Y is History's menu key and the fields' redo: a field keeps it, the
// window's other places open History with it.
TEST_F(WindowWiringTest, CtrlYRedoesInAFieldAndShowsHistoryElsewhere) {
    start(true);
    const std::string title = "orvane-redo-window";
    window->set_title(title);
    LocalHttpServer server;
    server.serve("/field", "<html><head><title>Field</title></head><body style='margin:0'>"
                           "<input id='f' value='' style='width:100%;height:90vh;font-size:40px'>"
                           "</body></html>");
    BrowserStore& store = content->store();
    openPage(server.url("/field"));
    WebKitWebView* view = content->coordinator().existingWebView(*store.activeTabID());
    ASSERT_TRUE(view);
    clickIntoPageField(title, view);
    ASSERT_FALSE(HasFatalFailure());
    // The engine keeps no undo of its own here, so only the window is watched.
    ASSERT_TRUE(pressKeys(title, "a ctrl+z ctrl+y"));
    runMainLoopFor(0.3);
    EXPECT_FALSE(content->state().isHistoryPresented);

    // The palette's field undoes and redoes its typing.
    auto& palette = content->windowModel().palette();
    palette.openCommandPalette();
    ASSERT_TRUE(runMainLoopUntil([&] { return palette.isCommandPalettePresented(); }, 5));
    runMainLoopFor(0.3);
    ASSERT_TRUE(pressKeys(title, "q z"));
    ASSERT_TRUE(runMainLoopUntil([&] { return palette.query() == "qz"; }, 5)) << palette.query();
    ASSERT_TRUE(pressKeys(title, "ctrl+z"));
    ASSERT_TRUE(runMainLoopUntil([&] { return palette.query().empty(); }, 5)) << palette.query();
    ASSERT_TRUE(pressKeys(title, "ctrl+y"));
    EXPECT_TRUE(runMainLoopUntil([&] { return palette.query() == "qz"; }, 5)) << palette.query();
    EXPECT_FALSE(content->state().isHistoryPresented);
    EXPECT_TRUE(palette.isCommandPalettePresented());
    ASSERT_TRUE(pressKeys(title, "Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !palette.isCommandPalettePresented(); }, 5));

    // Away from a field the menu's key shows History and hides it again.
    ASSERT_EQ(pageValue(view, "document.activeElement.blur(); 'ok'"), "ok");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !content->coordinator().isEditingText(window->get_focus()); }, 5));
    ASSERT_TRUE(pressKeys(title, "ctrl+y"));
    EXPECT_TRUE(runMainLoopUntil([&] { return content->state().isHistoryPresented; }, 5));
    ASSERT_TRUE(pressKeys(title, "ctrl+y"));
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->state().isHistoryPresented; }, 5));
}

// Every button shown has a name a screen reader can say, an icon-only one or
// one whose text sits in a box: the sidebar, its strip, the page's controls.
TEST_F(WindowWiringTest, ButtonsHaveNamesForScreenReaders) {
    start(true);
    const std::string title = "orvane-names-window";
    window->set_title(title);
    LocalHttpServer server;
    server.serve("/page", "<html><head><title>Page</title></head><body>page</body></html>");
    openPage(server.url("/page"));
    ASSERT_TRUE(named("developer-control-copyURL"));
    std::vector<std::string> unnamed;
    std::size_t buttons = 0;
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
        if (!widget.get_mapped())
            return;
        // GTK names a button after its text only when a label is its child.
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        auto* menuButton = dynamic_cast<Gtk::MenuButton*>(&widget);
        const bool needsName = (button && !dynamic_cast<Gtk::Label*>(button->get_child())) ||
                               (menuButton && menuButton->get_label().empty());
        if (needsName) {
            ++buttons;
            if (views::accessibleLabel(widget).empty())
                unnamed.push_back(widget.get_name() + " (" + views::tooltipText(widget) + ")");
        }
        // A menu button's own toggle inside it is the menu button itself.
        if (dynamic_cast<Gtk::MenuButton*>(&widget))
            return;
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            visit(*child);
    };
    visit(*content);
    EXPECT_GT(buttons, 10u);
    // With the find bar and the assistant's panel open too.
    ASSERT_TRUE(pressKeys(title, "ctrl+f ctrl+e"));
    ASSERT_TRUE(runMainLoopUntil([&] { return content->state().isAISidebarVisible; }, 5));
    runMainLoopFor(0.5);
    buttons = 0;
    visit(*content);
    EXPECT_GT(buttons, 15u);
    EXPECT_TRUE(unnamed.empty()) << [&] {
        std::string out;
        for (const auto& name : unnamed)
            out += name + "; ";
        return out;
    }();
}

// Every text field a screen reader reaches is named, in the window with the
// find bar, the developer toolbar and the assistant's composer shown and in
// Settings' Shortcuts pane, and so are Settings' tabs and the Space strip's
// "+" menu rows, whose text GTK does not pass on to their buttons.
TEST_F(WindowWiringTest, TextFieldsAndRowsOfTextHaveNamesForScreenReaders) {
    start(true);
    const std::string title = "orvane-field-names-window";
    window->set_title(title);
    LocalHttpServer server;
    server.serve("/page", "<html><head><title>Page</title></head><body>page</body></html>");
    openPage(server.url("/page"));
    ASSERT_TRUE(named("developer-toolbar"));
    ASSERT_TRUE(pressKeys(title, "ctrl+f ctrl+e"));
    ASSERT_TRUE(runMainLoopUntil([&] { return content->state().isAISidebarVisible; }, 5));
    runMainLoopFor(0.5);
    std::vector<std::string> unnamed;
    std::size_t controls = 0;
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
        if (!widget.get_mapped())
            return;
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        // An entry's own text is the entry's part; the entry carries the name.
        // The page's engine keeps a text view of its own out of reach.
        const bool field = dynamic_cast<Gtk::Entry*>(&widget) ||
                           (dynamic_cast<Gtk::TextView*>(&widget) && widget.get_focusable());
        if (field || (button && button->get_label().empty())) {
            ++controls;
            if (views::accessibleLabel(widget).empty())
                unnamed.push_back(widget.get_name() + " (" + views::tooltipText(widget) + ")");
        }
        if (field || dynamic_cast<Gtk::MenuButton*>(&widget))
            return;
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            visit(*child);
    };
    auto report = [&] {
        std::string out;
        for (const auto& name : unnamed)
            out += name + "; ";
        return out;
    };
    for (const char* fieldName : {"find-bar-field", "agent-input-field"})
        EXPECT_TRUE(named(fieldName)) << fieldName;
    visit(*content);
    EXPECT_TRUE(unnamed.empty()) << report();

    // The "+" menu of the Space strip.
    unnamed.clear();
    click("space-strip-add");
    Gtk::Widget* menu = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            menu = findNamed(*content, "space-action-menu");
            return menu && menu->get_mapped();
        },
        5));
    controls = 0;
    visit(*menu);
    EXPECT_GE(controls, 4u);
    EXPECT_TRUE(unnamed.empty()) << report();
    dynamic_cast<Gtk::Popover*>(menu)->popdown();

    // Settings, on its Shortcuts pane.
    ASSERT_TRUE(pressKeys(title, "ctrl+comma"));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return app->settingsWindow() && app->settingsWindow()->get_mapped(); }, 5));
    app->settingsWindow()->view().selectTab(SettingsTab::shortcuts);
    runMainLoopFor(0.5);
    unnamed.clear();
    controls = 0;
    visit(*app->settingsWindow());
    EXPECT_GE(controls, 9u);
    EXPECT_TRUE(unnamed.empty()) << report();
    app->settingsWindow()->close();
}

// A screen reader meets the palette's field as a named text field when Ctrl+T
// opens it: GTK leaves a bare text out of the accessible tree.
TEST_F(WindowWiringTest, ThePalettesFieldIsANamedTextFieldForScreenReaders) {
    start(true);
    const std::string title = "orvane-palette-field-window";
    window->set_title(title);
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }, 5));
    runMainLoopFor(0.2);
    ASSERT_TRUE(pressKeys(title, "ctrl+t"));
    Gtk::Widget* field = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            field = findNamed(*content, "command-palette-field");
            return field && field->has_focus();
        },
        5));
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(field->gobj())),
              GTK_ACCESSIBLE_ROLE_TEXT_BOX);
    EXPECT_EQ(views::accessibleLabel(*field), "Command Palette");
    // Still the field the keys type into.
    ASSERT_TRUE(pressKeys(title, "a b c"));
    auto* text = dynamic_cast<Gtk::Text*>(field);
    ASSERT_TRUE(text);
    EXPECT_TRUE(runMainLoopUntil([&] { return text->get_text() == "abc"; }, 5)) << text->get_text();
}

// The pill at the page's foot tells the address of the link under the pointer
// in a page the window shows, a split pane's too; the page's new title leaves
// it as it is, and it goes with the page.
TEST_F(WindowWiringTest, TheLinkPillTellsTheHoveredLinkOfAShownPage) {
    start(true);
    LocalHttpServer server;
    const std::string links =
        "<html><head><title>Links</title></head><body>"
        "<a id='l' href='/next?x=1'>next</a> <a id='m' href='/more'>more</a></body></html>";
    server.serve("/left", links);
    server.serve("/right", links);
    BrowserStore& store = content->store();
    const BrowserTab left = openPage(server.url("/left"));
    const BrowserTab right = openPage(server.url("/right"));
    auto hover = [&](const Uuid& id, const std::string& link) {
        pageValue(content->coordinator().existingWebView(id),
                  "document.getElementById('" + link +
                      "').dispatchEvent(new MouseEvent('mouseover', {bubbles: true}))");
    };
    auto pillText = [&]() -> std::optional<std::string> {
        auto* pill = findNamed(*content, "link-hover-pill");
        auto* label = pill ? dynamic_cast<Gtk::Label*>(pill->get_first_child()) : nullptr;
        return label ? std::optional<std::string>(label->get_text()) : std::nullopt;
    };
    auto shows = [&](const std::string& path) {
        const auto text = linkHoverDisplayText(server.url(path));
        return runMainLoopUntil([&] { return pillText() == text; }, 10);
    };

    hover(right.id, "l");
    ASSERT_TRUE(shows("/next?x=1"));
    content->coordinator().engineStore()->updateTabFromWebView(right.id, "Renamed", right.url, false, 1.0,
                                                               false, false);
    EXPECT_EQ(pillText(), linkHoverDisplayText(server.url("/next?x=1")));
    EXPECT_EQ(content->windowModel().hoveredLink().hoveredLinkHref(), server.url("/next?x=1"));
    store.switchTab(left.id);
    EXPECT_EQ(content->windowModel().hoveredLink().hoveredLinkHref(), std::nullopt);
    EXPECT_TRUE(runMainLoopUntil([&] { return !pillText(); }, 5));

    store.openSplitView(right.id);
    ASSERT_TRUE(named("orvane-split-row"));
    ASSERT_EQ(store.activeTabID(), left.id);
    hover(right.id, "m");
    EXPECT_TRUE(shows("/more"));
}

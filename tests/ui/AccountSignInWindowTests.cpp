// Signing in as the program builds it: the account step's button, the
// service's page in the program's own window (or in the desktop's browser,
// whose callback comes back through a second launch), the menu's Sign Out.
// Real clicks and typing on the X server, the real service over TLS.

#include "BuildConfig.h"
#include "app/OrvaneApplication.h"
#include "platform/Preferences.h"
#include "services/cloud/AccountKeychain.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserStore.h"
#include "stores/OnboardingModel.h"
#include "stores/UserStore.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/CloudSignInPage.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/PrivateSessionBus.h"
#include "uisupport/SignInWindow.h"
#include "uisupport/WidgetSearch.h"

#include "endpoints/TestCloudEndpoints.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/native.h>
#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

class AccountSignInWindowTest : public ApplicationWindowTest {
protected:
    static void SetUpTestSuite() { g_get_tmp_dir(); }

    std::unique_ptr<CloudServiceProcess> service;
    std::unique_ptr<ScopedCloudEndpoints> endpoints;
    std::unique_ptr<CloudHttpClient> client;

    // The service, an account on it, and a first run waiting at the account
    // step. Over http on this computer, as one runs it oneself, or over https.
    void startService(bool tls) {
        CloudServiceProcess::Options options;
        options.tls = tls;
        service = std::make_unique<CloudServiceProcess>(options);
        endpoints = std::make_unique<ScopedCloudEndpoints>(
            CloudEndpoints{service->baseURL(), service->certificateFile(), 10s, 10s, 10s});
        client = std::make_unique<CloudHttpClient>(service->certificateFile());
        ASSERT_FALSE(CloudSignInPage::accountToken(*client, *service, "ada", "correct horse", true).empty());
        Preferences::standard().setString("Orvane.InitialOnboarding.Step", "account");
    }

    // The service and the program's window at the account step.
    void openAtTheAccountStep(bool tls = true) {
        if (!hasXdotool())
            GTEST_SKIP() << "xdotool sends the clicks and keys";
        startService(tls);
        if (HasFatalFailure())
            return;
        openWindow(1200, 800);
    }

    UserStore& user() { return app->services().user(); }

    // The sign-in window once its page has loaded.
    Gtk::Window* signInWindow() { return loadedSignInWindow(); }
    static bool signInWindowShown() {
        for (auto* shown : Gtk::Window::list_toplevels())
            if (shown->get_name() == "web-auth-window" && shown->get_mapped())
                return true;
        return false;
    }
    static unsigned long xidOf(Gtk::Window& shown) {
        return gdk_x11_surface_get_xid(shown.get_surface()->gobj());
    }
    // Keys to a window of the program other than the browser window.
    static void typeInto(Gtk::Window& shown, const std::string& arguments) {
        const std::string command = "xdotool windowfocus --sync " + std::to_string(xidOf(shown)) + " " +
                                    arguments + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The menu bar's first menu, then its item of that text.
    void chooseFromMenu(const std::string& item) {
        Gtk::Widget* bar = nullptr;
        std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& widget) {
            if (!bar && GTK_IS_POPOVER_MENU_BAR(widget.gobj()))
                bar = &widget;
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                find(*child);
        };
        find(*window);
        ASSERT_TRUE(bar) << "the window shows no menu bar";
        click(*bar->get_first_child());
        Gtk::Widget* entry = nullptr;
        std::function<void(Gtk::Widget&)> findEntry = [&](Gtk::Widget& widget) {
            if (auto* label = dynamic_cast<Gtk::Label*>(&widget);
                label && label->get_text().raw() == item && label->get_mapped())
                entry = label->get_parent();
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                findEntry(*child);
        };
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                findEntry(*bar);
                return entry != nullptr;
            },
            5))
            << item << " is not in the menu";
        click(*entry);
    }
};

} // namespace

TEST_F(AccountSignInWindowTest, TheAccountStepSignsInOnTheServicesPageAndTheMenuSignsOut) {
    // Orvane is the desktop's browser: there is no other to go on in.
    installSchemeHandler("https", env.root() / ORVANE_APP_ID, env.tmp() / "self-opened");
    // Over http on this computer, as one runs the service oneself.
    openAtTheAccountStep(/*tls=*/false);
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(named("initial-onboarding-account"));
    clickOn("onboarding-sign-in-apple");

    Gtk::Window* page = signInWindow();
    ASSERT_TRUE(page) << "no sign-in window";
    EXPECT_EQ(page->get_title(), "Sign In — 127.0.0.1");
    EXPECT_FALSE(findNamed(*page, "web-auth-open-in-browser")) << "a button that could only fail";
    EXPECT_TRUE(user().isSigningInWithApple());
    // The keys go to the page's name field.
    runMainLoopFor(1);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(page->get_child()->gobj()),
                                        "document.getElementById('name').focus()", -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    runMainLoopFor(0.3);
    typeInto(*page, "type --delay 30 'ada'");
    typeInto(*page, "key Tab type --delay 30 'wrong horse'");
    typeInto(*page, "key Return");
    // A wrong password first: the page comes again with the name kept, and
    // the password typed again goes into the password field.
    auto* view = WEBKIT_WEB_VIEW(page->get_child()->gobj());
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return !webkit_web_view_is_loading(view) &&
                   pageValue(view, "document.getElementById('error') ? 'shown' : ''", 2) == "shown";
        },
        20))
        << "no refusal of the wrong password";
    runMainLoopFor(0.5);
    typeInto(*page, "type --delay 30 'correct horse'");
    typeInto(*page, "key Return");

    ASSERT_TRUE(runMainLoopUntil([&] { return user().isSignedIn() && !user().isWorking(); }, 30))
        << user().errorMessage().value_or("no message");
    // The window has gone with its page.
    EXPECT_TRUE(runMainLoopUntil([&] { return !signInWindowShown(); }, 5)) << "the sign-in window stays";
    EXPECT_EQ(user().accountMessage(), "You’re signed in as ada.");
    EXPECT_TRUE(AccountKeychain::accessToken());
    // The account step has moved on.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return content->windowModel().onboarding().initialOnboardingStep() !=
                   InitialOnboardingStep::account;
        },
        10));

    chooseFromMenu("Sign Out");
    ASSERT_TRUE(runMainLoopUntil([&] { return !user().hasCloudSession(); }, 10));
    EXPECT_FALSE(user().isSignedIn());
    EXPECT_EQ(AccountKeychain::accessToken(), std::nullopt);
    EXPECT_EQ(user().signOutGeneration(), 1);
}

// The service stops while its page is open: the page's failure names the
// service, as its other calls do, so that the user knows which one is away.
TEST_F(AccountSignInWindowTest, ASignInPageThatCannotGoOnNamesTheService) {
    openAtTheAccountStep(/*tls=*/false);
    if (HasFatalFailure() || IsSkipped())
        return;
    clickOn("onboarding-sign-in-apple");
    Gtk::Window* page = signInWindow();
    ASSERT_TRUE(page) << "no sign-in window";
    const int port = service->port();
    service->stop(SIGTERM);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(page->get_child()->gobj()),
                                        "document.forms[0].submit()", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !user().isSigningInWithApple() && user().errorMessage(); }, 30));
    EXPECT_EQ(*user().errorMessage(),
              "Orvane Cloud (127.0.0.1:" + std::to_string(port) +
                  ") can’t be reached. Check your internet connection, then try again.");
    EXPECT_FALSE(user().isSignedIn());
}

// Only a main-frame navigation to the attempt's callback signs in. On a
// page the window went on to (the service's own allows no frames), the
// callback asked for by a frame or a new window, one with another attempt's
// state (a given-up attempt's too) or with none are refused, and the
// attempt goes on in its window.
TEST_F(AccountSignInWindowTest, OnlyThePagesOwnNavigationToTheAttemptsCallbackSignsIn) {
    openAtTheAccountStep();
    if (HasFatalFailure() || IsSkipped())
        return;
    auto callbackOf = [&](Gtk::Window& shown) {
        const std::string address = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(shown.get_child()->gobj()));
        return CloudSignInPage::callbackAddress(
            CloudSignInPage::submit(*client, address, "sign-in", "ada", "correct horse"));
    };
    // An attempt the user gives up by closing its window.
    clickOn("onboarding-sign-in-apple");
    Gtk::Window* page = signInWindow();
    ASSERT_TRUE(page) << "no sign-in window";
    const std::string givenUp = callbackOf(*page);
    ASSERT_FALSE(givenUp.empty());
    page->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return !user().isSigningInWithApple() && !signInWindowShown(); }, 10));

    clickOn("onboarding-sign-in-apple");
    page = signInWindow();
    ASSERT_TRUE(page) << "no sign-in window";
    const std::string callback = callbackOf(*page);
    ASSERT_FALSE(callback.empty());
    ASSERT_NE(CloudSignInPage::queryOf(callback)["state"], CloudSignInPage::queryOf(givenUp)["state"]);
    auto* view = WEBKIT_WEB_VIEW(page->get_child()->gobj());
    auto run = [&](const std::string& script) {
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    };
    LocalHttpServer pages;
    pages.serve("/elsewhere",
                "<html><head><title>Elsewhere</title></head><body><p>Elsewhere</p></body></html>");
    run("location.href = '" + pages.url("/elsewhere") + "';");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const char* uri = webkit_web_view_get_uri(view);
            return uri && uri == pages.url("/elsewhere") && !webkit_web_view_is_loading(view);
        },
        20));
    auto literal = [](const std::string& text) { return nlohmann::json(text).dump(); };
    const struct {
        const char* name;
        std::string script;
    } refused[] = {
        {"a frame at the callback", "const f = document.createElement('iframe'); f.src = " +
                                        literal(callback) + "; document.body.append(f);"},
        {"a frame whose script goes there",
         std::string("const f = document.createElement('iframe'); f.srcdoc = '<script>location.href = ' + ") +
             "JSON.stringify(" + literal(callback) + ") + '</scr' + 'ipt>'; document.body.append(f);"},
        {"a new window", "window.open(" + literal(callback) + ");"},
        {"the page, with another state", "location.href = 'orvane://auth/apple?code=forged&state=another';"},
        {"the page, without a state", "location.href = 'orvane://auth/apple?code=forged';"},
        {"the page, with the given-up attempt's state", "location.href = " + literal(givenUp) + ";"},
    };
    for (const auto& attempt : refused) {
        SCOPED_TRACE(attempt.name);
        run(attempt.script);
        runMainLoopFor(0.5);
        EXPECT_FALSE(user().isSignedIn());
        EXPECT_TRUE(user().isSigningInWithApple());
        EXPECT_TRUE(signInWindowShown());
    }
    run("location.href = " + literal(callback) + ";");
    ASSERT_TRUE(runMainLoopUntil([&] { return user().isSignedIn() && !user().isWorking(); }, 30))
        << user().errorMessage().value_or("no message");
    EXPECT_TRUE(runMainLoopUntil([&] { return !signInWindowShown(); }, 5)) << "the sign-in window stays";
}

// The user goes on in the desktop's browser: its callback comes back as an
// address handed to the running program by a second launch. Only the
// attempt's own callback signs in; a look-alike address opens as a page.
TEST_F(AccountSignInWindowTest, ACallbackFromASecondLaunchCompletesOnlyItsOwnAttempt) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool sends the clicks and keys";
    if (ranOnPrivateBus())
        return;
    // The desktop's browser: it writes down the address it is given.
    const std::filesystem::path opened = env.tmp() / "browser-opened";
    installSchemeHandler("https", env.root() / "test-browser", opened);
    startService(/*tls=*/true);
    if (HasFatalFailure())
        return;
    // The first instance on this bus: later launches hand their addresses to it.
    app = OrvaneApplication::create(OrvaneApplication::Registration::unique);
    ASSERT_TRUE(app->register_application());
    ASSERT_FALSE(app->is_remote());
    openWindow(1200, 800);
    if (HasFatalFailure() || IsSkipped())
        return;
    clickOn("onboarding-sign-in-apple");
    Gtk::Window* page = signInWindow();
    ASSERT_TRUE(page) << "no sign-in window";
    const std::string address = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(page->get_child()->gobj()));
    const std::string state = CloudSignInPage::queryOf(address)["state"];
    ASSERT_FALSE(state.empty());

    // Callbacks another program makes up are taken and refused; a look-alike
    // address is no callback and opens in a tab.
    auto received = [&] { return window->receivedExternalURLs().size(); };
    for (const std::string& forged : {std::string("orvane://auth/apple?code=forged"),
                                      std::string("orvane://auth/apple?code=forged&state=another")}) {
        SCOPED_TRACE(forged);
        EXPECT_EQ(waitForExit(launchProgram({forged}), 20), 0);
        runMainLoopFor(0.5);
        EXPECT_FALSE(user().isSignedIn());
        EXPECT_TRUE(user().isSigningInWithApple());
        EXPECT_EQ(received(), 0u) << "a callback opens no page";
    }
    const std::string lookalike = "orvane://auth/apple/?code=forged&state=" + state;
    EXPECT_EQ(waitForExit(launchProgram({lookalike}), 20), 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return received() == 1; }, 10));
    EXPECT_EQ(window->receivedExternalURLs().front().absoluteString(), lookalike);
    EXPECT_FALSE(user().isSignedIn());
    EXPECT_TRUE(user().isSigningInWithApple());

    // The user goes on in the browser, signs in there, and it hands the
    // callback to the program.
    Gtk::Widget* openInBrowser = nullptr;
    std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& widget) {
        if (widget.get_name() == "web-auth-open-in-browser")
            openInBrowser = &widget;
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            find(*child);
    };
    find(*page);
    ASSERT_TRUE(openInBrowser);
    // The launches brought the browser window to the front.
    page->present();
    runMainLoopFor(0.5);
    click(*openInBrowser);
    ASSERT_TRUE(runMainLoopUntil([&] { return user().appleSignInService().hasContinuedInBrowser(); }, 5));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return std::filesystem::exists(opened) && !readFile(opened).empty(); }, 20))
        << user().errorMessage().value_or("no message");
    std::string inBrowser = readFile(opened);
    inBrowser.erase(inBrowser.find_last_not_of("\n") + 1);
    EXPECT_EQ(inBrowser, address);
    auto callback = CloudSignInPage::callbackAddress(
        CloudSignInPage::submit(*client, inBrowser, "sign-in", "ada", "correct horse"));
    ASSERT_FALSE(callback.empty());
    EXPECT_EQ(waitForExit(launchProgram({callback}), 20), 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return user().isSignedIn() && !user().isWorking(); }, 30))
        << user().errorMessage().value_or("no message");
    EXPECT_EQ(received(), 1u);
}

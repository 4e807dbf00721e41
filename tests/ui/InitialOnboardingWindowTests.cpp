// The first run as the program builds it, on a fresh profile: the real store,
// window and screens, driven by real clicks and typing on the X server.

#include "app/OrvaneApplication.h"
#include "platform/Preferences.h"
#include "services/fixtures/BrowserImportFixtures.h"
#include "stores/BookmarkImportModel.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/OnboardingModel.h"
#include "support/FirstRun.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/DrawnLooks.h"
#include "uisupport/FindWidget.h"
#include "uisupport/TextResolution.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowScreenshot.h"
#include "views/onboarding/ImportOnboardingStep.h"
#include "views/onboarding/InitialOnboardingCanvas.h"
#include "views/sidebar/TabRowView.h"
#include "views/ui/Accessibility.h"
#include "views/window/ContentView.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/native.h>
#include <gtkmm/popover.h>

#include <cstdlib>
#include <functional>
#include <map>

using namespace orvane;
using namespace orvane::testing;

namespace {

const char* const onboardingKeys[] = {"Orvane.InitialOnboarding.Step", "Orvane.InitialOnboarding.Completed",
                                      "Orvane.InitialOnboarding.TourCompleted",
                                      "Orvane.HasCompletedAccountChoice"};

class InitialOnboardingWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        for (const char* key : onboardingKeys)
            Preferences::standard().remove(key);
    }

    bool stepIs(std::optional<InitialOnboardingStep> step) {
        return runMainLoopUntil(
            [&] { return content->windowModel().onboarding().initialOnboardingStep() == step; }, 10);
    }

    // Chromium's profile in the config folder, holding one bookmark of that
    // name, and Firefox's where Firefox ESR makes new ones.
    void writeChromiumAndFirefoxProfiles(const std::string& bookmarkName) {
        const auto config = env.configHome();
        writeFile(config / "chromium" / "Default" / "Bookmarks",
                  R"({"roots":{"bookmark_bar":{"type":"folder","name":"Bar","children":[)"
                  R"({"type":"url","name":")" +
                      bookmarkName + R"(","url":"https://near.test/"}]}}})");
        std::filesystem::create_directories(config / "mozilla" / "firefox" / "p.default-esr");
        ASSERT_TRUE(LaunchFixtures::createFirefoxImportFixture(
            config / "mozilla/firefox/p.default-esr/places.sqlite"));
    }

    // Opens a window and reaches its import card through "Begin Setup"; null
    // when it does not come (or the test is skipped).
    views::ImportOnboardingStep* openImportCard() {
        openWindow();
        if (HasFatalFailure() || IsSkipped())
            return nullptr;
        clickOn("onboarding-get-started");
        if (!stepIs(InitialOnboardingStep::importData))
            return nullptr;
        auto* canvas = dynamic_cast<views::InitialOnboardingCanvas*>(named("initial-onboarding-canvas"));
        return canvas ? dynamic_cast<views::ImportOnboardingStep*>(canvas->stepView()) : nullptr;
    }
};

} // namespace

TEST_F(InitialOnboardingWindowTest, AFreshProfileWalksTheFirstRunAndRelaunchesIntoBrowsing) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool sends the clicks and keys";
    openWindow();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(named("initial-onboarding-welcome"));
    EXPECT_FALSE(findNamed(*content, "sidebar")->get_mapped());

    clickOn("onboarding-get-started");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::importData));
    Gtk::Widget* importScreen = named("initial-onboarding-importData");
    ASSERT_TRUE(importScreen);
    EXPECT_EQ(views::accessibleValue(*importScreen), "Step 1 of 3");
    EXPECT_EQ(Preferences::standard().string("Orvane.InitialOnboarding.Step"), "importData");

    // No browser has a profile in this home: none is offered as if it had.
    auto* card = dynamic_cast<views::ImportOnboardingStep*>(
        dynamic_cast<views::InitialOnboardingCanvas*>(named("initial-onboarding-canvas"))->stepView());
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->selectedSource());
    EXPECT_FALSE(named("onboarding-import-bookmarks")->get_sensitive());

    clickOn("onboarding-skip-import");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::space));
    ASSERT_TRUE(named("onboarding-back"));
    clickOn("space-name-field");
    xdotool("key ctrl+a BackSpace");
    EXPECT_FALSE(named("space-primary-button")->get_sensitive()) << "no Space without a name";
    xdotool("key Return");
    runMainLoopFor(0.3);
    EXPECT_TRUE(stepIs(InitialOnboardingStep::space)) << "Return with no name makes no Space";
    // Return in the name field creates the Space, as its button does.
    xdotool("type --delay 20 'Personal'");
    xdotool("key Return");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::account));
    Gtk::Widget* accountScreen = named("initial-onboarding-account");
    ASSERT_TRUE(accountScreen);
    EXPECT_EQ(views::accessibleValue(*accountScreen), "Step 3 of 3");
    EXPECT_TRUE(named("onboarding-sign-in-apple")->get_sensitive());
    // Return signs in; the Back button does not take it.
    auto* root = dynamic_cast<Gtk::Window*>(accountScreen->get_root());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->get_default_widget(), named("onboarding-sign-in-apple"));
    EXPECT_TRUE(named("onboarding-sign-in-apple")->has_focus());

    clickOn("onboarding-not-now");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::tour));
    EXPECT_TRUE(Preferences::standard().boolValue("Orvane.HasCompletedAccountChoice", false));
    ASSERT_TRUE(runMainLoopUntil([&] { return findNamed(*content, "sidebar")->get_mapped(); }, 10));
    BrowserStore& store = content->store();
    ASSERT_TRUE(store.activeTab() && store.activeTab()->isWelcomePage());
    // Closing the tour's welcome tab ends the tour, with its bubble holding the keyboard.
    ASSERT_TRUE(named("initial-tour-next"));
    xdotool("key ctrl+w");
    ASSERT_TRUE(stepIs(std::nullopt));
    EXPECT_TRUE(Preferences::standard().boolValue("Orvane.InitialOnboarding.Completed", false));
    EXPECT_TRUE(Preferences::standard().boolValue("Orvane.InitialOnboarding.TourCompleted", false));
    EXPECT_FALSE(Preferences::standard().string("Orvane.InitialOnboarding.Step"));

    auto workspace = [](BrowserStore& s) {
        std::vector<std::string> lines;
        for (const auto& space : s.spaces())
            lines.push_back("space " + space.name);
        std::vector<BrowserTab> favorites;
        for (const auto& tab : s.tabs())
            if (tab.isFavorite)
                favorites.push_back(tab);
        std::sort(favorites.begin(), favorites.end(),
                  [](const BrowserTab& a, const BrowserTab& b) { return a.sortOrder < b.sortOrder; });
        // By address: a favorite the tour leaves selected loads, and with no
        // network here it names itself after its host. The names are the
        // store tests' business.
        for (const auto& tab : favorites)
            lines.push_back((tab.favoriteURL ? tab.favoriteURL->absoluteString() : "?") + "@" +
                            std::to_string(int(tab.sortOrder)));
        return lines;
    };
    const std::vector<std::string> expected{"space Personal",
                                            "https://www.youtube.com/@0",
                                            "https://www.wikipedia.org/@1",
                                            "https://mail.google.com/@2",
                                            "https://maps.google.com/@3",
                                            "https://github.com/@4"};
    EXPECT_EQ(workspace(store), expected);

    // The next launch: a new window and store on the same files goes straight to browsing.
    closeWindow();
    openWindow();
    if (HasFatalFailure() || IsSkipped())
        return;
    EXPECT_FALSE(content->windowModel().onboarding().initialOnboardingStep());
    EXPECT_EQ(workspace(content->store()), expected);
    EXPECT_TRUE(named("sidebar"));
}

TEST_F(InitialOnboardingWindowTest, BackToTheSpaceStepADefaultProfileLeavesTheSharedOne) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool sends the clicks and keys";
    openWindow();
    if (HasFatalFailure() || IsSkipped())
        return;
    clickOn("onboarding-get-started");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::importData));
    clickOn("onboarding-skip-import");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::space));
    BrowserStore& store = content->store();
    const Uuid work = *Uuid::parse("3ED24A8B-6573-46BE-9059-8E8E331F0143");
    // The form's buttons are named for a screen reader, the pill with its profile.
    for (const auto& [button, name] : {std::pair{"space-icon-button", "Change Icon"},
                                       std::pair{"space-profile-button", "Profile: Default"},
                                       std::pair{"space-theme-button", "Edit Theme"}}) {
        auto* widget = named(button);
        ASSERT_TRUE(widget) << button;
        EXPECT_EQ(views::accessibleLabel(*widget), name);
    }

    clickOn("space-profile-button");
    clickOn("space-profile-work");
    clickOn("space-primary-button");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::account));
    ASSERT_EQ(store.activeSpace()->dataStoreID, work);

    // Back, the form says "Default" again; saved so, the Space's pages are no
    // longer those of every Space that picks the Work profile.
    clickOn("onboarding-back");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::space));
    clickOn("space-primary-button");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::account));
    ASSERT_EQ(store.spaces().size(), 1u);
    EXPECT_EQ(store.activeSpace()->dataStoreID, store.activeSpace()->id);

    // Picked again, the shared profile is kept.
    clickOn("onboarding-back");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::space));
    clickOn("space-profile-button");
    clickOn("space-profile-work");
    clickOn("space-primary-button");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::account));
    EXPECT_EQ(store.activeSpace()->dataStoreID, work);
}

// A replayed tour that the program quits in the middle of is over: the next
// start shows the page the tour was started from, with no welcome tab left.
TEST_F(InitialOnboardingWindowTest, AReplayedTourQuitMidwayLeavesNoWelcomeTabBehind) {
    LocalHttpServer server;
    server.serve("/page", "<html><head><title>Before</title></head><body>before</body></html>");
    Uuid pageID;
    {
        ContentWindow first;
        ASSERT_TRUE(first.waitUntilShown());
        walkFirstRun(first.content().windowModel());
        OnboardingModel& onboarding = first.content().windowModel().onboarding();
        ASSERT_FALSE(onboarding.initialOnboardingStep());
        BrowserStore& store = first.content().store();
        pageID = store.newTab(*Url::parse(server.url("/page"))).id;
        ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(first.content(), pageID); }, 20));
        onboarding.showQuickTour();
        ASSERT_TRUE(store.activeTab() && store.activeTab()->isWelcomePage());
        store.flushSession(); // as quitting does
    }
    ContentWindow relaunched;
    ASSERT_TRUE(relaunched.waitUntilShown());
    BrowserStore& store = relaunched.content().store();
    EXPECT_FALSE(relaunched.content().windowModel().onboarding().initialOnboardingStep());
    EXPECT_TRUE(std::none_of(store.tabs().begin(), store.tabs().end(),
                             [](const BrowserTab& t) { return t.isWelcomePage(); }));
    ASSERT_TRUE(store.activeTab());
    EXPECT_EQ(store.activeTab()->id, pageID);
}

// A keyboard user sees where the focus is on the first run's plain buttons
// too (Skip, Back), not only on the filled ones.
TEST_F(InitialOnboardingWindowTest, TheKeyboardFocusShowsOnTheFirstRunsPlainButtons) {
    if (!openImportCard())
        return;
    // What Tab does: the window shows the focus from then on.
    window->set_focus_visible(true);
    auto ringAround = [&](const char* name, const char* other) {
        Gtk::Widget* button = named(name);
        Gtk::Widget* elsewhere = named(other);
        if (!button || !elsewhere)
            return -1;
        elsewhere->grab_focus();
        runMainLoopFor(0.2);
        const Shot before = drawnShot(*window);
        button->grab_focus();
        runMainLoopFor(0.2);
        const Shot focused = drawnShot(*window);
        graphene_rect_t bounds;
        if (!button->has_focus() || !boundsIn(*button, *window, bounds))
            return -1;
        // The changed pixels on and just around the button.
        int changed = 0;
        for (int y = int(bounds.origin.y) - 3; y < int(bounds.origin.y + bounds.size.height) + 3; ++y)
            for (int x = int(bounds.origin.x) - 3; x < int(bounds.origin.x + bounds.size.width) + 3; ++x)
                if (contrast(before.rgb(x, y), focused.rgb(x, y)) > 1.2)
                    ++changed;
        return changed;
    };
    EXPECT_GT(ringAround("onboarding-skip-import", "migration-browser-firefox"), 40);
    clickOn("onboarding-skip-import");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::space));
    window->set_focus_visible(true);
    EXPECT_GT(ringAround("onboarding-back", "space-primary-button"), 40);
}

// A home with Chromium's profile in the config folder and Firefox's where
// Firefox ESR makes new ones: the card offers those two first, selects the
// first, and Return imports it. A bookmark's title that reverses its text and
// breaks its line is shown without either.
TEST_F(InitialOnboardingWindowTest, TheImportCardOffersTheBrowsersFoundHereAndReturnImports) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool sends the clicks and keys";
    ASSERT_NO_FATAL_FAILURE(writeChromiumAndFirefoxProfiles(R"(\u202egnp.exe\n\u0007Report)"));
    auto* card = openImportCard();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(card);
    using S = BrowserImportSource;
    // Found here first; Safari and Zir, which have no build for this desktop, only when found.
    EXPECT_EQ(card->offeredSources(), (std::vector<S>{S::chromium, S::firefox, S::chrome}));
    EXPECT_EQ(card->selectedSource(), S::chromium);
    EXPECT_FALSE(dynamic_cast<Gtk::CheckButton*>(named("migration-browser-chrome"))->get_active());
    for (const char* never : {"migration-browser-safari", "migration-browser-zir"})
        EXPECT_FALSE(findNamed(*content, never)) << never;
    EXPECT_TRUE(findWidget<Gtk::Label>(*card, [](Gtk::Label& label) {
        return label.get_text().raw() == "Bring your bookmarks from Chromium, Firefox, or Chrome so your "
                                         "essential sites are ready on day one.";
    })) << "the card names the browsers it offers";

    const std::size_t announced = views::announcements().size();
    // The picker has the keyboard, as after choosing a browser.
    EXPECT_EQ(window->get_focus()->get_name(), "migration-browser-chromium");
    xdotool("key Return");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::space));
    ASSERT_EQ(views::announcements().size(), announced + 1);
    EXPECT_EQ(views::announcements().back(), "Imported 1 bookmarks.");
    BrowserStore& store = content->store();
    OnboardingModel& onboarding = content->windowModel().onboarding();
    ASSERT_EQ(store.tabs().size(), 1u);
    EXPECT_EQ(store.tabs().front().title, "\u202Egnp.exe\n\aReport") << "stored as it came";

    walkFirstRun(store, onboarding);
    ASSERT_TRUE(runMainLoopUntil([&] { return findNamed(*content, "sidebar")->get_mapped(); }, 10));
    std::vector<std::string> shown;
    std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& widget) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget);
            label && label->get_mapped() && label->get_text().raw().find("gnp") != std::string::npos)
            shown.push_back(label->get_text());
        // A tab row draws its title itself.
        if (auto* row = dynamic_cast<views::TabRowView*>(&widget);
            row && row->get_mapped() && row->shownTitle().find("gnp") != std::string::npos)
            shown.push_back(row->shownTitle());
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            collect(*child);
    };
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            shown.clear();
            collect(*content);
            return !shown.empty();
        },
        10));
    EXPECT_EQ(shown, std::vector<std::string>{"gnp.exe Report"});
}

// The card is worked from the keyboard alone: the arrows choose among the
// browsers, and Tab goes on to Import and Skip and back to the browsers. The
// picker's cells had kept Tab on the chosen browser, and an arrow had taken
// the keyboard nowhere without choosing.
TEST_F(InitialOnboardingWindowTest, TheImportCardsBrowsersImportAndSkipAreReachedByTheKeyboard) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool sends the keys";
    ASSERT_NO_FATAL_FAILURE(writeChromiumAndFirefoxProfiles("Near"));
    auto* card = openImportCard();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(card);
    using S = BrowserImportSource;
    ASSERT_EQ(card->offeredSources(), (std::vector<S>{S::chromium, S::firefox, S::chrome}));
    auto focused = [&] {
        Gtk::Widget* focus = window->get_focus();
        return focus ? std::string(focus->get_name()) : std::string();
    };
    ASSERT_EQ(focused(), "migration-browser-chromium");
    struct Step {
        const char* keys;
        const char* focus;
        S selected;
    };
    for (const Step& step : {Step{"Right", "migration-browser-firefox", S::firefox},
                             Step{"Right", "migration-browser-chrome", S::chrome},
                             Step{"Left", "migration-browser-firefox", S::firefox},
                             Step{"Tab", "onboarding-import-bookmarks", S::firefox},
                             Step{"Tab", "onboarding-skip-import", S::firefox},
                             Step{"shift+Tab", "onboarding-import-bookmarks", S::firefox},
                             Step{"shift+Tab", "migration-browser-firefox", S::firefox},
                             Step{"Down", "migration-browser-chrome", S::chrome}}) {
        xdotool(std::string("key ") + step.keys);
        EXPECT_TRUE(runMainLoopUntil([&] { return focused() == step.focus; }, 3))
            << step.keys << ": the keyboard is on " << focused() << ", not " << step.focus;
        EXPECT_EQ(card->selectedSource(), step.selected) << step.keys;
    }
    xdotool("key Tab Tab space");
    EXPECT_TRUE(stepIs(InitialOnboardingStep::space)) << "Skip, from the keyboard";
}

// The cards' text takes the desktop's text size (its large text), as their
// GTK buttons do: twice the resolution, a taller title; the card grows to
// hold the text it wraps, so its last button stays on it and answers a click.
TEST_F(InitialOnboardingWindowTest, TheCardsTextGrowsWithTheDesktopsTextSizeAndKeepsItsButtons) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool sends the click";
    ScopedTextResolution resolution(1);
    auto* step = openImportCard();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(step);
    auto* title = findWidget<Gtk::Label>(*step, [](Gtk::Label& label) {
        return label.has_css_class("onboarding-title") && label.get_mapped();
    });
    ASSERT_TRUE(title);
    const int titleHeight = naturalHeight(*title);
    ASSERT_GT(titleHeight, 0);

    resolution.set(2);
    EXPECT_TRUE(runMainLoopUntil([&] { return naturalHeight(*title) >= titleHeight + 20; }, 5))
        << "\"" << title->get_text() << "\" stayed " << naturalHeight(*title) << " pixels high, from "
        << titleHeight;
    auto* card = findNamed(*step, "onboarding-card");
    auto* skip = findNamed(*step, "onboarding-skip-import");
    ASSERT_TRUE(card && skip);
    runMainLoopFor(0.3);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(skip->gobj(), card->gobj(), &bounds));
    EXPECT_LE(bounds.origin.y + bounds.size.height, card->get_height())
        << "Skip ends at " << bounds.origin.y + bounds.size.height << " on a card " << card->get_height()
        << " high";
    clickOn("onboarding-skip-import");
    EXPECT_TRUE(stepIs(InitialOnboardingStep::space));
}

// Large text on a low window (a netbook's screen): the card is taller than
// the window. It starts at the window's top, so its progress row shows, and
// the wheel brings its last button into the window, where a click takes it.
TEST_F(InitialOnboardingWindowTest, ACardTallerThanTheWindowScrollsToItsLastButton) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool sends the wheel and the click";
    ScopedTextResolution resolution(1);
    openWindow(1000, 600);
    if (HasFatalFailure() || IsSkipped())
        return;
    clickOn("onboarding-get-started");
    ASSERT_TRUE(stepIs(InitialOnboardingStep::importData));
    resolution.set(2);
    auto* step = named("initial-onboarding-importData");
    auto* card = step ? findNamed(*step, "onboarding-card") : nullptr;
    auto* progress = step ? findNamed(*step, "onboarding-progress") : nullptr;
    auto* skip = step ? findNamed(*step, "onboarding-skip-import") : nullptr;
    ASSERT_TRUE(card && progress && skip);
    runMainLoopFor(0.3);
    ASSERT_GT(card->get_height(), step->get_height()) << "the text makes the card taller than the window";
    auto inWindow = [&](Gtk::Widget& widget) {
        graphene_rect_t box;
        if (!gtk_widget_compute_bounds(widget.gobj(), step->gobj(), &box))
            return false;
        return box.origin.y >= 0 && box.origin.y + box.size.height <= step->get_height();
    };
    EXPECT_TRUE(inWindow(*progress)) << "the card's top is in the window";
    const auto [x, y] = onScreen(*step, step->get_width() / 2.0, step->get_height() / 2.0);
    xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " + std::to_string(y) +
            " click --repeat 15 --delay 40 5");
    ASSERT_TRUE(runMainLoopUntil([&] { return inWindow(*skip); }, 5)) << "Skip stays below the window";
    clickOn("onboarding-skip-import");
    EXPECT_TRUE(stepIs(InitialOnboardingStep::space));
}

// Xvfb runs no compositor, like many an X11 desktop: there the popovers of
// GTK's own folder chooser, which has none of the program's schemes, draw
// every pixel of their surface as the program's own do. The completion list
// of a typed folder is one.
TEST_F(InitialOnboardingWindowTest, TheProfileFoldersCompletionDrawsOpaqueWithoutACompositor) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool types the folder";
    if (gdk_display_is_composited(gdk_display_get_default()))
        GTEST_SKIP() << "a compositor draws transparent pixels anyway";
    // Safari's data copied here: it is read only from a folder the user chooses.
    writeFile(env.home() / "Library" / "Safari" / "Bookmarks.plist", "<plist/>");
    const auto choices = env.root() / "Choices";
    for (const char* name : {"cache", "config"})
        std::filesystem::create_directories(choices / name);
    auto* card = openImportCard();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(card);
    ASSERT_EQ(card->selectedSource(), BrowserImportSource::safari);
    xdotool("key Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return card->isProfileFolderImporterPresented(); }, 5));
    Gtk::Window* chooser = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            for (auto* toplevel : Gtk::Window::list_toplevels())
                if (toplevel->get_mapped() &&
                    G_TYPE_CHECK_INSTANCE_TYPE(toplevel->gobj(), g_type_from_name("GtkFileChooserDialog")))
                    chooser = toplevel;
            return chooser != nullptr;
        },
        10));
    const auto chooserXid = gdk_x11_surface_get_xid(chooser->get_surface()->gobj());
    const std::string typing = "xdotool windowfocus --sync " + std::to_string(chooserXid) +
                               " key ctrl+l type --delay 40 '" + (choices / "c").string() +
                               "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(typing.c_str()), 0) << typing;
    Gtk::Popover* completion = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            completion = findWidget<Gtk::Popover>(*chooser, [](Gtk::Popover& p) { return p.get_mapped(); });
            return completion != nullptr;
        },
        10))
        << "the folder's two names are offered";
    runMainLoopFor(0.3);
    EXPECT_FALSE(completion->get_has_arrow());
    EXPECT_TRUE(shownOpaque(GTK_WIDGET(completion->gobj()))) << "the completion's corners show black";
    chooser->close();
    EXPECT_TRUE(runMainLoopUntil([&] { return !card->isProfileFolderImporterPresented(); }, 5));
}

namespace {

class ImportStepWindowTest : public EnvironmentTest {
protected:
    void SetUp() override {
        for (const char* key : onboardingKeys)
            Preferences::standard().remove(key);
        env.setVariable("ORVANE_UI_TESTING", "1");
        // The saved workspace, which a fresh profile does not have.
        env.setVariable("ORVANE_UI_TESTING_FIXTURE", "persisted-workspace");
    }
    // The import screen of a fresh window, reached through "Begin Setup".
    views::ImportOnboardingStep* importStep(ContentWindow& window) {
        EXPECT_TRUE(window.waitUntilShown());
        auto* begin = dynamic_cast<Gtk::Button*>(findNamed(window.content(), "onboarding-get-started"));
        EXPECT_TRUE(begin);
        if (!begin)
            return nullptr;
        g_signal_emit_by_name(begin->gobj(), "clicked");
        views::ImportOnboardingStep* step = nullptr;
        runMainLoopUntil(
            [&] {
                auto* screen = findNamed(window.content(), "initial-onboarding-canvas");
                auto* canvas = dynamic_cast<views::InitialOnboardingCanvas*>(screen);
                step = canvas ? dynamic_cast<views::ImportOnboardingStep*>(canvas->stepView()) : nullptr;
                return step != nullptr;
            },
            5);
        return step;
    }
    // The folders and saved tabs below the imported root, as "folder/…/tab" lines.
    static std::vector<std::string> importedTree(BrowserStore& store) {
        std::map<Uuid, const BrowserFolder*> byID;
        for (const auto& folder : store.folders())
            byID[folder.id] = &folder;
        std::vector<std::string> lines;
        for (const auto& tab : store.tabs()) {
            if (!tab.folderID)
                continue;
            std::string path = tab.title;
            for (auto id = tab.folderID; id && byID.contains(*id); id = byID[*id]->parentFolderID)
                path = byID[*id]->name + "/" + path;
            lines.push_back(path + (tab.isPinned && !tab.isFavorite ? "" : " (not a saved tab)"));
        }
        return lines;
    }
};

} // namespace

struct ImportCase {
    const char* fixture;
    BrowserImportSource source;
    const char* tree;
};
void PrintTo(const ImportCase& c, std::ostream* out) {
    *out << c.fixture;
}

// One process per fixture: each starts from a fresh profile.
class ImportFixtureWindowTest : public ImportStepWindowTest,
                                public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportFixtureWindowTest, TheFixtureArrivesInTheStoredWorkspace) {
    const ImportCase& c = GetParam();
    env.setVariable("ORVANE_UI_TESTING_BROWSER_IMPORT_FIXTURE", c.fixture);
    const std::size_t announced = views::announcements().size();
    {
        ContentWindow window;
        auto* step = importStep(window);
        ASSERT_TRUE(step);
        EXPECT_EQ(step->selectedSource(), c.source) << "the one browser with a profile here";
        step->selectSource(c.source);
        BrowserStore& store = window.content().store();
        OnboardingModel& onboarding = window.content().windowModel().onboarding();
        step->importFromSelectedBrowser();
        if (c.source == BrowserImportSource::safari) {
            // Safari is read only from a folder the user grants.
            EXPECT_TRUE(step->isProfileFolderImporterPresented());
            EXPECT_FALSE(step->isImporting());
            step->handleProfileFolderSelection(
                {window.content().windowModel().bookmarkImport().browserImportService().profileFolder(
                    c.source)});
        }
        EXPECT_TRUE(step->isImporting());
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return onboarding.initialOnboardingStep() == InitialOnboardingStep::space; }, 15));
        ASSERT_EQ(views::announcements().size(), announced + 1);
        EXPECT_EQ(views::announcements().back(), "Imported 1 bookmarks.");
        walkFirstRun(store, onboarding);
        ASSERT_FALSE(onboarding.initialOnboardingStep());
    }
    ContentWindow relaunched;
    ASSERT_TRUE(relaunched.waitUntilShown());
    EXPECT_FALSE(relaunched.content().windowModel().onboarding().initialOnboardingStep());
    EXPECT_EQ(importedTree(relaunched.content().store()), std::vector<std::string>{c.tree});
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ImportFixtureWindowTest,
    ::testing::Values(ImportCase{"chrome", BrowserImportSource::chrome,
                                 "Imported from Chrome/Bookmarks Bar/Chrome Import Fixture"},
                      ImportCase{"zir", BrowserImportSource::zir,
                                 "Imported from Zir/E2E Space/Zir Import Fixture"},
                      ImportCase{"firefox", BrowserImportSource::firefox,
                                 "Imported from Firefox/Favorites/E2E Firefox/Firefox Import Fixture"},
                      ImportCase{"safari", BrowserImportSource::safari,
                                 "Imported from Safari/E2E Favorites/Safari Import Fixture"}),
    [](const auto& info) { return std::string(info.param.fixture); });

TEST_F(ImportStepWindowTest, AFolderWithoutWebBookmarksExplainsItselfAndStays) {
    env.setVariable("ORVANE_UI_TESTING_BROWSER_IMPORT_FIXTURE", "chrome");
    const auto folder = env.root() / "EmptyChromeProfile";
    writeFile(folder / "Default" / "Bookmarks",
              R"({"roots":{"bookmark_bar":{"type":"folder","name":"Bookmarks Bar","children":[)"
              R"({"type":"url","name":"Local file","url":"file:///etc/hosts"}]}}})");
    ContentWindow window;
    auto* step = importStep(window);
    ASSERT_TRUE(step);
    step->selectSource(BrowserImportSource::chrome);
    step->handleProfileFolderSelection({folder});
    ASSERT_TRUE(runMainLoopUntil([&] { return step->errorAlert() != nullptr; }, 10));
    Gtk::MessageDialog* alert = step->errorAlert();
    EXPECT_EQ(alert->property_text().get_value(), "Couldn’t Import Bookmarks");
    EXPECT_EQ(alert->property_secondary_text().get_value(), "No web bookmarks were found there.");
    EXPECT_FALSE(step->isImporting());
    EXPECT_EQ(window.content().windowModel().onboarding().initialOnboardingStep(),
              InitialOnboardingStep::importData);
    EXPECT_TRUE(window.content().store().folders().empty());

    // "OK" closes it and clears the message; the screen stays as it was.
    alert->response(Gtk::ResponseType::CANCEL);
    EXPECT_FALSE(step->errorMessage());
    EXPECT_FALSE(step->errorAlert());
    EXPECT_EQ(step->selectedSource(), BrowserImportSource::chrome);
    EXPECT_FALSE(step->isProfileFolderImporterPresented());
}

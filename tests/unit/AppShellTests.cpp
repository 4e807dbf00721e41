/*
 * Checks shortcut parsing, the readability overlay for Space themes, the quit and default browser
 * decisions at launch and exit, the separate folders of test mode, and saved windows. Most cases
 * are tables whose rows go through one loop. The AppDelegate tests take their inputs from
 * Preferences::standard() and ORVANE_UI_TESTING, which outlive a row, so each row sets or clears
 * what it depends on before asking. Delays run on a VirtualScheduler that the test moves forward
 * by hand. The window tests build a second registry on the same file to see what really reached
 * the disk.
 */
#include "models/KeyEquivalent.h"
#include "models/SpaceThemeReadability.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/TestModeIsolation.h"
#include "services/desktop/AppDelegate.h"
#include "services/window/WindowFrameAutosave.h"
#include "services/window/WindowSceneRegistry.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

using namespace orvane;
using orvane::testing::EnvironmentTest;

TEST(KeyEquivalent, ParsesShortcutText) {
    struct Case {
        // The last hyphen can be the key itself: "Command--" and "Command-" both mean the hyphen
        // with Command, while "Command--T" is refused because an empty part stands between the
        // two.
        const char* text;
        // No value means the text must be refused, and the two fields after it are then not
        // checked. A letter is stored in lower case, also beyond ASCII, while named keys such as
        // PageDown keep their spelling.
        std::optional<std::string> key;
        unsigned modifiers;
        // Command becomes <Control>, Control becomes <Super> and Option becomes <Alt>. The order
        // is fixed whatever the text says: "Shift-Command-t" and "Command-Shift-T" both give
        // "<Control><Shift>t". The parsed keys beyond ASCII expect empty text here.
        const char* accelerator;
    } cases[] = {
        {"Command-T", "t", KeyEquivalent::command, "<Control>t"},
        {"Option-Shift-Command-C", "c", KeyEquivalent::option | KeyEquivalent::shift | KeyEquivalent::command,
         "<Control><Alt><Shift>c"},
        {"Control-Shift--", "-", KeyEquivalent::control | KeyEquivalent::shift, "<Super><Shift>minus"},
        {"Command--", "-", KeyEquivalent::command, "<Control>minus"},
        {"Command-", "-", KeyEquivalent::command, "<Control>minus"},
        {"Command-=", "=", KeyEquivalent::command, "<Control>equal"},
        {"Option-Command-Down", "Down", KeyEquivalent::option | KeyEquivalent::command, "<Control><Alt>Down"},
        {"Shift-Command-PageDown", "PageDown", KeyEquivalent::shift | KeyEquivalent::command,
         "<Control><Shift>Page_Down"},
        // A key beyond ASCII is one character; GDK names its keysym for the menus.
        {"Command-\u00D6", "\u00F6", KeyEquivalent::command, ""},
        {"Option-\u00C9", "\u00E9", KeyEquivalent::option, ""},
        {"Command-\u0416", "\u0436", KeyEquivalent::command, ""},
        {"Command-\u00D6\u00D6", std::nullopt, 0, ""},
        {"Command-[", "[", KeyEquivalent::command, "<Control>bracketleft"},
        {"Command-.", ".", KeyEquivalent::command, "<Control>period"},
        {"Shift-Command-t", "t", KeyEquivalent::shift | KeyEquivalent::command, "<Control><Shift>t"},
        {"Command-Shift-T", "t", KeyEquivalent::shift | KeyEquivalent::command, "<Control><Shift>t"},
        {"T", "t", 0, "t"},
        // Function keys by their GDK names; F is the letter key alone.
        {"F11", "F11", 0, "F11"},
        {"Shift-F1", "F1", KeyEquivalent::shift, "<Shift>F1"},
        {"F", "f", 0, "f"},
        {"F13", std::nullopt, 0, ""},
        {"F0", std::nullopt, 0, ""},
        {"F01", std::nullopt, 0, ""},
        {"", std::nullopt, 0, ""},
        {"None", std::nullopt, 0, ""},
        {"Hyper-T", std::nullopt, 0, ""},
        {"Command--T", std::nullopt, 0, ""},
        {"Command-Space", std::nullopt, 0, ""},
    };
    for (const auto& c : cases) {
        auto parsed = KeyEquivalent::fromShortcutText(c.text);
        // Has to stop the test on a mismatch, since *c.key below may be read only when the row has
        // a key.
        ASSERT_EQ(parsed.has_value(), c.key.has_value()) << c.text;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->key, *c.key) << c.text;
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(parsed->gtkAccelerator(), c.accelerator) << c.text;
    }
}

TEST(SpaceThemeReadability, ChoosesForegroundAndOverlay) {
    struct Case {
        // An empty palette and one with only unreadable entries give the same result: light text
        // and no overlay.
        std::vector<std::string> palette;
        bool dark;
        double strength;
    } cases[] = {
        {{}, false, 0},
        {{"zzz", "#12345"}, false, 0},
        {{"#FFFFFF"}, true, 0},  // lighten 0, darken 0.8166…: dark text needs nothing
        {{"#000000"}, false, 0}, // lighten 0.175, darken 0
        {{"##FFFFFF##", "+FFFFF"}, true, 0},
    };
    for (const auto& c : cases) {
        auto result = SpaceThemeReadability::resolvedForPalette(c.palette);
        EXPECT_EQ(result.prefersDarkForeground, c.dark) << ::testing::PrintToString(c.palette);
        EXPECT_NEAR(result.overlayStrength, c.strength, 1e-12) << ::testing::PrintToString(c.palette);
    }
    // Short and overlong forms have no luminance at all; "#FFF" is not expanded to white.
    EXPECT_FALSE(SpaceThemeReadability::relativeLuminance("#FFF"));
    EXPECT_FALSE(SpaceThemeReadability::relativeLuminance("#FFFFFFF"));
    EXPECT_NEAR(*SpaceThemeReadability::relativeLuminance("#FFFFFF"), 1.0, 1e-12);
}

TEST(SpaceThemeReadability, OverlayLiftsTheDarkestColourForDarkText) {
    // Grey levels whose luminance is 0.1 and 0.5.
    auto grey = [](double luminance) {
        // The sRGB encoding step, from linear luminance to a channel value. With three equal
        // channels the luminance is that of a single one, so 0.1 gives about 0.349, which times
        // 255 rounds to 89.
        double c = luminance <= 0.0031308 ? luminance * 12.92 : 1.055 * std::pow(luminance, 1 / 2.4) - 0.055;
        // Room for the hash sign, six hex digits and the terminating null.
        char hex[8];
        int v = static_cast<int>(std::lround(c * 255));
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", v, v, v);
        return std::string(hex);
    };
    std::string dim = grey(0.1), bright = grey(0.5);
    // Rounding to 8 bits moves the grey slightly off 0.1, so the exact check below starts from the
    // luminance really obtained.
    double low = *SpaceThemeReadability::relativeLuminance(dim);
    auto result = SpaceThemeReadability::resolvedForPalette({dim, bright});
    EXPECT_TRUE(result.prefersDarkForeground);
    // A white overlay of strength a lifts luminance L to L + a * (1 - L). Solved for a target of
    // 0.175 with L = 0.1, this is 0.075 / 0.9, about 0.0833. The brighter colour plays no part,
    // because the darkest one is hardest to read under dark text.
    EXPECT_NEAR(result.overlayStrength, (0.175 - low) / (1 - low), 1e-12);
    // The wider tolerance takes in the rounding of the grey to 8 bits.
    EXPECT_NEAR(result.overlayStrength, 0.0833, 0.003);
    EXPECT_DOUBLE_EQ(result.overlayColor().red, 1.0); // white overlay under dark text
    EXPECT_DOUBLE_EQ(result.overlayColor().alpha, result.overlayStrength);
}

class AppDelegateTest : public EnvironmentTest {};

TEST_F(AppDelegateTest, QuitConfirmationFollowsThePreferenceAndTestMode) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    AppDelegate delegate("app.orvane.Orvane", scheduler);
    EXPECT_EQ(AppDelegate::quitAlertMessage(), "Quit Orvane?");
    EXPECT_EQ(AppDelegate::quitAlertInformativeText(),
              "Your Spaces and tabs are saved and will be restored on the next launch.");
    EXPECT_EQ(AppDelegate::quitAlertQuitButton(), "Quit");
    EXPECT_EQ(AppDelegate::quitAlertCancelButton(), "Cancel");

    struct Case {
        // No value removes the key, and the answer must then be the same as for true: ask.
        std::optional<bool> askBeforeQuitting;
        // Null unsets the variable. Only "1" suppresses the question; "true" counts as normal
        // running.
        const char* testing;
        QuitTrigger trigger;
        bool asks;
    } cases[] = {
        {std::nullopt, nullptr, QuitTrigger::keyboardShortcut, true},
        {true, nullptr, QuitTrigger::keyboardShortcut, true},
        {false, nullptr, QuitTrigger::keyboardShortcut, false},
        {true, nullptr, QuitTrigger::other, false},
        {true, "1", QuitTrigger::keyboardShortcut, false},
        {true, "true", QuitTrigger::keyboardShortcut, true},
    };
    for (const auto& c : cases) {
        // The preference outlives a row, so it is removed when the row has no value; otherwise an
        // earlier row's setting would decide.
        if (c.askBeforeQuitting)
            Preferences::standard().setBool(AppDelegate::askBeforeQuittingKey, *c.askBeforeQuitting);
        else
            Preferences::standard().remove(AppDelegate::askBeforeQuittingKey);
        env.setVariable("ORVANE_UI_TESTING",
                        c.testing ? std::optional<std::string>(c.testing) : std::nullopt);
        // One delegate serves all rows, so it must look up the preference and the variable at each
        // call and not keep them from its construction.
        EXPECT_EQ(delegate.shouldConfirmTermination(c.trigger), c.asks)
            << (c.testing ? c.testing : "-") << " " << static_cast<int>(c.trigger);
    }
}

TEST_F(AppDelegateTest, LaunchRequestsTheDefaultBrowserRoleOnlyWhenWanted) {
    // A hand-edited 1 or 0 reads as the General pane's switch shows it.
    struct Case {
        // Held as JSON, not bool, so that rows can store the 1, 0 or "yes" of a hand-edited file.
        std::optional<nlohmann::json> check;
        const char* testing;
        bool schedules;
    } cases[] = {
        {std::nullopt, nullptr, false},
        {false, nullptr, false},
        {true, nullptr, true},
        {true, "1", false},
        {1, nullptr, true},
        {0, nullptr, false},
        {"yes", nullptr, false},
    };
    for (const auto& c : cases) {
        if (c.check)
            Preferences::standard().setObject(AppDelegate::checkDefaultBrowserKey, *c.check);
        else
            Preferences::standard().remove(AppDelegate::checkDefaultBrowserKey);
        env.setVariable("ORVANE_UI_TESTING",
                        c.testing ? std::optional<std::string>(c.testing) : std::nullopt);
        // A new scheduler for each row keeps the pending count free of work left by the row
        // before.
        auto scheduler = std::make_shared<VirtualScheduler>();
        AppDelegate delegate("app.orvane.Orvane", scheduler);
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(scheduler->pendingCount(), c.schedules ? 1u : 0u);
        // At 0.7 s the request must still be waiting. The further 0.2 s makes 0.9 s, past the 0.8
        // s delay, and the queue must then be empty.
        scheduler->advance(Seconds(0.7));
        EXPECT_EQ(scheduler->pendingCount(), c.schedules ? 1u : 0u) << "asks only after 0.8 s";
        scheduler->advance(Seconds(0.2));
        EXPECT_EQ(scheduler->pendingCount(), 0u);
        // No desktop file is installed here, so the request is refused quietly.
        EXPECT_FALSE(delegate.defaultBrowserService().isDefaultBrowser());
    }
}

TEST_F(AppDelegateTest, TestModeLaunchForgetsSitePermissionsOnlyInTestMode) {
    for (const char* testing : {"true", "1"}) {
        env.setVariable("ORVANE_UI_TESTING", testing);
        // Stored again on each pass and before the launch, because the launch is what removes it.
        Preferences::standard().setString(AppDelegate::sitePermissionOverridesKey, "{}");
        AppDelegate delegate("app.orvane.Orvane", std::make_shared<VirtualScheduler>());
        delegate.applicationDidFinishLaunching();
        // With "true" the entry must survive the launch; with "1" it must be gone.
        EXPECT_EQ(Preferences::standard().contains(AppDelegate::sitePermissionOverridesKey),
                  std::string(testing) != "1");
    }
}

class TestModeIsolationTest : public EnvironmentTest {};

TEST_F(TestModeIsolationTest, PointsEveryUserFolderAwayFromTheUsersData) {
    // A marker in the ordinary preferences. Its absence after apply() shows that they are no
    // longer the ones in use.
    Preferences::standard().setBool("Orvane.Real", true);
    // Both paths are copied before apply() redirects them, so that there is something to compare
    // with later.
    const auto realConfig = Paths::configDirectory();
    const auto realData = Paths::applicationSupportDirectory();

    // Any text but "1" must not count: with "yes", apply() returns nothing and the folders stay
    // where they were.
    env.setVariable("ORVANE_UI_TESTING", "yes");
    EXPECT_FALSE(TestModeIsolation::apply());
    EXPECT_EQ(Paths::configDirectory(), realConfig);

    env.setVariable("ORVANE_UI_TESTING", "1");
    auto root = TestModeIsolation::apply();
    ASSERT_TRUE(root);
    for (const auto& folder : {Paths::configDirectory(), Paths::applicationSupportDirectory(),
                               Paths::cacheDirectory(), Paths::downloadsDirectory()}) {
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // folder's path begins with the root.
        EXPECT_EQ(folder.string().rfind(root->string(), 0), 0u) << folder;
    }
    EXPECT_NE(Paths::applicationSupportDirectory(), realData);
    // The preferences were reloaded from the new folder: nothing of the user's.
    EXPECT_FALSE(Preferences::standard().contains("Orvane.Real"));
    Preferences::standard().setBool("Orvane.Test", true);
    // Holds when the real file is missing or lacks the new key. The file is read only if it
    // exists, as && stops at the first false.
    EXPECT_FALSE(std::filesystem::exists(realConfig / "preferences.json") &&
                 orvane::testing::readFile(realConfig / "preferences.json").find("Orvane.Test") !=
                     std::string::npos);
    TestModeIsolation::remove(*root);
    EXPECT_FALSE(std::filesystem::exists(*root));
}

class WindowSceneTest : public EnvironmentTest {};

TEST_F(WindowSceneTest, ScenesAndFramesSurviveARelaunch) {
    WindowSceneRegistry registry(WindowSceneRegistry::standardFile());
    EXPECT_TRUE(registry.scenes().empty());
    registry.record({{"orvane.windowAutosaveID", "A"}});
    registry.record({{"orvane.windowAutosaveID", "B"}});
    // A known id replaces its record instead of adding a second one, and this version with the
    // width is the one expected back.
    registry.record({{"orvane.windowAutosaveID", "A"}, {"orvane.aiSidebarWidth.vudLayout", 600}});
    registry.record({{"other", 1}}); // no id: not a scene
    registry.remove("B");
    WindowSceneRegistry reopened(WindowSceneRegistry::standardFile());
    // Two entries for A, one for B, one without an id and the removal of B leave a single scene.
    // The index below needs this to hold.
    ASSERT_EQ(reopened.scenes().size(), 1u);
    EXPECT_EQ(reopened.scenes()[0]["orvane.aiSidebarWidth.vudLayout"], 600);

    // This registry object already exists, so scenes() must read the file again, and text that is
    // not JSON counts as an empty list.
    orvane::testing::writeFile(WindowSceneRegistry::standardFile(), "not json");
    EXPECT_TRUE(reopened.scenes().empty());

    EXPECT_FALSE(WindowFrameAutosave::load("Orvane.BrowserWindow.A"));
    WindowFrameAutosave::save("Orvane.BrowserWindow.A", {1200, 700, true});
    // Resetting the shared preferences between save and load plays the part of a relaunch: the
    // frame has to come back from what was stored.
    Preferences::resetStandard();
    EXPECT_EQ(WindowFrameAutosave::load("Orvane.BrowserWindow.A"), (SavedWindowFrame{1200, 700, true}));
    // A width of the wrong type makes the whole frame unusable, so load() returns nothing.
    Preferences::standard().setObject("Orvane.BrowserWindow.B", {{"width", "wide"}});
    EXPECT_FALSE(WindowFrameAutosave::load("Orvane.BrowserWindow.B"));
}

// A full disk refuses the new list only when it is written out: the windows
// kept before stay, rather than an empty file taking their place.
TEST_F(WindowSceneTest, AFullDiskKeepsTheWindowsListedBefore) {
    const auto file = WindowSceneRegistry::standardFile();
    WindowSceneRegistry registry(file);
    registry.record({{"orvane.windowAutosaveID", "A"}});
    ASSERT_EQ(registry.scenes().size(), 1u);
    std::filesystem::path temporary = file;
    // += appends to the file name itself, where /= would add a folder level. The link must sit at
    // exactly the name the registry writes to before it replaces its file.
    temporary += ".tmp";
    std::filesystem::create_symlink("/dev/full", temporary); // every write: no space left
    registry.record({{"orvane.windowAutosaveID", "B"}});
    // symlink_status does not follow links. Had the temporary been renamed over the list in spite
    // of the failed write, the list would now be a link and not a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    // A new registry reads from disk, so B cannot show up from the memory of the first one.
    const auto kept = WindowSceneRegistry(file).scenes();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["orvane.windowAutosaveID"], "A");
    // The failed write must also clear its temporary away, or the link would still be found here.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
}

/*
 * Checks fixed browser texts and URLs, which hosts count as local development, and how the
 * developer mode and Web Inspector settings are read from preferences. The first tests run tables
 * or literals straight through the functions. The DeveloperMode tests write through
 * DeveloperModeConfiguration, ask it for its answer, and also read the raw stored text, so both
 * the decision and the stored form are held fixed. Those tests work on Preferences::standard(), so
 * within a test each step builds on the entries written before it.
 */
#include "models/BrowserCommandTitles.h"
#include "models/BrowserDefaults.h"
#include "models/DeveloperModeConfiguration.h"
#include "models/LocalDevelopment.h"
#include "models/WebInspectorConfiguration.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include "support/TestUrl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orvane;
using orvane::testing::EnvironmentTest;
using orvane::testing::url;

namespace {
// Reads the stored text without going through DeveloperModeConfiguration, so a test sees what was
// really written. Callers use value(), which throws, and so fails the test, when nothing is
// stored.
std::optional<std::string> storedDeveloperOverrides() {
    return Preferences::standard().string(DeveloperModeConfiguration::preferenceKey);
}
} // namespace

TEST(AppConfiguration, CommandTitlesAndDefaults) {
    EXPECT_EQ(BrowserCommandTitles::newTab(), "New Tab");
    // Compares addresses, not text: both accessors must return a reference to one string object,
    // so an equal copy would fail.
    EXPECT_EQ(&BrowserDefaults::newTabTitle(), &BrowserCommandTitles::newTab());
    EXPECT_EQ(BrowserCommandTitles::toggleAISidebar(), "Toggle Kivo Sidebar");
    EXPECT_EQ(BrowserCommandTitles::reloadTab(), "Reload Page");
    // Titles that open a dialog end in one ellipsis character, not three dots.
    EXPECT_EQ(BrowserCommandTitles::clearHistory(), "Clear History\xE2\x80\xA6");
    EXPECT_EQ(BrowserCommandTitles::exportAsPDF(), "Export as PDF\xE2\x80\xA6");
    EXPECT_EQ(BrowserCommandTitles::disableHistoryICloudSync(), "Disable Sync for History");
    EXPECT_EQ(BrowserDefaults::addressPlaceholder(), "Search or enter URL");
    EXPECT_EQ(BrowserDefaults::googleHomeURL().scheme(), "https");
    EXPECT_EQ(BrowserDefaults::googleHomeURL().path(), "/");
    EXPECT_EQ(BrowserDefaults::googleSearchURL().host(), BrowserDefaults::googleHomeURL().host());
    EXPECT_EQ(BrowserDefaults::googleSearchURL().path(), "/search");
}

TEST(AppConfiguration, LocalDevelopmentHosts) {
    struct Case {
        const char* url;
        bool local;
    };
    const Case cases[] = {
        {"http://LOCALHOST:3000/", true},
        {"http://app.localhost/", true},
        {"http://[::1]:8080/", true},
        {"http://0.0.0.0:5173/", true},
        {"http://127.0.0.1/", true},
        {"http://127.10.0.3:4000/x", true},
        {"http://127.255.255.255/", true},
        {"http://localhost.test/", false},
        {"http://10.0.0.1/", false},
        {"http://192.168.1.10/", false},
        {"http://[::2]/", false},
        // Names that only look like loopback addresses.
        {"http://127.attacker.example/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://127.0.0/", false},
        {"http://128.0.0.1/", false},
        {"http://notlocalhost/", false},
        {"file:///tmp/index.html", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLocalDevelopment(url(c.url)), c.local) << c.url;
}

TEST(AppConfiguration, LocalDevelopmentDisplayText) {
    struct Case {
        const char* url;
        const char* shown;
    };
    // Only the slash of a bare root is dropped. "/app/" keeps its slash, and so does a root
    // followed by a query or fragment: "/?q=/" ends in a slash too, but cutting that one would
    // change the query.
    const Case cases[] = {
        {"http://localhost:3000/", "http://localhost:3000"},
        {"http://localhost:3000", "http://localhost:3000"},
        {"http://localhost:3000/app/", "http://localhost:3000/app/"},
        {"http://localhost:3000/?q=/", "http://localhost:3000/?q=/"},
        {"http://localhost:3000/#top", "http://localhost:3000/#top"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localDevelopmentDisplayText(url(c.url)), c.shown) << c.url;
}

class DeveloperMode : public EnvironmentTest {};

TEST_F(DeveloperMode, LocalSitesDefaultOnAndEntriesWin) {
    Url local = url("http://localhost:3000/");
    Url remote = url("https://Example.com/page");
    // Nothing is stored yet, so the default decides: on for a local site, off for a remote one.
    EXPECT_TRUE(DeveloperModeConfiguration::isEnabled(Preferences::standard(), local));
    EXPECT_FALSE(DeveloperModeConfiguration::isEnabled(Preferences::standard(), remote));

    // Each entry is the opposite of its site's default, so the checks that follow cannot pass by
    // falling back to it.
    DeveloperModeConfiguration::setEnabled(Preferences::standard(), false, local);
    DeveloperModeConfiguration::setEnabled(Preferences::standard(), true, remote);
    EXPECT_FALSE(DeveloperModeConfiguration::isEnabled(Preferences::standard(), local));
    EXPECT_TRUE(DeveloperModeConfiguration::isEnabled(Preferences::standard(), remote));
    // The key is the host alone, in lower case: port 3000, the path and the capital in Example.com
    // are gone. Comparing parsed JSON leaves key order and spacing out of it.
    auto stored = nlohmann::json::parse(storedDeveloperOverrides().value());
    EXPECT_EQ(stored, (nlohmann::json{{"localhost", false}, {"example.com", true}}));

    // A caller's text wins over the preference.
    EXPECT_TRUE(DeveloperModeConfiguration::isEnabled(local, std::string("{}")));
    // The preference still holds true for example.com, so false can come only from the text passed
    // in.
    EXPECT_FALSE(DeveloperModeConfiguration::isEnabled(remote, std::string(R"({"example.com":false})")));
}

TEST_F(DeveloperMode, HostsAreNormalised) {
    // Saved with capitals and a trailing dot, the entry must be found again through the plain
    // host, and through one with a leading dot, another scheme and a port.
    DeveloperModeConfiguration::setEnabled(Preferences::standard(), true, url("https://Docs.Example.org./"));
    EXPECT_TRUE(
        DeveloperModeConfiguration::isEnabled(Preferences::standard(), url("https://docs.example.org/")));
    EXPECT_TRUE(DeveloperModeConfiguration::isEnabled(Preferences::standard(),
                                                      url("http://.docs.example.org:8080/x")));
    EXPECT_EQ(DeveloperModeConfiguration::displayHost(url("https://.WWW.Example.COM./")), "www.example.com");

    // Setting a value for a URL without a host must leave the stored text exactly as it is here.
    std::string before = storedDeveloperOverrides().value();
    // The first URL has a host made of dots only, so nothing remains once outer dots are trimmed.
    for (const char* hostless : {"http://.../", "file:///tmp/a.html", "about:blank"}) {
        DeveloperModeConfiguration::setEnabled(Preferences::standard(), true, url(hostless));
        EXPECT_FALSE(DeveloperModeConfiguration::isEnabled(Preferences::standard(), url(hostless)))
            << hostless;
        EXPECT_FALSE(DeveloperModeConfiguration::displayHost(url(hostless))) << hostless;
    }
    EXPECT_EQ(storedDeveloperOverrides(), before);
}

TEST_F(DeveloperMode, DamagedPreferenceReadsAsNoOverrides) {
    Url local = url("http://127.0.0.1:8000/");
    Url remote = url("https://example.com/");
    for (const char* damaged :
         {"", "not json", "[true]", R"({"127.0.0.1":"no"})", R"({"127.0.0.1":false,"x":1})"}) {
        Preferences::standard().setString(DeveloperModeConfiguration::preferenceKey, damaged);
        EXPECT_TRUE(DeveloperModeConfiguration::isEnabled(Preferences::standard(), local)) << damaged;
        EXPECT_FALSE(DeveloperModeConfiguration::isEnabled(Preferences::standard(), remote)) << damaged;
    }
    DeveloperModeConfiguration::setEnabled(Preferences::standard(), true, remote);
    EXPECT_EQ(nlohmann::json::parse(storedDeveloperOverrides().value()),
              (nlohmann::json{{"example.com", true}}));
}

class WebInspector : public EnvironmentTest {};

TEST_F(WebInspector, FollowsThePreferenceItIsGiven) {
    // A separate preferences object with its own file: the answer must follow the object passed
    // in, not the shared one.
    Preferences preferences(env.root() / "inspector.json");
    // An absent key reads as off, which is also the default that the string value at the end falls
    // back to.
    EXPECT_FALSE(WebInspectorConfiguration::isEnabled(preferences));
    preferences.setBool(WebInspectorConfiguration::preferenceKey, true);
    EXPECT_TRUE(WebInspectorConfiguration::isEnabled(preferences));
    // As the Advanced pane's switch reads a hand-edited file: 1 and 0 are on
    // and off, any other value the default.
    preferences.setInteger(WebInspectorConfiguration::preferenceKey, 1);
    EXPECT_TRUE(WebInspectorConfiguration::isEnabled(preferences));
    preferences.setInteger(WebInspectorConfiguration::preferenceKey, 0);
    EXPECT_FALSE(WebInspectorConfiguration::isEnabled(preferences));
    preferences.setString(WebInspectorConfiguration::preferenceKey, "true");
    EXPECT_FALSE(WebInspectorConfiguration::isEnabled(preferences));
}

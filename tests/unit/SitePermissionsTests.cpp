/*
 * Checks how per-site permission decisions are keyed by origin and kept as one JSON text in the
 * preferences. A URL is first turned into a scheme, host and port key; under it lies an object
 * from permission name to decision name. The tests write through setDecision or plant raw text
 * with store, then compare both the decision read back and the JSON left behind. The fixture tests
 * share the standard preferences, so each one counts on starting with nothing stored. Defaults are
 * expressed by absence, which is why many checks look at the stored text and not only at the
 * decision.
 */
#include "models/SitePermissionConfiguration.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include "support/TestUrl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orvane;
using nlohmann::json;
using orvane::testing::EnvironmentTest;
using orvane::testing::url;

namespace {
// Empty when the preference was not written at all, which differs from a written "{}".
// OriginlessURLsWriteNothing depends on that difference.
std::optional<std::string> storedText() {
    return Preferences::standard().string(SitePermissionConfiguration::preferenceKey);
}

// An unset preference becomes JSON null, which is unequal to an empty object. Text that is not
// JSON makes the parse throw, so call this only after a write that should have produced valid
// JSON.
json stored() {
    return json::parse(storedText().value_or("null"));
}

// Goes around setDecision, so a test can plant entries that the setter would not produce.
void store(const json& value) {
    Preferences::standard().setString(SitePermissionConfiguration::preferenceKey, value.dump());
}
} // namespace

class SitePermissions : public EnvironmentTest {};

TEST(SitePermissionKeys, OriginKeys) {
    struct Case {
        const char* url;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"HTTPS://Example.COM/path?q", "https://example.com:443"},
        {"https://example.com:443/", "https://example.com:443"},
        {"http://example.com/", "http://example.com:80"},
        {"http://example.com:8080/", "http://example.com:8080"},
        {"https://example.com:0/", "https://example.com:443"},
        {"https://user@example.com:8443/", "https://example.com:8443"},
        {"file:///tmp/a.html", std::nullopt},
        {"data:text/html,hi", std::nullopt},
        {"about:blank", std::nullopt},
        {"orvane://welcome", std::nullopt},
        {"ftp://example.com/", std::nullopt},
        {"http:///nohost", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SitePermissionConfiguration::originKey(url(c.url)), c.key) << c.url;

    // The overload taking parts accepts other schemes. Port 0 is replaced only where a default is
    // known: https gives 443, while wss keeps 0. An empty scheme or host gives no key.
    EXPECT_EQ(SitePermissionConfiguration::originKey("WSS", "Host", 0), "wss://host:0");
    EXPECT_EQ(SitePermissionConfiguration::originKey("https", "a.example", 0), "https://a.example:443");
    EXPECT_EQ(SitePermissionConfiguration::originKey("", "a.example", 80), std::nullopt);
    EXPECT_EQ(SitePermissionConfiguration::originKey("http", "", 80), std::nullopt);
}

// The raw values are what is written to the preferences, so changing one would orphan decisions
// already stored.
TEST(SitePermissionKeys, PermissionsAndDecisions) {
    EXPECT_EQ(rawValue(SitePermission::popupWindows), "popup-windows");
    EXPECT_EQ(sitePermissionFromRawValue("camera"), SitePermission::camera);
    EXPECT_EQ(defaultDecision(SitePermission::camera), SitePermissionDecision::ask);
    EXPECT_EQ(defaultDecision(SitePermission::microphone), SitePermissionDecision::ask);
    EXPECT_EQ(defaultDecision(SitePermission::popupWindows), SitePermissionDecision::allow);
    EXPECT_TRUE(supportsAsking(SitePermission::microphone));
    EXPECT_FALSE(supportsAsking(SitePermission::popupWindows));
    // Each decision has to survive the trip to text and back, or a stored choice would read as the
    // default.
    for (auto decision : allSitePermissionDecisions)
        EXPECT_EQ(sitePermissionDecisionFromRawValue(rawValue(decision)), decision);
    // Matching is case-sensitive: "Allow" is a label, "allow" the stored value.
    EXPECT_FALSE(sitePermissionDecisionFromRawValue("Allow"));
}

// Setting a permission to its default deletes its entry, and an origin whose last entry goes is
// deleted with it. The default depends on the permission: "ask" for the camera, "allow" for pop-up
// windows, so the same decision may be stored for one and erased for the other.
TEST_F(SitePermissions, DefaultsAreNeverStored) {
    Url site = url("https://meet.example/");
    EXPECT_EQ(SitePermissionConfiguration::decision(Preferences::standard(), SitePermission::camera, site),
              SitePermissionDecision::ask);
    EXPECT_EQ(
        SitePermissionConfiguration::decision(Preferences::standard(), SitePermission::popupWindows, site),
        SitePermissionDecision::allow);

    SitePermissionConfiguration::setDecision(Preferences::standard(), SitePermissionDecision::ask,
                                             SitePermission::camera, site);
    EXPECT_EQ(stored(), json::object()); // written, without the origin

    SitePermissionConfiguration::setDecision(Preferences::standard(), SitePermissionDecision::allow,
                                             SitePermission::camera, site);
    SitePermissionConfiguration::setDecision(Preferences::standard(), SitePermissionDecision::deny,
                                             SitePermission::popupWindows, site);
    // Here "allow" is kept for the camera because its default is "ask", and "deny" for pop-ups
    // because theirs is "allow".
    EXPECT_EQ(stored(),
              (json{{"https://meet.example:443", {{"camera", "allow"}, {"popup-windows", "deny"}}}}));
    EXPECT_EQ(SitePermissionConfiguration::decision(Preferences::standard(), SitePermission::camera,
                                                    url("HTTPS://MEET.example:443/x")),
              SitePermissionDecision::allow);
    // This overload takes a finished origin key in place of a URL.
    EXPECT_EQ(SitePermissionConfiguration::decision(Preferences::standard(), SitePermission::popupWindows,
                                                    "https://meet.example:443"),
              SitePermissionDecision::deny);
    EXPECT_TRUE(SitePermissionConfiguration::hasDecisions(Preferences::standard(), site));
    // Another origin of the same host is not affected.
    EXPECT_FALSE(
        SitePermissionConfiguration::hasDecisions(Preferences::standard(), url("http://meet.example/")));

    // Both permissions return to their defaults, one after the other. Only after the second is the
    // origin's object empty, and then the origin disappears as well.
    SitePermissionConfiguration::setDecision(Preferences::standard(), SitePermissionDecision::allow,
                                             SitePermission::popupWindows, site);
    SitePermissionConfiguration::setDecision(Preferences::standard(), SitePermissionDecision::ask,
                                             SitePermission::camera, site);
    EXPECT_EQ(stored(), json::object());
    EXPECT_FALSE(SitePermissionConfiguration::hasDecisions(Preferences::standard(), site));
}

// Two origins are stored, so the comparison shows that a reset keeps the rest of the object. The
// reset origin falls back to its defaults.
TEST_F(SitePermissions, ResetRemovesOnlyThatOrigin) {
    Url a = url("https://a.example/"), b = url("https://b.example/");
    SitePermissionConfiguration::setDecision(Preferences::standard(), SitePermissionDecision::deny,
                                             SitePermission::microphone, a);
    SitePermissionConfiguration::setDecision(Preferences::standard(), SitePermissionDecision::allow,
                                             SitePermission::camera, b);
    SitePermissionConfiguration::resetDecisions(Preferences::standard(), a);
    EXPECT_EQ(stored(), (json{{"https://b.example:443", {{"camera", "allow"}}}}));
    EXPECT_EQ(SitePermissionConfiguration::decision(Preferences::standard(), SitePermission::microphone, a),
              SitePermissionDecision::ask);
}

// Without an origin key there is nowhere to store a decision. Setting and resetting must then
// leave the preference unset, not even written as "{}", and reading gives the permission's
// default.
TEST_F(SitePermissions, OriginlessURLsWriteNothing) {
    for (const char* text : {"file:///tmp/a.html", "data:text/plain,x", "about:blank", "orvane://welcome"}) {
        Url u = url(text);
        SitePermissionConfiguration::setDecision(Preferences::standard(), SitePermissionDecision::deny,
                                                 SitePermission::camera, u);
        SitePermissionConfiguration::resetDecisions(Preferences::standard(), u);
        EXPECT_FALSE(storedText()) << text;
        EXPECT_FALSE(SitePermissionConfiguration::hasDecisions(Preferences::standard(), u));
        EXPECT_EQ(
            SitePermissionConfiguration::decision(Preferences::standard(), SitePermission::popupWindows, u),
            SitePermissionDecision::allow);
    }
}

// Covers damage at each level: the whole text, an origin's value and a single decision. Reading
// falls back to defaults, and writing keeps whatever it can still understand as an object.
TEST_F(SitePermissions, UnreadableTextsAndEntries) {
    Url site = url("https://cam.example/");
    const char* origin = "https://cam.example:443";
    // Anything but an object of objects of texts reads as no decisions.
    for (const json& damaged :
         {json("garbage"), json::array(), json{{origin, "deny"}}, json{{origin, {{"camera", 1}}}}}) {
        store(damaged);
        EXPECT_EQ(
            SitePermissionConfiguration::decision(Preferences::standard(), SitePermission::camera, site),
            SitePermissionDecision::ask);
        EXPECT_FALSE(SitePermissionConfiguration::hasDecisions(Preferences::standard(), site)) << damaged;
    }
    // Text that is no JSON at all has nothing to preserve, so the next write starts from a fresh
    // object.
    Preferences::standard().setString(SitePermissionConfiguration::preferenceKey, "{not json");
    SitePermissionConfiguration::setDecision(Preferences::standard(), SitePermissionDecision::deny,
                                             SitePermission::camera, site);
    EXPECT_EQ(stored(), (json{{origin, {{"camera", "deny"}}}}));

    // Unknown texts read as the default and survive writes of other permissions.
    store({{origin, {{"camera", "sometimes"}, {"geolocation", "allow"}}},
           {"https://empty.example:443", json::object()}});
    // The origin does have an entry for the camera, but "sometimes" names no decision, so the
    // default "ask" is returned.
    EXPECT_EQ(SitePermissionConfiguration::decision(Preferences::standard(), SitePermission::camera, site),
              SitePermissionDecision::ask);
    // An origin with an empty object counts as having no decisions, the same as an absent one.
    EXPECT_FALSE(
        SitePermissionConfiguration::hasDecisions(Preferences::standard(), url("https://empty.example/")));
    SitePermissionConfiguration::setDecision(Preferences::standard(), SitePermissionDecision::deny,
                                             SitePermission::microphone, site);
    // The write adds one member and leaves its neighbours alone, so values and permissions this
    // program does not know are not lost.
    EXPECT_EQ(stored()[origin],
              (json{{"camera", "sometimes"}, {"geolocation", "allow"}, {"microphone", "deny"}}));

    // A caller's text wins over the preference; escaped solidus characters are read.
    std::string text = R"({"https:\/\/cam.example:443":{"popup-windows":"deny"}})";
    // The preference holds nothing about pop-ups for this origin and would give "allow", so "deny"
    // can only come from the passed text.
    EXPECT_EQ(SitePermissionConfiguration::decision(SitePermission::popupWindows, site, text),
              SitePermissionDecision::deny);
    EXPECT_TRUE(SitePermissionConfiguration::hasDecisions(site, text));
}

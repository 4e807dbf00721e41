// The lines of the site information popover and the privacy report.

#include "models/SiteInfoText.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The name keeps the host as typed, while the origin is lowercased and loses a port that its
// scheme implies: 443 with https and 80 with http vanish, 8443 and 8080 stay. IPv6 brackets are
// dropped from the name but kept in the origin, where they separate address and port. File
// addresses show their last path component with percent escapes decoded, and have no origin.
TEST(SiteInfoTextTest, HostAndOriginLines) {
    struct Case {
        const char* url;
        const char* name;
        std::optional<std::string> origin;
    } cases[] = {
        {"https://WWW.Example.COM:443/path", "WWW.Example.COM", "https://www.example.com"},
        {"http://example.com:8080/", "example.com", "http://example.com:8080"},
        {"http://example.com:80/", "example.com", "http://example.com"},
        {"https://example.com:8443/", "example.com", "https://example.com:8443"},
        {"http://127.0.0.1:5000/app", "127.0.0.1", "http://127.0.0.1:5000"},
        {"http://[::1]:8000/", "::1", "http://[::1]:8000"},
        {"https://[2001:db8::1]/", "2001:db8::1", "https://[2001:db8::1]"},
        {"file:///home/me/Notes%20Today.html", "Notes Today.html", std::nullopt},
        {"file:///home/me/", "me", std::nullopt},
        {"file:///", "/", std::nullopt},
        {"about:blank", "about:blank", std::nullopt},
        {"mailto:me@example.com", "mailto:me@example.com", std::nullopt},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.url);
        // Stops the test on a failed parse, since the lines below dereference the result.
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(SiteInfoText::displayName(*url), c.name) << c.url;
        EXPECT_EQ(SiteInfoText::displayOrigin(*url), c.origin) << c.url;
    }
}

// An absent summary is a state of its own, with its own title and symbol, and must not read as an
// insecure connection.
TEST(SiteInfoTextTest, ConnectionRowsAndCertificateLine) {
    using C = SiteSecuritySummary::Connection;
    struct Case {
        std::optional<SiteSecuritySummary> summary;
        const char* title;
        const char* symbol;
    } cases[] = {
        {std::nullopt, "Connection state unavailable", "questionmark.circle"},
        {SiteSecuritySummary{C::secure}, "Secure Connection", "lock.fill"},
        {SiteSecuritySummary{C::mixedContent}, "Partially Secure", "lock.trianglebadge.exclamationmark"},
        {SiteSecuritySummary{C::insecure}, "Not Secure", "lock.slash"},
        {SiteSecuritySummary{C::localDevelopment}, "Local development server", "hammer"},
        {SiteSecuritySummary{C::localFile}, "Local file", "doc"},
    };
    for (const auto& c : cases) {
        auto row = SiteInfoText::connection(c.summary);
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.symbol, c.symbol);
        // Only presence is checked here, so the detail texts can be reworded without touching the
        // table.
        EXPECT_FALSE(row.detail.empty());
    }
    EXPECT_EQ(SiteInfoText::connection(std::nullopt).detail, "Open the page to check its connection.");

    SiteSecuritySummary summary{C::mixedContent, "example.com", std::nullopt};
    EXPECT_EQ(SiteInfoText::certificateLine(summary), "Certificate: example.com");
    // The expiry is added to the same summary to show that it only extends the line.
    summary.certificateExpiry = Date(std::chrono::seconds(1796083200)); // 2026-12-01 UTC
    auto line = SiteInfoText::certificateLine(summary);
    ASSERT_TRUE(line);
    // The date's format is left open: only the text before it and the year are compared. The
    // moment is midnight UTC, so a zone behind UTC shows 30 November, still in 2026.
    EXPECT_TRUE(line->starts_with("Certificate: example.com, expires ")) << *line;
    EXPECT_NE(line->find("2026"), std::string::npos) << *line;
    // Without a certificate name there is no line at all, even for a secure connection.
    EXPECT_EQ(SiteInfoText::certificateLine(SiteSecuritySummary{C::secure}), std::nullopt);
    EXPECT_EQ(SiteInfoText::certificateLine(std::nullopt), std::nullopt);
}

// Options are compared as ordered "raw value:label" texts, so a change of order fails too. Pop-up
// windows offer no "ask", and their "deny" is labelled "Block".
TEST(SiteInfoTextTest, PermissionChoices) {
    auto names = [](SitePermission permission) {
        std::vector<std::string> out;
        for (const auto& [decision, name] : SiteInfoText::permissionOptions(permission))
            out.push_back(rawValue(decision) + ":" + name);
        return out;
    };
    EXPECT_EQ(names(SitePermission::camera),
              (std::vector<std::string>{"ask:Ask", "allow:Allow", "deny:Deny"}));
    EXPECT_EQ(names(SitePermission::popupWindows), (std::vector<std::string>{"allow:Allow", "deny:Block"}));
}

class TrackingProtectionTextTest : public EnvironmentTest {};

// With nothing stored the setting reads as on, so only an explicit false turns it off. The texts
// take the state as an argument and do not read the preference themselves.
TEST_F(TrackingProtectionTextTest, FollowsThePreferenceOnWhenUnset) {
    EXPECT_TRUE(SiteInfoText::strictTrackingProtection(Preferences::standard()));
    EXPECT_EQ(SiteInfoText::trackingProtection(true).title, "Tracking protection is on");
    EXPECT_EQ(SiteInfoText::trackingProtection(true).symbol, "shield.fill");
    Preferences::standard().setBool(SiteInfoText::trackingProtectionKey, false);
    EXPECT_FALSE(SiteInfoText::strictTrackingProtection(Preferences::standard()));
    EXPECT_EQ(SiteInfoText::trackingProtection(false).symbol, "shield.slash");
    EXPECT_EQ(SiteInfoText::privacyReportStatus(false).detail,
              "Pages load without tracker blocking. You can turn it back on in Orvane's Privacy settings.");
}

} // namespace

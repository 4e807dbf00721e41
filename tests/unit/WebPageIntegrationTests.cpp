/*
 * Checks the helpers behind web pages by calling them directly, with no page loaded. The download
 * tests work on real files: they fill a folder with taken names, ask for a destination, and look
 * at both the returned path and the file left on disk. The others feed small inputs to the tracker
 * rules, the connection summary, the appearance cookie and the page messages, and compare the
 * values that come back. Expected failures come back as an error or an empty optional, so the
 * tests assert that a result is there before they read it.
 */
#include "services/pages/DownloadFileNaming.h"
#include "services/pages/PageScriptMessages.h"
#include "services/pages/SiteSecurityRules.h"
#include "services/pages/TrackerBlockingRules.h"
#include "services/pages/WebsiteAppearanceService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::EnvironmentTest;

// HOME has to be set before a test runs, because a path cannot be built from the null that getenv
// gives for a missing variable.
class DownloadNamingTest : public EnvironmentTest {
protected:
    // Can be called again within a test: create_directories accepts a folder that is already
    // there.
    fs::path folder() {
        auto path = fs::path(std::getenv("HOME")) / "Downloads";
        fs::create_directories(path);
        return path;
    }
    // The temporary stream closes at the end of the statement, so the file is on disk when this
    // returns. A file of that name would be cut down to the one byte.
    void touch(const fs::path& path) { std::ofstream(path) << "x"; }
};

TEST_F(DownloadNamingTest, SuggestedNamesBecomePlainFreeNamesInsideTheFolder) {
    auto dir = folder();
    touch(dir / "report.pdf");
    touch(dir / "report 2.pdf");
    fs::create_directory(dir / "notes");
    touch(dir / "archive.tar.gz");

    // "report.pdf" and "report 2.pdf" are both taken, so the first case lands on 3. A folder takes
    // a name just as a file does. The number goes before the last extension only, hence
    // "archive.tar 2.gz". Slashes and backslashes both separate folders, and only the last part is
    // kept; where nothing usable is left, the name becomes "Download".
    struct Case {
        const char* suggested;
        const char* expected;
    } cases[] = {
        {"report.pdf", "report 3.pdf"},
        {"notes", "notes 2"},
        {"archive.tar.gz", "archive.tar 2.gz"},
        {"../x", "x"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\evil.exe", "evil.exe"},
        {"..", "Download"},
        {"", "Download"},
        {".hidden", "hidden"},
        {"a\nb\tc.txt", "abc.txt"},
    };
    for (const auto& c : cases) {
        auto destination = DownloadFileNaming::createDestination(c.suggested, dir);
        ASSERT_TRUE(destination) << c.suggested << ": " << destination.error();
        EXPECT_EQ(destination->parent_path(), dir) << c.suggested;
        EXPECT_EQ(destination->filename().string(), c.expected) << c.suggested;
        EXPECT_TRUE(fs::exists(*destination));
        // The call created the file, so it has to go before the next case: with the "Download"
        // made for ".." still there, the empty name would get "Download 2".
        fs::remove(*destination);
    }
}

TEST_F(DownloadNamingTest, RunningDownloadsAndEarlierCreationsKeepTheirNames) {
    auto dir = folder();
    // Reserved but not on disk: the name must be skipped on the strength of the set alone.
    std::set<fs::path> reserved = {dir / "clip.mp4"};
    auto first = DownloadFileNaming::createDestination("clip.mp4", dir, reserved);
    // The set is unchanged since the first call. Only the file that call created makes "clip
    // 2.mp4" taken and moves this one to 3.
    auto second = DownloadFileNaming::createDestination("clip.mp4", dir, reserved);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "clip 2.mp4");
    EXPECT_EQ(second->filename(), "clip 3.mp4");

    // A missing download folder is made; one that cannot be made is a reason, not a crash.
    EXPECT_TRUE(DownloadFileNaming::createDestination("a.txt", dir / "new" / "deeper"));
    // A regular file where a folder is needed, so no folder can be made below it.
    touch(dir / "blocker");
    auto refused = DownloadFileNaming::createDestination("a.txt", dir / "blocker" / "sub");
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
}

// Names from 244 to 300 bytes, ASCII and with two- and three-byte characters
// where the cut falls, become names the folder takes with room for the
// engine's temporary suffix, then take the usual numbers.
TEST_F(DownloadNamingTest, OverlongNamesAreShortenedToWhatTheFolderTakes) {
    auto dir = folder();
    // The 11 bytes of ".wkdownload" taken from a maximum of 255 leave 244 for the name, which is
    // where the lengths below begin.
    const std::size_t limit =
        DownloadFileNaming::maximumNameLength(dir) - DownloadFileNaming::temporarySuffixLength;
    ASSERT_EQ(DownloadFileNaming::maximumNameLength(dir), 255u);
    // Characters of one to four bytes, so that a cut at a fixed byte count falls at different
    // places inside a character.
    const std::string fillers[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}; // a é € 😀
    for (std::size_t length = 244; length <= 300; ++length) {
        for (const auto& filler : fillers) {
            std::string base;
            // Leaves four bytes for ".txt" and fills what a whole character cannot with 'b'. For
            // 245 bytes of €, 80 characters make 240, one 'b' makes 241, and the extension brings
            // it to 245.
            while (base.size() + filler.size() + 4 <= length)
                base += filler;
            base.append(length - 4 - base.size(), 'b');
            const std::string name = base + ".txt";
            ASSERT_EQ(name.size(), length);
            const std::string label = std::to_string(length) + " bytes of " + filler;

            std::vector<fs::path> made;
            // The copies stay on disk until all three are made, so the second must end in " 2.txt"
            // and the third in " 3.txt".
            for (int copy = 0; copy < 3; ++copy) {
                auto destination = DownloadFileNaming::createDestination(name, dir);
                ASSERT_TRUE(destination) << label << ": " << destination.error();
                made.push_back(*destination);
                const std::string madeName = destination->filename().string();
                EXPECT_LE(madeName.size(), limit) << label;
                EXPECT_TRUE(g_utf8_validate(madeName.c_str(), -1, nullptr)) << label;
                EXPECT_TRUE(madeName.ends_with(copy == 0 ? ".txt" : " " + std::to_string(copy + 1) + ".txt"))
                    << label << ": " << madeName;
                // Only a first copy that already fits keeps its name whole. Otherwise the ending
                // is taken off, 4 bytes for ".txt" or 6 for " 2.txt", and the rest must be a
                // beginning of the base; rfind from position 0 tests just that.
                if (length <= limit && copy == 0)
                    EXPECT_EQ(madeName, name);
                else
                    EXPECT_EQ(base.rfind(madeName.substr(0, madeName.size() - (copy == 0 ? 4 : 6)), 0), 0u)
                        << label << ": " << madeName;
                // The engine's temporary file beside it fits as well.
                int temporary =
                    ::open((destination->string() + ".wkdownload").c_str(), O_WRONLY | O_CREAT, 0644);
                EXPECT_GE(temporary, 0) << label << ": " << std::strerror(errno);
                if (temporary >= 0)
                    ::close(temporary);
            }
            // Neighbouring lengths can shorten to the same name, so leftovers would shift the
            // numbers of the next round.
            for (const auto& path : made) {
                fs::remove(path);
                fs::remove(path.string() + ".wkdownload");
            }
        }
    }
}

TEST_F(DownloadNamingTest, AFailureOtherThanATakenNameEndsTheSearchWithItsReason) {
    auto dir = folder();
    touch(dir / "plain-file");
    // Every candidate below a file fails with "not a directory", never "exists".
    auto refused = DownloadFileNaming::uniqueDestination("a.txt", dir / "plain-file");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(std::strerror(ENOTDIR)), std::string::npos) << refused.error();

    // The whole path too long for the system: a reason, not an endless search.
    fs::path deep = dir;
    // Each part is 200 bytes, within the limit for one name, so it is the length of the whole path
    // that fails.
    while (deep.string().size() < 4200)
        deep /= std::string(200, 'd');
    auto tooLong = DownloadFileNaming::uniqueDestination("a.txt", deep);
    ASSERT_FALSE(tooLong);
    EXPECT_NE(tooLong.error().find(std::strerror(ENAMETOOLONG)), std::string::npos) << tooLong.error();
}

TEST(TrackerBlockingRulesTest, RulesBlockEachDomainAndItsSubdomainsForOtherSitesOnly) {
    const auto& categories = TrackerBlockingRules::protectionCategories();
    ASSERT_EQ(categories.size(), 4u);
    std::vector<std::size_t> sizes;
    for (const auto& category : categories)
        sizes.push_back(category.domains.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{23, 3, 14, 4}));
    const auto& domains = TrackerBlockingRules::blockedTrackerDomains();
    // 23 + 3 + 14 + 4 is 44, and a set of the same size shows that no domain is listed twice, not
    // even across categories.
    EXPECT_EQ(std::set<std::string>(domains.begin(), domains.end()).size(), 44u);

    auto rules = nlohmann::json::parse(TrackerBlockingRules::encodedRules());
    ASSERT_EQ(rules.size(), 44u);
    // The optional group must end in a dot, so "notdoubleclick.net" as a host does not match. The
    // closing class wants a slash or colon right after the domain, which keeps out
    // "doubleclick.net.example". The dots of the domain are escaped to stand for themselves.
    EXPECT_EQ(rules[0]["trigger"]["url-filter"], "^https?://(.*\\.)?doubleclick\\.net[/:]");
    EXPECT_EQ(rules[0]["trigger"]["load-type"], nlohmann::json::array({"third-party"}));
    EXPECT_EQ(rules[0]["action"]["type"], "block");
    // The rules keep the order of the domains, so adding or moving one shifts this index as well
    // as the counts above.
    EXPECT_EQ(rules[43]["trigger"]["url-filter"], "^https?://(.*\\.)?clarity\\.ms[/:]");
    auto twoDots = nlohmann::json::parse(TrackerBlockingRules::encodedRules({"a.b.example"}));
    EXPECT_EQ(twoDots[0]["trigger"]["url-filter"], "^https?://(.*\\.)?a\\.b\\.example[/:]");

    auto digest = TrackerBlockingRules::digest(TrackerBlockingRules::encodedRules());
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_NE(digest, TrackerBlockingRules::digest(TrackerBlockingRules::encodedRules({"a.b.example"})));
}

TEST(SiteSecurityRulesTest, ConnectionClassFollowsAddressAndCertificate) {
    using Connection = SiteSecuritySummary::Connection;
    Date expiry = dateFromReferenceSeconds(900000000);
    SiteSecurityRules::Certificate good{false, "example.com", expiry};
    SiteSecurityRules::Certificate refused{true, "example.com", expiry};
    struct Case {
        const char* url;
        std::optional<SiteSecurityRules::Certificate> certificate;
        Connection expected;
        bool carriesCertificate;
    } cases[] = {
        {"https://example.com/", good, Connection::secure, true},
        {"HTTPS://example.com/", good, Connection::secure, true},
        {"https://example.com/", refused, Connection::insecure, true},
        {"https://example.com/", std::nullopt, Connection::insecure, false},
        {"http://example.com/", good, Connection::insecure, false},
        {"http://localhost:8080/", std::nullopt, Connection::localDevelopment, false},
        {"https://127.0.0.1/", good, Connection::localDevelopment, false},
        {"file:///tmp/a.html", std::nullopt, Connection::localFile, false},
    };
    for (const auto& c : cases) {
        // The parsed address is dereferenced unchecked, so a new case needs a URL that parses.
        auto summary = SiteSecurityRules::summary(*Url::parse(c.url), c.certificate);
        EXPECT_EQ(summary.connection, c.expected) << c.url;
        EXPECT_EQ(summary.certificateSubject.has_value(), c.carriesCertificate) << c.url;
        if (c.carriesCertificate) {
            EXPECT_EQ(summary.certificateExpiry, expiry);
        }
    }
    EXPECT_EQ(SiteSecurityRules::commonName("C=US,O=Orvane,CN=www.example.com"), "www.example.com");
    // The escaped comma belongs to the value and does not end it; the backslash is dropped.
    EXPECT_EQ(SiteSecurityRules::commonName("CN=a\\,b,O=x"), "a,b");
    EXPECT_EQ(SiteSecurityRules::commonName("O=no name"), std::nullopt);
}

TEST(WebsiteAppearanceServiceTest, ThemeFieldIsReplacedAndOtherFieldsKept) {
    // The old field is removed wherever it stands, repeats included, and the new one goes last:
    // "f6=1&a=1&f6=2" leaves "a=1", then gains "&f6=0". Its old value is not merged, empty pieces
    // vanish, and "xf6" stays because the whole field name is compared.
    struct Case {
        std::optional<std::string> existing;
        bool dark;
        const char* expected;
    } cases[] = {
        {std::nullopt, true, "f6=400"},
        {std::nullopt, false, "f6=0"},
        {"a=1&f6=80000&b=2", true, "a=1&b=2&f6=400"},
        {"f6=1&a=1&f6=2", false, "a=1&f6=0"},
        {"a=1&&b=2&", true, "a=1&b=2&f6=400"},
        {"xf6=1", true, "xf6=1&f6=400"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebsiteAppearanceService::youtubePreferenceValue(c.existing, c.dark), c.expected);

    EXPECT_TRUE(WebsiteAppearanceService::isServerThemedSite(*Url::parse("https://WWW.youtube.com/watch")));
    EXPECT_TRUE(WebsiteAppearanceService::isServerThemedSite(*Url::parse("https://youtube.com/")));
    // The match needs a dot or the start of the host before the name; a shared ending is not
    // enough.
    EXPECT_FALSE(WebsiteAppearanceService::isServerThemedSite(*Url::parse("https://notyoutube.com/")));
    EXPECT_TRUE(WebsiteAppearanceService::isServiceCookieDomain(".youtube.com"));
    EXPECT_FALSE(WebsiteAppearanceService::isServiceCookieDomain(".notyoutube.com"));

    SoupCookie* fresh = WebsiteAppearanceService::youtubePreferenceCookie("f6=400", nullptr);
    ASSERT_TRUE(fresh);
    EXPECT_STREQ(soup_cookie_get_domain(fresh), ".youtube.com");
    EXPECT_STREQ(soup_cookie_get_path(fresh), "/");
    EXPECT_TRUE(soup_cookie_get_secure(fresh));
    // Belongs to the cookie, so unlike the current time below it is not released here.
    GDateTime* expires = soup_cookie_get_expires(fresh);
    ASSERT_TRUE(expires);
    GDateTime* now = g_date_time_new_now_utc();
    double days = static_cast<double>(g_date_time_difference(expires, now)) / G_TIME_SPAN_DAY;
    // Two days of tolerance take in a leap day, should the two years be counted by the calendar.
    EXPECT_NEAR(days, 730, 2);
    g_date_time_unref(now);

    // An age of -1 gives a cookie without an expiry; the date set below is what the updated cookie
    // must carry over.
    SoupCookie* existing = soup_cookie_new("PREF", "hl=en", "www.youtube.com", "/feed", -1);
    GDateTime* kept = g_date_time_new_utc(2030, 1, 2, 3, 4, 5);
    soup_cookie_set_expires(existing, kept);
    // Only the value changes. Domain, path and expiry come from the existing cookie, not from the
    // defaults checked above, and the result is a separate cookie to be freed on its own.
    SoupCookie* updated = WebsiteAppearanceService::youtubePreferenceCookie("hl=en&f6=0", existing);
    EXPECT_STREQ(soup_cookie_get_value(updated), "hl=en&f6=0");
    EXPECT_STREQ(soup_cookie_get_domain(updated), "www.youtube.com");
    EXPECT_STREQ(soup_cookie_get_path(updated), "/feed");
    EXPECT_EQ(g_date_time_to_unix(soup_cookie_get_expires(updated)), g_date_time_to_unix(kept));
    g_date_time_unref(kept);
    soup_cookie_free(existing);
    soup_cookie_free(updated);
    soup_cookie_free(fresh);
}

TEST(PageScriptMessagesTest, MalformedFieldsFallBackInsteadOfFailing) {
    using nlohmann::json;
    EXPECT_EQ(PageScriptMessages::hoveredLink(json{{"href", "https://a.example/"}}), "https://a.example/");
    // A null, a missing key, a number, and bodies that are not objects at all: each gives no link
    // and throws nothing.
    for (const auto& body :
         {json{{"href", nullptr}}, json::object(), json{{"href", 4}}, json("text"), json()})
        EXPECT_EQ(PageScriptMessages::hoveredLink(body), std::nullopt) << body.dump();

    // One bad field does not spoil the rest: the text "yes" reads as false, the text "long" as 0,
    // and the missing isMiniPlayerEligible as false, while the good fields come through.
    auto state = PageScriptMessages::mediaState(
        json{{"hasMedia", true},
             {"isPlaying", "yes"},
             {"isMuted", true},
             {"currentTime", 12.5},
             {"duration", "long"},
             {"videoRect", {{"x", 1}, {"y", 2}, {"width", 640}, {"height", 360}}}});
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->hasMedia);
    EXPECT_FALSE(state->isPlaying);
    EXPECT_TRUE(state->isMuted);
    EXPECT_FALSE(state->isMiniPlayerEligible);
    EXPECT_EQ(state->currentTime, 12.5);
    EXPECT_EQ(state->duration, 0);
    EXPECT_EQ(state->pageVideoFrame, (Rect{1, 2, 640, 360}));
    EXPECT_EQ(PageScriptMessages::mediaState(json::array()), std::nullopt);

    // A frame is taken whole or not at all: zero width, a missing height or a number sent as text
    // refuses the rectangle, where a lone media field would fall back to a default.
    for (const auto& rect :
         {json{{"x", 0}, {"y", 0}, {"width", 0}, {"height", 10}}, json{{"x", 0}, {"y", 0}, {"width", 10}},
          json{{"x", "0"}, {"y", 0}, {"width", 1}, {"height", 1}}, json(nullptr)})
        EXPECT_EQ(PageScriptMessages::videoFrame(rect), std::nullopt) << rect.dump();
}

} // namespace
} // namespace orvane

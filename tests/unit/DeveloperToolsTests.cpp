// The developer toolbar's stored controls and the site info popover's texts.

#include "models/DeveloperSiteInfo.h"
#include "models/DeveloperToolbarSelection.h"
#include "models/LocalDevelopment.h"

#include <gtest/gtest.h>

using namespace orvane;
using K = DeveloperToolbarControlKind;
using Kinds = std::vector<K>;
namespace Selection = DeveloperToolbarSelection;

// The cases show that the stored string is read leniently but written back in one clean form.
TEST(DeveloperToolbarControls, StoredSelectionReadsAndToggles) {
    EXPECT_EQ(Selection::defaultControlIDs(), "copyURL,capturePage,siteInfo,splitView");
    struct Case {
        const char* stored;
        Kinds visible;
    };
    // An empty string means the default set, while "none" and a string of bare commas mean no
    // controls at all. Unknown and repeated IDs are dropped, and the result follows a fixed order:
    // splitView is stored ahead of copyURL but comes out after it.
    const Case cases[] = {
        {"", {K::copyURL, K::capturePage, K::siteInfo, K::splitView}},
        {"none", {}},
        {",,,", {}},
        {"splitView,copyURL,splitView,bogus,CopyURL", {K::copyURL, K::splitView}},
        {"daruz,siteInfo", {K::daruz, K::siteInfo}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Selection::visibleControls(c.stored), c.visible) << c.stored;

    EXPECT_EQ(Selection::toggled("none", K::copyURL), "copyURL");
    // The new string is rebuilt from the controls that were understood, so the repeat and the
    // unknown ID vanish from it.
    EXPECT_EQ(Selection::toggled("splitView,copyURL,splitView,bogus", K::capturePage),
              "copyURL,capturePage,splitView");
    // An empty string would read back as the four defaults, so hiding the last control has to
    // store "none".
    EXPECT_EQ(Selection::toggled("siteInfo", K::siteInfo), "none"); // never ""
    EXPECT_EQ(Selection::toggled("daruz,siteInfo", K::copyURL), "copyURL,daruz,siteInfo");
    // The empty string is expanded to the defaults first, so this toggle removes siteInfo instead
    // of adding it.
    EXPECT_EQ(Selection::toggled("", K::siteInfo), "copyURL,capturePage,splitView");
}

TEST(DeveloperSiteInfoTexts, LocalSecureAndUnparsedAddresses) {
    auto local = Url::parse("http://localhost:5173/app");
    ASSERT_TRUE(local);
    EXPECT_TRUE(isLocalDevelopment(*local));
    EXPECT_EQ(DeveloperSiteInfo::hostText(local), "localhost");
    EXPECT_EQ(DeveloperSiteInfo::schemeText(local), "HTTP");
    EXPECT_EQ(DeveloperSiteInfo::portText(local), "5173");
    EXPECT_EQ(DeveloperSiteInfo::noteText(isLocalDevelopment(*local)),
              "Enabled automatically for local development.");

    auto secure = Url::parse("https://example.com/");
    EXPECT_EQ(DeveloperSiteInfo::schemeText(secure), "HTTPS");
    // The address names no port, and the text says so instead of giving the 443 that HTTPS
    // implies.
    EXPECT_EQ(DeveloperSiteInfo::portText(secure), "Default");
    EXPECT_EQ(DeveloperSiteInfo::noteText(isLocalDevelopment(*secure)), "Enabled for this site.");

    EXPECT_EQ(DeveloperSiteInfo::hostText(std::nullopt), "Local page");
    EXPECT_EQ(DeveloperSiteInfo::schemeText(std::nullopt), "Unknown");
    EXPECT_EQ(DeveloperSiteInfo::portText(std::nullopt), "Default");
}

// Spaces with their own website data in the program's window: a Space made
// in the composer with the Work profile, switched to and from on the strip,
// keeps its cookies from the other Space's pages, served on 127.0.0.1.

#include "models/SidebarAccessibilitySlug.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "stores/PageStateModel.h"
#include "stores/SpaceSetupModel.h"
#include "support/LocalHttpServer.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

class SpaceProfileWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        if (!hasXdotool())
            GTEST_SKIP() << "xdotool sends the clicks and keys";
        skipFirstRun(env);
        openWindow(1200, 800);
    }

    // Opens the page in a new tab of the active Space and returns the cookie
    // its document request carried.
    std::string cookieSentTo(const std::string& path) {
        const auto before = documentCookies.size();
        BrowserStore& store = content->store();
        const BrowserTab tab = store.newTab(*Url::parse(server.url(path)));
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                auto active = store.activeTab();
                return active && active->id == tab.id &&
                       !content->windowModel().pageState().isLoading(active->id) &&
                       documentCookies.size() > before;
            },
            15));
        return documentCookies.size() > before ? documentCookies.back() : "(no request)";
    }
    void switchOnTheStripTo(const std::string& name) {
        clickOn("space-button-" + sidebarAccessibilitySlug(name));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return content->store().activeSpace() && content->store().activeSpace()->name == name; },
            5));
    }

    LocalHttpServer server;
    std::vector<std::string> documentCookies;
};

} // namespace

TEST_F(SpaceProfileWindowTest, AWorkSpaceKeepsItsCookiesFromTheOtherSpace) {
    // Both pages note the cookie their document request carries; /set sets one.
    auto page = [this](bool sets) {
        return [this, sets](const LocalHttpServer::Request& request) {
            auto dest = request.headers.find("sec-fetch-dest");
            if (dest != request.headers.end() && dest->second == "document") {
                auto cookie = request.headers.find("cookie");
                documentCookies.push_back(cookie == request.headers.end() ? "" : cookie->second);
            }
            LocalHttpServer::Response response;
            response.body = "<html><head><title>page</title></head><body>page</body></html>";
            if (sets)
                response.headers["Set-Cookie"] = "desk=work; Max-Age=3600; Path=/";
            return response;
        };
    };
    server.route("/set", page(true));
    server.route("/echo", page(false));
    BrowserStore& store = content->store();
    BrowserWindowModel& owners = content->windowModel();
    const std::string firstSpace = store.activeSpace()->name;

    // "+", "Create Space", a name, the Work profile, "Create Space".
    clickOn("space-strip-add");
    clickOn("space-action-create");
    clickOn("space-name-field");
    xdotool("key ctrl+a BackSpace");
    xdotool("type --delay 20 'Desk'");
    clickOn("space-profile-button");
    clickOn("space-profile-work");
    clickOn("space-primary-button");
    ASSERT_TRUE(runMainLoopUntil([&] { return !owners.spaceSetup().isSpaceSetupPresented(); }, 5));
    ASSERT_EQ(store.spaces().back().name, "Desk");
    EXPECT_EQ(store.spaces().back().dataStoreID, *Uuid::parse("3ED24A8B-6573-46BE-9059-8E8E331F0143"));
    EXPECT_EQ(store.activeSpaceID(), store.spaces().back().id);
    owners.palette().dismissCommandPalette();

    ASSERT_EQ(cookieSentTo("/set"), "");
    ASSERT_EQ(cookieSentTo("/echo"), "desk=work");

    // The other Space's pages never see the Work cookie; the Work Space still does.
    switchOnTheStripTo(firstSpace);
    EXPECT_EQ(cookieSentTo("/echo?other"), "");
    switchOnTheStripTo("Desk");
    EXPECT_EQ(cookieSentTo("/echo?again"), "desk=work");
}

// Reader mode in the program's window, with real keys and clicks on the X
// server: what the reader answers itself and what the page below it hears.

#include "stores/BrowserStore.h"
#include "stores/PageStateModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/PageScriptValue.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvane;
using namespace orvane::testing;

namespace {

std::string paragraphs(int count) {
    std::string text;
    for (int index = 0; index < count; ++index)
        text += "<p>" + std::string(400, char('a' + index)) + " end of paragraph.</p>";
    return text;
}

class ReaderWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        if (!hasXdotool())
            GTEST_SKIP() << "xdotool keys and clicks";
        skipFirstRun(env);
        env.setVariable("ORVANE_UI_TESTING_FIXTURE", "split-view");
        openWindow(1000, 700);
    }

    BrowserStore& store() { return content->store(); }
    PageStateModel& pages() { return content->windowModel().pageState(); }

    // The page in a new tab, loaded and offering the reader; null when it never does.
    WebKitWebView* openArticle(const std::string& path) {
        const auto id = store().newTab(*Url::parse(server.url(path))).id;
        if (!runMainLoopUntil(
                [&] { return showsLoadedTab(*content, id) && pages().canToggleReaderForActiveTab(); }, 20))
            return nullptr;
        return content->coordinator().existingWebView(id);
    }

    // A value of the reader, read in the program's script world where its root is kept.
    std::string readerValue(WebKitWebView* view, const std::string& expression) {
        return pageValue(view,
                         "(() => { const root = window.__orvaneReader.root; return String(" + expression +
                             "); })()",
                         15, WebViewCoordinator::pageScriptWorldName())
            .value_or("no answer");
    }

    void pointAtThePage(WebKitWebView* view) {
        auto& page = *Glib::wrap(GTK_WIDGET(view));
        const auto [x, y] = onScreen(page, page.get_width() / 2.0, page.get_height() / 2.0);
        xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " +
                std::to_string(y));
    }

    LocalHttpServer server;
};

TEST_F(ReaderWindowTest, ThePageBelowHearsNoKeyOrClickOfTheReader) {
    // A page that takes the scrolling keys and every click for itself, as
    // slideshows and players do.
    server.serve("/keys", "<title>Keys</title><body><article><h1>Keys</h1>" + paragraphs(12) +
                              "</article><script>window.heard = [];"
                              "for (const type of ['keydown', 'click', 'mousedown'])"
                              "  document.addEventListener(type, (e) => { window.heard.push(type); "
                              "e.preventDefault(); });</script>");
    WebKitWebView* view = openArticle("/keys");
    ASSERT_TRUE(view);
    xdotool("key ctrl+shift+r");
    ASSERT_TRUE(runMainLoopUntil([&] { return pages().isReaderActiveForActiveTab(); }, 10));
    // The keys that showed the reader reached the page before it.
    pageValue(view, "window.heard = []");
    pointAtThePage(view);
    xdotool("click 1");
    xdotool("key Next");
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return readerValue(view, "root.querySelector('.orvane-reader-scroller').scrollTop > 0") == "true";
        },
        5))
        << "Page Down did not scroll the reader";
    EXPECT_EQ(pageValue(view, "window.heard.join()").value_or("no answer"), "");
}

TEST_F(ReaderWindowTest, AnArticleAPageBuildsAfterLoadingIsOfferedInTheReader) {
    // The page loads empty and fetches its story afterwards, as script-built sites do.
    server.serve("/late", "<title>Late</title><body><div id='app'>Loading</div><script>"
                          "setTimeout(() => { document.getElementById('app').innerHTML = "
                          "'<article><h1>Late</h1>" +
                              paragraphs(4) + "</article>'; }, 1500);</script>");
    WebKitWebView* view = openArticle("/late");
    ASSERT_TRUE(view) << "the reader was never offered";
    xdotool("key ctrl+shift+r");
    ASSERT_TRUE(runMainLoopUntil([&] { return pages().isReaderActiveForActiveTab(); }, 10));
    EXPECT_EQ(readerValue(view, "root.querySelector('h1').textContent"), "Late");
}

} // namespace

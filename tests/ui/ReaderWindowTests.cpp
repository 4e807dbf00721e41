// Reader mode in the program's window, with real keys and clicks on the X
// server: what the reader answers itself and what the page below it hears.

#include "stores/BrowserStore.h"
#include "stores/PageStateModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/TestPicture.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <gtest/gtest.h>

#include <cstdio>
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

    // The article in a new tab, shown in the reader by its key; null when it never is.
    WebKitWebView* readArticle(const std::string& path) {
        WebKitWebView* view = openArticle(path);
        if (!view)
            return nullptr;
        xdotool("key ctrl+shift+r");
        return runMainLoopUntil([&] { return pages().isReaderActiveForActiveTab(); }, 10) ? view : nullptr;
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

TEST_F(ReaderWindowTest, AFootnoteLinkScrollsTheReaderToItsNoteAndBack) {
    server.serve("/notes",
                 "<title>Notes</title><body><article><h1>Notes</h1><p>A claim worth a note"
                 "<sup id='ref1'><a href='#fn1'>1</a></sup> and more words to make a paragraph.</p>" +
                     paragraphs(12) +
                     "<ol><li id='fn1'>The note itself. <a href='#ref1'>back</a></li></ol>"
                     "</article></body>");
    WebKitWebView* view = openArticle("/notes");
    ASSERT_TRUE(view);
    const std::string address = webkit_web_view_get_uri(view);
    xdotool("key ctrl+shift+r");
    ASSERT_TRUE(runMainLoopUntil([&] { return pages().isReaderActiveForActiveTab(); }, 10));
    // Where a link of the reader is, and where its place is, in the page's points.
    auto middleOf = [&](const std::string& selector) {
        auto text =
            readerValue(view, "(() => { const r = root.querySelector(\"" + selector +
                                  "\").getBoundingClientRect(); return Math.round(r.left + r.width / 2) "
                                  "+ ' ' + Math.round(r.top + r.height / 2); })()");
        int x = 0, y = 0;
        std::sscanf(text.c_str(), "%d %d", &x, &y);
        return std::pair{x, y};
    };
    auto clickAt = [&](std::pair<int, int> point) {
        auto& page = *Glib::wrap(GTK_WIDGET(view));
        const auto [x, y] = onScreen(page, point.first, point.second);
        xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " +
                std::to_string(y) + " click 1");
    };
    // Whether the element of that id is wholly in the reader's view.
    auto inSight = [&](const std::string& id) {
        return readerValue(
                   view,
                   "(() => { const r = root.getElementById('" + id +
                       "').getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight; })()") ==
               "true";
    };
    ASSERT_FALSE(inSight("fn1"));
    clickAt(middleOf("a[href$='#fn1']"));
    ASSERT_TRUE(runMainLoopUntil([&] { return inSight("fn1"); }, 5)) << "the note stayed out of sight";
    ASSERT_FALSE(inSight("ref1"));
    clickAt(middleOf("a[href$='#ref1']"));
    EXPECT_TRUE(runMainLoopUntil([&] { return inSight("ref1"); }, 5)) << "the way back did not lead back";
    // The page below stays where it was, and so does its address.
    EXPECT_EQ(webkit_web_view_get_uri(view), address);
    EXPECT_TRUE(pages().isReaderActiveForActiveTab());
}

} // namespace

// A video of the article that waits for a click on the page does not start
// by itself in the reader, whose copy is built inside the key press that
// asked for it.
TEST_F(ReaderWindowTest, TheReaderStartsNoVideoOfTheArticleByItself) {
    const std::string picture = testVideoWithSound(env.tmp());
    ASSERT_FALSE(picture.empty());
    server.serve("/picture.webm", picture, "video/webm");
    server.serve("/video", "<title>Video</title><body><article><h1>Video</h1>" + paragraphs(4) +
                               "<video src='/picture.webm' autoplay controls></video></article>"
                               "<script>document.querySelector('video').pause()</script>");
    WebKitWebView* view = readArticle("/video");
    ASSERT_TRUE(view);
    runMainLoopFor(1.5);
    EXPECT_EQ(readerValue(view, "root.querySelector('video').paused"), "true");
    EXPECT_EQ(readerValue(view, "root.querySelector('video').currentTime"), "0");
}

// The page's style sheet sizes an icon in the text; the reader's copy goes
// without that sheet, and the icon filled the whole column.
TEST_F(ReaderWindowTest, AnInlineIconKeepsTheSizeThePageDrawsIt) {
    server.serve("/icon", "<title>Icon</title><style>.icon { width: 14px; height: 14px; }</style>"
                          "<body><article><h1>Icon</h1>" +
                              paragraphs(4) +
                              "<p>See <a href='https://example.com/'>the source <svg class='icon' "
                              "viewBox='0 0 24 24'><path d='M14 3h7v7h-2V6.4l-9.3 9.3-1.4-1.4L17.6 5H14V3z'/>"
                              "</svg></a></p></article>");
    WebKitWebView* view = readArticle("/icon");
    ASSERT_TRUE(view);
    EXPECT_EQ(readerValue(view, "(() => { const box = root.querySelector('svg').getBoundingClientRect(); "
                                "return box.width + 'x' + box.height; })()"),
              "14x14");
}

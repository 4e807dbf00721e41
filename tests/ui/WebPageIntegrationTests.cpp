// The program's page scripts, reader mode, tracker rules, the themed site's
// cookie, downloads and the security summary, on real WebKit views against
// pages served on 127.0.0.1.
#include "platform/Preferences.h"
#include "services/pages/TrackerBlockingRules.h"
#include "stores/DownloadsStore.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/FakeEngineStore.h"
#include "uisupport/LocalHttpsServer.h"
#include "uisupport/PageScriptValue.h"
#include "web/ContentBlockerService.h"
#include "web/ServerThemedSites.h"
#include "web/WebViewCoordinator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::EnvironmentTest;
using testing::FakeEngineStore;
using testing::LocalHttpServer;
using testing::pageValue;
using testing::runMainLoopFor;
using testing::runMainLoopUntil;

// Each test gets its own local server, fake store and real coordinator. A page is brought up with
// open, and the coordinator's effects are then read back from the store, the server's request
// counts or the page itself. Script messages, loads and exports arrive through the main loop, so a
// test runs the loop until the state it expects appears before it checks anything that depends on
// it.
class PageIntegrationTest : public EnvironmentTest {
protected:
    LocalHttpServer server;
    FakeEngineStore store;
    // Not yet attached to the store. A test calls attach itself, so that it can first put in place
    // what the first page needs, as the tracker test does with its preference and rule list.
    std::unique_ptr<WebViewCoordinator> coordinator = std::make_unique<WebViewCoordinator>(
        WebViewCoordinator::Privacy::normal, Preferences::standard(), std::make_shared<VirtualScheduler>());

    // Drops the coordinator while the store and the server still exist. The fixture's members are
    // destroyed later, after TearDown has run.
    void TearDown() override { coordinator.reset(); }

    // Adds a tab, makes it the active one and runs the main loop until its page has loaded. A
    // timeout is recorded as a failure but does not stop the test, and the id is returned either
    // way.
    Uuid open(const std::string& address) {
        auto& tab = store.addTab(*Url::parse(address));
        Uuid id = tab.id;
        store.active = id;
        coordinator->ensureLoaded(tab);
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                // A view that has not begun its load is not loading either, so the address is
                // needed to tell a finished page from one that has not started. The view may also
                // not exist yet.
                auto* view = coordinator->existingWebView(id);
                return view && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view);
            },
            15))
            << address;
        return id;
    }
    // Looks the view up on each call instead of keeping a pointer, so a test need not know whether
    // the coordinator still holds the same one. A tab without a view gives null.
    WebKitWebView* view(const Uuid& id) { return coordinator->existingWebView(id); }
};

TEST_F(PageIntegrationTest, PageScriptMessagesArriveOnlyFromTheProgramsScripts) {
    coordinator->attach(store);
    server.serve("/links.html", "<html><body><a id='l' href='/next?x=1'>next</a><p id='plain'>text</p>"
                                "<iframe src='/frame.html'></iframe></body></html>");
    server.serve("/frame.html", "<html><body><a id='f' href='inner.html'>inner</a></body></html>");
    Uuid id = open(server.url("/links.html"));
    // The first media report shows that the program's scripts are running in the page, so the
    // events sent below have a listener. The page has no audio or video, hence a report of false.
    ASSERT_TRUE(runMainLoopUntil([&] { return !store.mediaReports.empty(); }, 10));
    EXPECT_FALSE(store.mediaReports.front().hasMedia);

    // Starting the load cleared the link; each post below adds one entry.
    auto posted = [&](std::size_t count) {
        return runMainLoopUntil([&] { return store.hoveredLinks.size() >= count; }, 10);
    };
    // The load has already left entries in the list, so the expected counts are taken relative to
    // this point and not to zero.
    std::size_t start = store.hoveredLinks.size();
    // The event is dispatched from the page's own script world. Script worlds share the document
    // and its events, so the program's listener hears it although its variables are out of the
    // page's reach.
    pageValue(view(id),
              "document.getElementById('l').dispatchEvent(new MouseEvent('mouseover', {bubbles: true}))");
    ASSERT_TRUE(posted(start + 1));
    // The link is written as "/next?x=1" and must be posted as a full address.
    EXPECT_EQ(store.hoveredLinks.back(), server.url("/next?x=1"));
    // relatedTarget names the element the pointer moves onto. The paragraph lies outside the link,
    // so this counts as leaving it and the hovered link becomes empty.
    pageValue(view(id),
              "document.getElementById('l').dispatchEvent(new MouseEvent('mouseout', {bubbles: true, "
              "relatedTarget: document.getElementById('plain')}))");
    ASSERT_TRUE(posted(start + 2));
    EXPECT_EQ(store.hoveredLinks.back(), std::nullopt);

    // A link inside a frame resolves against the frame's address.
    pageValue(view(id), "const d = document.querySelector('iframe').contentDocument;"
                        "d.getElementById('f').dispatchEvent(new MouseEvent('mouseover', {bubbles: true}))");
    // Events do not bubble out of a frame into the document around it, so this third post shows
    // that the script listens inside the frame too. The frame comes from the same server, which is
    // what lets the outer page reach its contentDocument.
    ASSERT_TRUE(posted(start + 3));
    EXPECT_EQ(store.hoveredLinks.back(), server.url("/inner.html"));

    // The page's own world has no way to the handlers.
    auto forged = pageValue(view(id), R"((() => {
        const handlers = window.webkit && window.webkit.messageHandlers;
        let posted = 0;
        for (const name of ['orvaneLinkHover', 'orvaneMediaState']) {
            try { handlers[name].postMessage({href: 'https://evil.example/', hasMedia: true}); posted++; } catch (e) {}
            try { orvanePostMessage(name, {href: 'https://evil.example/', hasMedia: true}); posted++; } catch (e) {}
        }
        return String(posted);
    })())");
    // Two names tried in two ways could count up to 4. A handler or function that does not exist
    // throws before posted++ is reached, so 0 means that no call went through.
    EXPECT_EQ(forged, "0");
    // A genuine report is requested after the forged attempts and waited for. Together with the
    // short extra run of the loop, this gives a forged message time to arrive before the lists are
    // searched.
    auto reports = store.mediaReports.size();
    coordinator->requestMediaState(id);
    ASSERT_TRUE(runMainLoopUntil([&] { return store.mediaReports.size() > reports; }, 10));
    runMainLoopFor(0.3);
    // The whole list is searched, not just its last entry, since a later genuine post could hide a
    // forged one.
    for (const auto& href : store.hoveredLinks)
        EXPECT_NE(href, "https://evil.example/");
    for (const auto& report : store.mediaReports)
        EXPECT_FALSE(report.hasMedia);
}

// Builds a page with the given number of 250-character paragraphs, each of one repeated letter, so
// article(3) holds runs of a, b and c. The 300-character paragraph in nav lies outside the article
// and must not count towards the three the reader needs. Callers insert text at the literal tags,
// so their spelling matters. The letters stay printable up to 30 paragraphs, where index 29 gives
// '~'.
std::string article(int paragraphs) {
    std::string body = "<html><head><title>Story</title></head><body><nav><p>" + std::string(300, 'n') +
                       "</p></nav><article><h1>Story</h1>";
    for (int index = 0; index < paragraphs; ++index)
        body += "<p>" + std::string(250, static_cast<char>('a' + index)) + "</p>";
    return body + "<img src='data:image/png;base64,AAAA'></article></body></html>";
}

TEST_F(PageIntegrationTest, ReaderNeedsThreeLongParagraphsAndLeavesThePageAsItWas) {
    coordinator->attach(store);
    server.serve("/three.html", article(3));
    server.serve("/two.html", article(2));

    Uuid shortTab = open(server.url("/two.html"));
    // Nothing signals that the reader is not offered, so the test can only give the script time to
    // report and then look.
    runMainLoopFor(0.5);
    EXPECT_FALSE(store.readerAvailable.count(shortTab));
    coordinator->showReader(shortTab);

    Uuid tab = open(server.url("/three.html"));
    ASSERT_TRUE(runMainLoopUntil([&] { return store.readerAvailable.count(tab) != 0; }, 10));
    // Taken before the reader opens, as the exact markup that must be back once it is hidden.
    auto before = pageValue(view(tab), "document.documentElement.outerHTML");
    coordinator->showReader(tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return store.readerActive.count(tab) != 0; }, 10));
    // Three answers joined into one string: one overlay, the root's overflow set to "hidden" so
    // the page below does not scroll, and a body that is inert.
    EXPECT_EQ(pageValue(view(tab), "String(document.querySelectorAll('orvane-reader').length) + "
                                   "document.documentElement.style.overflow + String(document.body.inert)"),
              "1hiddentrue");
    // The reader has the keyboard focus, so the keys that scroll move it rather than the page below.
    EXPECT_EQ(pageValue(view(tab), "document.activeElement.localName"), "orvane-reader");
    // A second entry builds no second overlay.
    coordinator->showReader(tab);
    // A second overlay would appear without any change in the store, so there is nothing to wait
    // for but time.
    runMainLoopFor(0.3);
    EXPECT_EQ(pageValue(view(tab), "String(document.querySelectorAll('orvane-reader').length)"), "1");

    coordinator->hideReader(tab);
    // The store's flag falls within the call, before the main loop runs again. The overlay is
    // removed by a script in the page, which is why the next check has to wait.
    EXPECT_FALSE(store.readerActive.count(tab));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return pageValue(view(tab), "String(!!document.querySelector('orvane-reader'))") == "false"; },
        10));
    // The comparison covers attributes as well as elements: even an empty style attribute left on
    // the root by the scroll lock would make it fail.
    EXPECT_EQ(pageValue(view(tab), "document.documentElement.outerHTML"), before);

    // A new navigation starts over, and the page kept for Back comes back without the overlay.
    coordinator->showReader(tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return store.readerActive.count(tab) != 0; }, 10));
    // Used after each return by Back. A page restored from the history cache keeps its document as
    // it was left, so an overlay still there on leaving would be there again on return.
    auto backWithoutOverlay = [&] {
        EXPECT_EQ(pageValue(view(tab), "String(document.querySelectorAll('orvane-reader').length) + "
                                       "String(document.body.inert)"),
                  "0false");
        EXPECT_FALSE(store.readerActive.count(tab));
    };
    // Compares the address as well as the loading state, because just after a navigation is
    // requested the view can still be idle on the old page.
    auto showsPage = [&](const std::string& path) {
        return runMainLoopUntil(
            [&] {
                const char* uri = webkit_web_view_get_uri(view(tab));
                return !webkit_web_view_is_loading(view(tab)) && uri && uri == server.url(path);
            },
            15);
    };
    // The reader is still open when this load begins. The new page has two paragraphs, so both
    // flags must be gone and not carried over from the page before.
    coordinator->load(*Url::parse(server.url("/two.html")), tab);
    ASSERT_TRUE(showsPage("/two.html"));
    EXPECT_FALSE(store.readerAvailable.count(tab));
    EXPECT_FALSE(store.readerActive.count(tab));
    webkit_web_view_go_back(view(tab));
    ASSERT_TRUE(showsPage("/three.html"));
    backWithoutOverlay();

    // Left by Forward and come back to by Back, it still shows no overlay: the
    // history step reaches the page faster than a script sent after it.
    coordinator->showReader(tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return store.readerActive.count(tab) != 0; }, 10));
    webkit_web_view_go_forward(view(tab));
    ASSERT_TRUE(showsPage("/two.html"));
    webkit_web_view_go_back(view(tab));
    ASSERT_TRUE(showsPage("/three.html"));
    backWithoutOverlay();
}

// The reader's own text, read in the program's script world where its root is kept.
std::string readerText(WebKitWebView* view, const std::string& selector) {
    // Gives the element's text, "missing" when there is no reader or nothing matches, and "no
    // answer" when the script returns no value. The selector is pasted into a single-quoted script
    // string, so it must not contain a single quote.
    return pageValue(view,
                     "(() => { const r = window.__orvaneReader; const e = r && r.root.querySelector('" +
                         selector + "'); return e ? e.textContent : 'missing'; })()",
                     15, WebViewCoordinator::pageScriptWorldName())
        .value_or("no answer");
}

TEST_F(PageIntegrationTest, ReaderKeepsTheSpacesOfCodeAndOfRunningText) {
    coordinator->attach(store);
    // Highlighters give each run of white space a span of its own.
    std::string page = article(3);
    // The additions go inside the article, after the three long paragraphs that make the reader
    // available.
    page.insert(page.find("</article>"),
                "<pre><code><span class='k'>def</span><span class='w'> </span><span>greet</span>():\n"
                "<span class='w'>    </span><span>return</span><span class='w'> </span>1</code></pre>"
                "<p class='words'>joined<span> </span>by<span> </span>spans</p>"
                "<div class='gone'><span> </span></div>");
    server.serve("/code.html", page);
    Uuid tab = open(server.url("/code.html"));
    ASSERT_TRUE(runMainLoopUntil([&] { return store.readerAvailable.count(tab) != 0; }, 10));
    coordinator->showReader(tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return store.readerActive.count(tab) != 0; }, 10));
    // The spans join as "def", a space, "greet", "():" with its line break, four spaces, "return",
    // a space and "1". Dropping the spans that hold only white space would give "defgreet():" and
    // lose the indentation.
    EXPECT_EQ(readerText(view(tab), "pre"), "def greet():\n    return 1");
    EXPECT_EQ(readerText(view(tab), ".words"), "joined by spans");
    // A block holding nothing but white space still goes.
    EXPECT_EQ(readerText(view(tab), ".gone"), "missing");
}

TEST_F(PageIntegrationTest, ReaderTablesOnAPageWithoutDoctypeReadLikeTheText) {
    coordinator->attach(store);
    // Without a doctype the page is in quirks mode, whose tables take neither
    // the colour nor the size of the text around them.
    std::string page = article(3);
    page.insert(page.find("</article>"), "<table><tr><td>cell</td></tr></table>");
    server.serve("/table.html", page);
    Uuid tab = open(server.url("/table.html"));
    // Confirms the premise: if the test page ever gained a doctype, the quirks this test is about
    // would not apply and the comparison below would show nothing.
    ASSERT_EQ(pageValue(view(tab), "document.compatMode"), "BackCompat");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.readerAvailable.count(tab) != 0; }, 10));
    coordinator->showReader(tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return store.readerActive.count(tab) != 0; }, 10));
    // Returns the computed colour and font size as one string, so a single comparison covers both.
    // It runs in the program's script world, where the reader's root can be reached.
    auto looks = [&](const std::string& selector) {
        return pageValue(view(tab),
                         "(() => { const s = getComputedStyle(window.__orvaneReader.root.querySelector('" +
                             selector + "')); return s.color + ' ' + s.fontSize; })()",
                         15, WebViewCoordinator::pageScriptWorldName())
            .value_or("no answer");
    };
    EXPECT_EQ(looks("td"), looks("article"));
}

TEST_F(PageIntegrationTest, ReaderTextKeepsItsSizeOnAPageThatShrinksItsRootFont) {
    coordinator->attach(store);
    // Sites set the root to 10px to count in rems; the reader's text is a size of its own.
    std::string page = article(3);
    // The 6 is the length of "<head>", which is written back with the style behind it. With the
    // usual default of 16px, 62.5% makes the root 10px.
    page.replace(page.find("<head>"), 6, "<head><style>html { font-size: 62.5%; }</style>");
    // The keyword medium follows the default font size and not the root's, so this element gives a
    // measure that the shrunken root does not touch.
    page.insert(page.find("</body>"), "<div id='medium' style='font-size: medium'>medium</div>");
    server.serve("/small.html", page);
    Uuid tab = open(server.url("/small.html"));
    ASSERT_TRUE(runMainLoopUntil([&] { return store.readerAvailable.count(tab) != 0; }, 10));
    coordinator->showReader(tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return store.readerActive.count(tab) != 0; }, 10));
    // A ratio is checked and not a pixel size, so the test holds whatever the default font size
    // is. With a default of 16px the reader's text is 24px. Counted in rems, 1.5 would come to
    // 15px here, a ratio of about 0.94.
    EXPECT_EQ(pageValue(view(tab),
                        "(() => { const size = (e) => parseFloat(getComputedStyle(e).fontSize); return "
                        "String(size(window.__orvaneReader.root.querySelector('article')) / "
                        "size(document.getElementById('medium'))); })()",
                        15, WebViewCoordinator::pageScriptWorldName()),
              "1.5");
}

// The pages of an exported PDF, as its page objects count them.
int pdfPages(const PageDataResult& result) {
    // A failed export gives -1, which no real count can equal.
    if (!result)
        return -1;
    const std::string text(result->begin(), result->end());
    int pages = 0;
    // The text searched for is 11 characters long, so at + 11 is the character after it. An 's'
    // there means "/Type /Pages", the node that groups pages, which is not counted. A match at the
    // very end of the data adds nothing.
    for (auto at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1))
        pages += at + 11 < text.size() && text[at + 11] != 's';
    return pages;
}

TEST_F(PageIntegrationTest, APageInReaderModePrintsAsTheWholeArticleAndSavesAsItself) {
    coordinator->attach(store);
    // The page's own text is tiny and fits one sheet; the reader's is not.
    std::string page = article(30);
    // At 3px the 30 paragraphs, 7500 letters in all, fit on one sheet. This keeps the two cases
    // apart by page count alone.
    page.replace(page.find("<body>"), 6, "<body style='font-size: 3px'>");
    server.serve("/long.html", page);
    Uuid tab = open(server.url("/long.html"));
    ASSERT_TRUE(runMainLoopUntil([&] { return store.readerAvailable.count(tab) != 0; }, 10));
    // The outer optional tells whether the callback has come, and the result inside it whether the
    // export worked. A timeout and a failed export both come out as -1.
    auto exported = [&] {
        std::optional<PageDataResult> pdf;
        coordinator->createPDFData(tab, [&](PageDataResult result) { pdf = std::move(result); });
        EXPECT_TRUE(runMainLoopUntil([&] { return pdf.has_value(); }, 30));
        return pdf ? pdfPages(*pdf) : -1;
    };
    EXPECT_EQ(exported(), 1);

    coordinator->showReader(tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return store.readerActive.count(tab) != 0; }, 10));
    // On screen the reader shows one scrolling part of the article. Three sheets or more mean the
    // print holds the text that runs past it, set in the reader's size and not the page's 3px.
    EXPECT_GE(exported(), 3);

    // Saved as a web archive, the page is saved as itself, without the reader
    // or its scroll lock, and the reader is shown again afterwards.
    std::optional<PageDataResult> archive;
    coordinator->createWebArchiveData(tab, [&](PageDataResult result) { archive = std::move(result); });
    ASSERT_TRUE(runMainLoopUntil([&] { return archive.has_value(); }, 30));
    // The first star opens the optional that marks arrival. What is tested is the result inside,
    // whose error text is printed if the save failed.
    ASSERT_TRUE(*archive) << archive->error().description;
    const std::string mhtml((*archive)->begin(), (*archive)->end());
    // Finding the page's title shows that the archive holds the page, so the absence of the traces
    // below is not just that of an empty file.
    EXPECT_NE(mhtml.find("Story"), std::string::npos);
    // One trace for each change the reader makes to the page: its element, the attribute on the
    // body and the scroll lock on the root.
    for (const char* trace : {"orvane-reader", "inert", "overflow: hidden"})
        EXPECT_EQ(mhtml.find(trace), std::string::npos) << trace;
    // The archive can be delivered before the page has its overlay back, so the reader's return is
    // waited for separately.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return pageValue(view(tab), "String(document.querySelectorAll('orvane-reader').length) + "
                                        "String(document.body.inert)") == "1true";
        },
        10));
    EXPECT_TRUE(store.readerActive.count(tab));

    coordinator->hideReader(tab);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return pageValue(view(tab), "String(!!document.querySelector('orvane-reader'))") == "false"; },
        10));
    // Adopted style sheets do not appear in the page's markup, so a comparison of outerHTML would
    // miss one left behind. They are counted here instead.
    EXPECT_EQ(pageValue(view(tab), "String(document.adoptedStyleSheets.length)"), "0");
    EXPECT_EQ(exported(), 1);
}

TEST_F(PageIntegrationTest, ListedDomainIsBlockedOnlyWhenAnotherSiteEmbedsItUntilProtectionIsOff) {
    // WebKit compiles through GLib's temporary folder, which GLib fixes at its
    // first use: an earlier test's folder that is gone by now.
    fs::create_directories(g_get_tmp_dir());
    // Set before the coordinator is attached and before a tab opens, so the first page already
    // loads under protection.
    Preferences::standard().setBool("Orvane.Settings.ZuvOption.StrictTrackingProtection", true);
    WebKitUserContentFilter* filter = nullptr;
    bool compiled = false;
    ContentBlockerService::loadOrCompileRuleList(
        fs::path(env.dataHome()) / "rules", TrackerBlockingRules::encodedRules({"localhost"}),
        [&](WebKitUserContentFilter* result, bool didCompile) {
            // The filter is used long after this callback returns, so the test takes a reference
            // of its own and releases it at the end. A failed compilation leaves the pointer null,
            // and the wait below then fails the test.
            filter = result ? webkit_user_content_filter_ref(result) : nullptr;
            compiled = didCompile;
        });
    ASSERT_TRUE(runMainLoopUntil([&] { return filter != nullptr; }, 20));
    // Nothing has been stored in this folder yet, so the first call has to compile.
    EXPECT_TRUE(compiled);
    coordinator->setContentRuleList(filter);
    coordinator->attach(store);

    auto tracker = "http://localhost:" + std::to_string(server.port());
    server.serve("/pixel.gif", "GIF89a", "image/gif");
    server.serve("/own.gif", "GIF89a", "image/gif");
    server.serve("/later.gif", "GIF89a", "image/gif");
    server.serve("/embed.html", "<html><body><img src='" + tracker + "/pixel.gif'></body></html>");
    server.serve("/self.html", "<html><body><img src='/own.gif'></body></html>");

    Uuid embedding = open(server.url("/embed.html"));
    open(tracker + "/self.html");
    // An image that does arrive is waited for first. It shows that the same listed host is served
    // when it is the page's own site, and gives the blocked request time to show up in the count
    // if it had gone out.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestCount("/own.gif") == 1; }, 10));
    EXPECT_EQ(server.requestCount("/pixel.gif"), 0);

    Preferences::standard().setBool("Orvane.Settings.ZuvOption.StrictTrackingProtection", false);
    // Checked without running the main loop in between, so the change of preference must take
    // effect at once.
    EXPECT_FALSE(coordinator->appliedTrackingProtection());
    // Adds an image to the page that is already open. Its path has not been asked for before, so
    // the count of 1 can come only from this request.
    pageValue(view(embedding),
              "const i = new Image(); i.src = '" + tracker + "/later.gif'; document.body.append(i)");
    EXPECT_TRUE(runMainLoopUntil([&] { return server.requestCount("/later.gif") == 1; }, 10));
    EXPECT_EQ(server.requestCount("/embed.html"), 1); // not reloaded

    // Unchanged rules are found again; changed ones are compiled afresh.
    for (auto [domains, expectCompile] : {std::pair{std::vector<std::string>{"localhost"}, false},
                                          {std::vector<std::string>{"example.org"}, true}}) {
        // The filter pointer is already set from the first compilation and would end the wait at
        // once, so a flag of its own marks the callback.
        bool done = false;
        ContentBlockerService::loadOrCompileRuleList(fs::path(env.dataHome()) / "rules",
                                                     TrackerBlockingRules::encodedRules(domains),
                                                     [&](WebKitUserContentFilter* result, bool didCompile) {
                                                         EXPECT_TRUE(result);
                                                         compiled = didCompile;
                                                         done = true;
                                                     });
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 20));
        EXPECT_EQ(compiled, expectCompile) << domains.front();
    }
    webkit_user_content_filter_unref(filter);
}

TEST_F(PageIntegrationTest, ThemedSiteGetsItsThemeCookieKeepingOtherFields) {
    // A random space id gives this test a cookie store of its own, so the first lookup finds
    // nothing.
    WebKitNetworkSession* session = WebViewCoordinator::sharedDataStore(Uuid::random());
    WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(session);
    // Turns WebKit's asynchronous lookup into a plain call. The result lives on this function's
    // stack and its address goes to the callback, so the loop runs until done is set before the
    // value is returned. No PREF cookie gives an empty optional.
    auto cookieValue = [&]() -> std::optional<std::string> {
        struct Result {
            bool done = false;
            std::optional<std::string> value;
        } result;
        webkit_cookie_manager_get_cookies(
            manager, "https://www.youtube.com/", nullptr,
            [](GObject* object, GAsyncResult* async, gpointer data) {
                auto* result = static_cast<Result*>(data);
                GList* cookies =
                    webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(object), async, nullptr);
                for (GList* item = cookies; item; item = item->next)
                    if (g_strcmp0(soup_cookie_get_name(static_cast<SoupCookie*>(item->data)), "PREF") == 0)
                        result->value = soup_cookie_get_value(static_cast<SoupCookie*>(item->data));
                // The list and the cookies in it belong to the caller, so both are freed, after
                // the value has been copied into a string.
                g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
                result->done = true;
            },
            &result);
        runMainLoopUntil([&] { return result.done; }, 10);
        return result.value;
    };
    // Returns whether the load has to wait for the cookie. The callback is waited for only in that
    // case.
    auto prepare = [&](const char* address, bool dark) {
        bool done = false;
        bool waits =
            ServerThemedSites::prepareServerTheme(*Url::parse(address), session, dark, [&] { done = true; });
        if (waits) {
            EXPECT_TRUE(runMainLoopUntil([&] { return done; }, 10));
        }
        return waits;
    };

    // The host ends in "youtube.com" but is not a subdomain of it, so comparing the endings alone
    // would wrongly match. It must neither wait nor gain a cookie.
    EXPECT_FALSE(prepare("https://notyoutube.com/", true));
    EXPECT_EQ(cookieValue(), std::nullopt);
    EXPECT_TRUE(prepare("https://www.youtube.com/watch?v=1", true));
    // With no cookie there before, the value holds the theme field alone: 400 for dark, and 0 for
    // light further down.
    EXPECT_EQ(cookieValue(), "f6=400");

    SoupCookie* existing = soup_cookie_new("PREF", "hl=en&f6=400&tz=UTC", ".youtube.com", "/", 3600);
    bool added = false;
    webkit_cookie_manager_add_cookie(
        manager, existing, nullptr,
        [](GObject* object, GAsyncResult* async, gpointer data) {
            webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(object), async, nullptr);
            *static_cast<bool*>(data) = true;
        },
        &added);
    // Adding the cookie does not take ownership of it, so the test still frees it.
    soup_cookie_free(existing);
    ASSERT_TRUE(runMainLoopUntil([&] { return added; }, 10));
    EXPECT_TRUE(prepare("https://youtube.com/", false));
    EXPECT_EQ(cookieValue(), "hl=en&tz=UTC&f6=0");
}

TEST_F(PageIntegrationTest, DownloadsTakeFreePlainNamesInTheDownloadFolder) {
    coordinator->attach(store);
    fs::path folder = WebViewCoordinator::downloadsFolder();
    fs::create_directories(folder);
    // Two names are taken beforehand, so the download has to get past "report.pdf" and "report
    // 2.pdf" and arrive as "report 3.pdf".
    std::ofstream(folder / "report.pdf") << "old";
    std::ofstream(folder / "report 2.pdf") << "old";
    auto attachment = [&](const std::string& path, const std::string& name) {
        // The name is captured by value because the handler runs when the request comes, after
        // this helper has returned.
        server.route(path, [name](const LocalHttpServer::Request&) {
            LocalHttpServer::Response response;
            response.contentType = "application/octet-stream";
            response.body = "payload of " + name;
            response.headers["Content-Disposition"] = "attachment; filename=\"" + name + "\"";
            return response;
        });
    };
    attachment("/report", "report.pdf");
    attachment("/escape", "../x");
    server.serve("/page.html", "<html><body>page</body></html>");

    Uuid tab = open(server.url("/page.html"));
    for (const char* path : {"/report", "/escape"}) {
        std::size_t before = store.downloads->items().size();
        coordinator->load(*Url::parse(server.url(path)), tab);
        // New downloads stand at the front of the list. Waiting for the count to grow first keeps
        // the second round from taking the finished first download for its own.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                const auto& items = store.downloads->items();
                return items.size() > before && !items.front().isActive();
            },
            15))
            << path;
    }
    const auto& items = store.downloads->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].filename, "report 3.pdf");
    // The server suggests "../x". Only the last part of it may be used, or the file would land in
    // the parent folder, which is checked below.
    EXPECT_EQ(items[0].filename, "x");
    EXPECT_EQ(items[0].phase, DownloadsStore::Item::Phase::completed());
    EXPECT_EQ(testing::readFile(folder / "report 3.pdf"), "payload of report.pdf");
    EXPECT_EQ(testing::readFile(folder / "x"), "payload of ../x");
    EXPECT_FALSE(fs::exists(folder.parent_path() / "x"));
    EXPECT_EQ(coordinator->activeDownloadCount(), 0u);
    // The tab's stored address goes back to the page it showed.
    EXPECT_TRUE(coordinator->navigationBecameDownload(tab));
    // One entry for each of the two downloads, since each began as a navigation that left the tab
    // on its old page.
    ASSERT_EQ(store.realignedURLs.size(), 2u);
    EXPECT_EQ(store.realignedURLs.back(), Url::parse(server.url("/page.html")));
    // Closed, the tab keeps no mark of it.
    coordinator->removeWebView(tab, HibernationData::discard);
    EXPECT_FALSE(coordinator->navigationBecameDownload(tab));
    EXPECT_FALSE(coordinator->holdsTab(tab));
}

// A one-page PDF the engine can show.
std::string smallPdf() {
    std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        // The cross-reference table needs the byte at which each object begins, so the position is
        // taken before the object is written. The first is 9, the length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = pdf.size();
    // The table covers numbers 0 to 3: the three objects and the fixed entry for number 0. Adding
    // an object means changing this 4 and the one after /Size.
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char line[32];
        // Each entry must be exactly 20 bytes, which is why the number is padded to ten digits and
        // a space stands before the line break. The first object gives "0000000009 00000 n ".
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A server that says "save this" is obeyed even for a type the engine shows.
TEST_F(PageIntegrationTest, AnAttachmentIsSavedEvenWhenTheEngineCouldShowIt) {
    coordinator->attach(store);
    fs::path folder = WebViewCoordinator::downloadsFolder();
    fs::create_directories(folder);
    // Both routes send the same bytes and the same type, so the Content-Disposition header alone
    // decides between saving and showing.
    auto pdf = [&](const std::string& path, const std::string& disposition) {
        server.route(path, [disposition](const LocalHttpServer::Request&) {
            LocalHttpServer::Response response;
            response.contentType = "application/pdf";
            response.body = smallPdf();
            response.headers["Content-Disposition"] = disposition;
            return response;
        });
    };
    pdf("/saved.pdf", "attachment; filename=\"statement.pdf\"");
    pdf("/shown.pdf", "inline; filename=\"shown.pdf\"");
    server.serve("/page.html", "<html><body>page</body></html>");
    Uuid tab = open(server.url("/page.html"));

    coordinator->load(*Url::parse(server.url("/saved.pdf")), tab);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !store.downloads->items().empty() && !store.downloads->items().front().isActive(); },
        15));
    ASSERT_EQ(store.downloads->items().size(), 1u);
    EXPECT_EQ(store.downloads->items()[0].filename, "statement.pdf");
    EXPECT_EQ(store.downloads->items()[0].phase, DownloadsStore::Item::Phase::completed());
    EXPECT_EQ(testing::readFile(folder / "statement.pdf"), smallPdf());
    EXPECT_EQ(store.realignedURLs.back(), Url::parse(server.url("/page.html")));

    // The same document without the request to save it is shown in the tab.
    coordinator->load(*Url::parse(server.url("/shown.pdf")), tab);
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const char* uri = webkit_web_view_get_uri(view(tab));
            return !webkit_web_view_is_loading(view(tab)) && uri && server.url("/shown.pdf") == uri;
        },
        15));
    // A download begun by mistake could still be on its way once the view has settled, so it gets
    // a moment to appear before the count is checked.
    runMainLoopFor(0.2);
    EXPECT_EQ(store.downloads->items().size(), 1u);
    EXPECT_FALSE(fs::exists(folder / "shown.pdf"));
}

// A name longer than the file system takes once the engine's ".wkdownload"
// is added used to make no file and no error; longer still, it hung the
// program looking for a free numbered name.
TEST_F(PageIntegrationTest, LongNamedDownloadsArriveUnderAShortenedName) {
    coordinator->attach(store);
    fs::path folder = WebViewCoordinator::downloadsFolder();
    fs::create_directories(folder);
    auto attachment = [&](const std::string& path, const std::string& name) {
        server.route(path, [name](const LocalHttpServer::Request&) {
            LocalHttpServer::Response response;
            response.contentType = "application/octet-stream";
            response.body = "payload";
            // The filename* form carries UTF-8 as percent escapes. Passing FALSE has the bytes of
            // the euro signs escaped too, which keeps the header plain ASCII.
            char* escaped = g_uri_escape_string(name.c_str(), nullptr, FALSE);
            response.headers["Content-Disposition"] = std::string("attachment; filename*=UTF-8''") + escaped;
            g_free(escaped);
            return response;
        });
    };
    // The loop stops at 99 signs, which is 297 bytes, and ".bin" makes it 301. That is past the
    // usual limit of 255 bytes for a file name even before the engine adds its ending.
    std::string euros;
    while (euros.size() < 296)
        euros += "\xE2\x82\xAC"; // €, three bytes, so the cut falls inside one
    // 246 letters and ".bin" make 250 bytes, which fit on their own but not with the 11 of
    // ".wkdownload", which bring them to 261.
    attachment("/250", std::string(246, 'n') + ".bin");
    attachment("/300", euros + ".bin");
    server.serve("/page.html", "<html><body>page</body></html>");

    Uuid tab = open(server.url("/page.html"));
    for (const char* path : {"/250", "/300"}) {
        std::size_t before = store.downloads->items().size();
        coordinator->load(*Url::parse(server.url(path)), tab);
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                const auto& items = store.downloads->items();
                return items.size() > before && !items.front().isActive();
            },
            15))
            << path;
        const auto& item = store.downloads->items().front();
        // Stops the test here on a failed download, before its destination is read.
        ASSERT_EQ(item.phase, DownloadsStore::Item::Phase::completed()) << path;
        ASSERT_TRUE(item.destination);
        fs::path file = item.destination->filePath();
        EXPECT_EQ(testing::readFile(file), "payload") << path;
        // 255 less the 11 bytes of ".wkdownload" leaves 244 for the finished name.
        EXPECT_LE(file.filename().string().size(), 255u - 11u);
        // The shortening has to come out of the stem, so that the file keeps its type.
        EXPECT_TRUE(file.filename().string().ends_with(".bin")) << file;
        // A cut in the middle of a three-byte sign would leave a name that is not valid UTF-8.
        EXPECT_TRUE(g_utf8_validate(file.filename().c_str(), -1, nullptr));
    }
    EXPECT_EQ(coordinator->activeDownloadCount(), 0u);
}

// A certificate made for this test, for an HTTPS server on 127.0.0.1.
GTlsCertificate* makeTestCertificate(const fs::path& folder) {
    // Both files go into the given folder, whose path is put between single quotes in the shell
    // command and so must not contain one. The openssl program has to be installed. The key is
    // written without a passphrase so that GLib can read it unaided.
    auto cert = folder / "cert.pem", key = folder / "key.pem";
    std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/O=Orvane Tests/CN=Orvane "
        "Test Site' -keyout '" +
        key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error);
    EXPECT_TRUE(certificate) << (error ? error->message : "");
    // Cleared after the check above, which still prints the error's message.
    g_clear_error(&error);
    return certificate;
}

TEST_F(PageIntegrationTest, SecuritySummaryReadsTheLiveConnection) {
    coordinator->attach(store);
    testing::LocalHttpsServer tls(makeTestCertificate(env.tmp()), "<p>tls</p>");
    ASSERT_FALSE(tls.url().empty());
    // The certificate is signed by itself, so the load would fail without this exception. It has
    // to be made before the tab opens, and in the session of the store's space, which the tab
    // uses.
    webkit_network_session_allow_tls_certificate_for_host(WebViewCoordinator::sharedDataStore(store.spaceID),
                                                          tls.certificate(), "127.0.0.1");
    Uuid secureTab = open(tls.url());
    auto certificate = WebViewCoordinator::certificate(view(secureTab));
    ASSERT_TRUE(certificate);
    // The certificate's organisation is "Orvane Tests" and its common name "Orvane Test Site", so
    // this shows that the subject is taken from the common name.
    EXPECT_EQ(certificate->subject, "Orvane Test Site");
    ASSERT_TRUE(certificate->expiry);
    // Whole hours divided by 24.0 keep the fraction of a day. A certificate made moments ago for
    // 30 days has 719 full hours left, about 29.96 days, well within the margin of 1.
    auto days = std::chrono::duration_cast<std::chrono::hours>(*certificate->expiry -
                                                               std::chrono::system_clock::now())
                    .count() /
                24.0;
    EXPECT_NEAR(days, 30, 1);
    // Accepted by hand, it is still a certificate with errors, and the host is a local one.
    EXPECT_TRUE(certificate->hasErrors);
    auto summary = coordinator->siteSecuritySummary(secureTab);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->connection, SiteSecuritySummary::Connection::localDevelopment);

    server.serve("/plain.html", "<p>plain</p>");
    Uuid plainTab = open(server.url("/plain.html"));
    // A page loaded over plain HTTP has no certificate to report.
    EXPECT_EQ(WebViewCoordinator::certificate(view(plainTab)), std::nullopt);
    coordinator->removeWebView(plainTab, HibernationData::discard);
    // The summary is read from the tab's view, so once the view is removed there is nothing to
    // report.
    EXPECT_EQ(coordinator->siteSecuritySummary(plainTab), std::nullopt);
}

} // namespace
} // namespace orvane

// What the assistant is told about a page, read from real pages served on
// 127.0.0.1 in the window as the application builds it: the readable text,
// the visible controls and the text read from a picture of the page; and the
// browser agent's page for the planner, and its checked steps carried out.

#include "models/BrowserAgentAction.h"
#include "models/BrowserAgentPage.h"
#include "models/PageActionProposal.h"
#include "models/PageActionResult.h"
#include "services/assistant/context/KivoContextSections.h"
#include "stores/BrowserAgentPageOperations.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/PageScriptValue.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Absent text contains nothing, so a missing section fails a check for presence but passes one for
// absence. Checks for absence therefore need a check for presence on the same section beside them.
bool contains(const std::optional<std::string>& text, const std::string& part) {
    return text && text->find(part) != std::string::npos;
}

// Works byte by byte. The unsigned char matters, because tolower is undefined for the negative
// values a plain char can have.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Runs the real window on pages from the local server. A test opens a tab, waits for it to load,
// and then asks the store for the assistant's context or the window model for the agent's page.
// Both answer through callbacks, so each helper turns the main loop until its answer is in and
// records a failure if none comes. Agent steps are built from a page that was read earlier and are
// checked against it before they run.
class PageContextWindowTest : public EnvironmentTest {
protected:
    void SetUp() override {
        skipFirstRun(env);
        shown_ = std::make_unique<ContentWindow>(1200, 800);
        content_ = &shown_->content();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a window
        // that never appeared.
        ASSERT_TRUE(shown_->waitUntilShown());
    }

    void TearDown() override {
        shown_.reset();
        // Gives the loop a moment to handle what closing the window left queued, while the server
        // and the environment are still there.
        runMainLoopFor(0.2);
    }

    BrowserStore& store() { return content_->store(); }

    // Opens the page in a new tab and waits until it is shown, loaded.
    Uuid open(const std::string& address) {
        // A copy of the tab, so its identifier stays usable whatever the store does with its list
        // meanwhile. The address must parse, as the result is used unchecked.
        const BrowserTab tab = store().newTab(*Url::parse(address));
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                WebKitWebView* view = content_->coordinator().existingWebView(tab.id);
                const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
                // The address is matched by its start because a page may extend it while loading,
                // as /busy does with its ?n= part. The null check comes first, since a std::string
                // cannot be made from a null pointer.
                return showsLoadedTab(*content_, tab.id) && uri && std::string(uri).starts_with(address) &&
                       !webkit_web_view_is_loading(view);
            },
            20))
            << address;
        return tab.id;
    }

    // Waits up to 60 seconds, against 20 for the agent's page, as the context also holds text read
    // from a picture of the page.
    std::optional<AIPageContext> contextOf(const Uuid& id) {
        std::optional<AIPageContext> result;
        store().aiPageContext(id, [&](AIPageContext context) { result = std::move(context); });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 60));
        return result;
    }

    WebKitWebView* view(const Uuid& id) { return content_->coordinator().existingWebView(id); }

    std::optional<BrowserAgentPage> pageOf(const Uuid& id) {
        // The outer optional says whether the callback ran, the inner one whether there was a page
        // to give. Both cases without a page come back as none, but only the missing answer is
        // recorded as a failure here.
        std::optional<std::optional<BrowserAgentPage>> result;
        content_->windowModel().browserAgentPages().browserAgentPage(
            id, [&](std::optional<BrowserAgentPage> page) { result = std::move(page); });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 20));
        return result.value_or(std::nullopt);
    }

    PageActionResult perform(const BrowserAgentAction& action, const BrowserAgentPage& page, const Uuid& id) {
        // The step is checked against the page it was planned on, which need not be what the tab
        // shows now. The tab's present state is judged only when the step is carried out.
        const auto proposal = action.validatedAction(page);
        EXPECT_TRUE(proposal) << action.target;
        if (!proposal)
            return PageActionResult::failed("not valid");
        std::optional<PageActionResult> result;
        content_->windowModel().browserAgentPages().performAIPageAction(
            *proposal, id, [&](PageActionResult done) { result = done; });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 20));
        return result.value_or(PageActionResult::failed("no answer"));
    }

    // Builds a step the way a planner would, by naming a control of the page it was given. A label
    // that is not found leaves the target empty instead of reading past the end of the list.
    static BrowserAgentAction step(const BrowserAgentPage& page, PageActionKind kind,
                                   const std::string& label, std::string value = {}) {
        auto found = std::find_if(page.controls.begin(), page.controls.end(),
                                  [&](const BrowserAgentControl& c) { return c.label == label; });
        BrowserAgentAction action;
        // Ties the step to the reading it was planned on, which is how a step from a page since
        // left can be told apart.
        action.snapshotID = page.snapshotID;
        action.kind = kind;
        action.target = found == page.controls.end() ? "" : found->ref;
        action.label = label;
        action.value = std::move(value);
        if (found != page.controls.end())
            action.url = found->url;
        return action;
    }

    LocalHttpServer server;
    std::unique_ptr<ContentWindow> shown_;
    // Borrowed from shown_ and valid only as long as that window exists.
    views::ContentView* content_ = nullptr;
};

TEST_F(PageContextWindowTest, ReadsWhatThePageShowsAndNeverItsSecrets) {
    // Served so that the frame really loads: its words are then missing from the result because
    // they were left out, not because they were never there.
    server.serve("/framed",
                 "<html><body><p>Framed harbour words</p><a href='/x'>Framed link</a></body></html>");
    // Most hidden texts have a visible near twin. Navy on navy differs by one step of red, so a
    // test for equal colours would miss it. The faint text has opacity 0.2 inside 0.2, which makes
    // 0.04 in all. In the 30 pixel box the first paragraph fills the height and the second is cut
    // off for good, while the 40 pixel box scrolls and keeps its last line. The gradient heading
    // has a transparent colour but is painted by its background.
    server.serve("/article", R"page(<html><head><title>  Harbour guide  </title>
        <meta name="description" content="Where the boats go">
        <style>.gone { display: none } body { font-family: 'DejaVu Sans'; margin: 16px }</style></head>
        <body>
        <h1>Harbour guide</h1>
        <p>The ferry leaves at nine.</p>
        <p><button>Search<span style="position:absolute;left:-9999px"> and hidden label text</span></button></p>
        <div style="display: contents"><p>Boxless wrapper text stays.</p></div>
        <p hidden>Hidden attribute text</p>
        <p style="display:none">Display none text</p>
        <div class="gone"><p>Styled away text</p><button>Ghost button</button></div>
        <p style="visibility:hidden">Invisible text</p>
        <p aria-hidden="true">Aria hidden text</p>
        <p><label for="user">Username</label><input id="user" value="alice"></p>
        <p><label for="pw">Password</label><input id="pw" type="password" value="hunter2-secret"></p>
        <p><button>Book a seat</button> <a href="/timetable">Timetable</a></p>
        <canvas id="sign" width="700" height="90"></canvas>
        <iframe src="/framed" style="width:400px;height:80px;border:0"></iframe>
        <p style="position:absolute;left:-9999px">Off screen text</p>
        <p style="position:absolute;top:-400px">Above the page text</p>
        <p style="text-indent:-9999px">Indented away text</p>
        <p style="font-size:1px">One pixel text</p>
        <div style="height:1px;overflow:hidden"><p>Sliver box text</p></div>
        <div style="width:0;height:0;overflow:hidden">Zero box text</div>
        <span style="position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0,0,0,0)">Clipped text</span>
        <p style="clip-path:inset(50%)">Clip path text</p>
        <div style="background:#fff"><p style="color:#fff">Background colour text</p></div>
        <div style="background:rgb(20,60,120)"><p style="color:rgb(21,60,120)">Navy on navy text</p></div>
        <p style="color:transparent">Transparent text</p>
        <div style="opacity:0"><p>Opacity zero text</p><button>Faded button</button></div>
        <div style="opacity:0.2"><p style="opacity:0.2">Faint text</p></div>
        <div style="height:30px;overflow:hidden"><p style="margin:0;height:30px">Clipped box shows</p>
          <p>Cut off below text</p></div>
        <img alt="Tiny image text" width="1" height="1"
             src="data:image/gif;base64,R0lGODlhAQABAAAAACwAAAAAAQABAAA=">
        <!-- Comment text -->
        <p style="color:#999">Grey note stays.</p>
        <div class="message">A message in a plain <b>box</b> stays.<br>Its second line too.</div>
        <table><tr><th>Ferry</th><th>Leaves</th><th>Fare</th></tr>
          <tr><td>Island</td><td>09:00</td><td>12 euros</td></tr><tr><td>Coast</td><td></td><td>8 euros</td></tr></table>
        <pre><code>def fare(adults, children):
    return adults * 12 + children * 5
</code></pre>
        <div style="background:#222;color:#eee"><p>Dark section stays.</p></div>
        <h2 style="color:transparent;background:linear-gradient(red,blue);-webkit-background-clip:text">Gradient
          heading stays.</h2>
        <div style="height:40px;overflow:auto"><p>First line</p><p>Second line</p><p>Scrolled box stays.</p></div>
        <div style="height:2000px"></div><p>Below the fold stays.</p>
        <script>
          const c = document.getElementById('sign').getContext('2d');
          c.fillStyle = 'white'; c.fillRect(0, 0, 700, 90);
          c.fillStyle = 'black'; c.font = 'bold 44px "DejaVu Sans"';
          c.fillText('LIGHTHOUSE TOURS', 10, 60);
        </script></body></html>)page");
    const Uuid id = open(server.url("/article"));
    // The password field holds its value, so the page could read it.
    ASSERT_EQ(pageValue(content_->coordinator().existingWebView(id), "document.getElementById('pw').value"),
              "hunter2-secret");

    const auto context = contextOf(id);
    ASSERT_TRUE(context && context->text);
    // The title is served with blanks around it and must come back without them.
    EXPECT_EQ(context->title, "Harbour guide");
    EXPECT_EQ(context->url, server.url("/article"));
    const std::string& text = *context->text;
    // The context is one text with headed sections; these calls cut out each part so that a phrase
    // can be looked for where it belongs.
    const auto page = KivoContextSections::semanticPageText(text);
    const auto controls = KivoContextSections::visibleControlsSection(text);
    const auto recognized = KivoContextSections::visibleOCRSection(text);

    // The page's title comes first and its meta description next, each followed by an empty line.
    EXPECT_TRUE(text.starts_with("Full page semantic text:\nHarbour guide\n\nWhere the boats go\n\n"))
        << text;
    for (const char* shown :
         {"The ferry leaves at nine.", "Boxless wrapper text stays.", "input: Username",
          "button: Book a seat", "Link: Timetable", "Clipped box shows", "button: Search", "Grey note stays.",
          "Dark section stays.", "Gradient heading stays.", "Scrolled box stays.", "Below the fold stays.",
          "A message in a plain box stays.\nIts second line too.",
          "Ferry | Leaves | Fare\nIsland | 09:00 | 12 euros\nCoast | | 8 euros\n",
          "def fare(adults, children):\n    return adults * 12 + children * 5"})
        EXPECT_TRUE(contains(page, shown)) << shown << " in " << text;
    // What a user cannot see, however it is hidden, reaches neither the
    // assistant nor the agent's planner.
    const char* hiddenTexts[] = {
        "Hidden attribute text",  "Display none text",   "Styled away text",     "Ghost button",
        "Invisible text",         "Aria hidden text",    "Framed harbour words", "Framed link",
        "Off screen text",        "Above the page text", "Indented away text",   "One pixel text",
        "Sliver box text",        "Zero box text",       "Clipped text",         "Clip path text",
        "Background colour text", "Navy on navy text",   "Transparent text",     "Opacity zero text",
        "Faded button",           "Faint text",          "Cut off below text",   "Tiny image text",
        "Comment text",           "hidden label text"};
    // The planner's page is a separate reading with its own text and controls, so the hidden texts
    // are looked for there as well.
    const auto planners = pageOf(id);
    ASSERT_TRUE(planners);
    // Shows that the planner's text was really read, without which the absences below would prove
    // nothing.
    EXPECT_NE(planners->text.find("The ferry leaves at nine."), std::string::npos) << planners->text;
    for (const char* hidden : hiddenTexts) {
        EXPECT_FALSE(contains(page, hidden)) << hidden;
        EXPECT_FALSE(contains(controls, hidden)) << hidden;
        EXPECT_EQ(planners->text.find(hidden), std::string::npos) << hidden;
        for (const auto& control : planners->controls)
            EXPECT_EQ(control.label.find(hidden), std::string::npos) << hidden;
    }
    // The bracket must follow the label directly, so the text hidden inside the button has not
    // been added to its name.
    EXPECT_TRUE(contains(controls, "- button: Search [")) << text;
    // The password field is listed by its type and label, without its value.
    for (const char* control : {"- input (password): Password", "- button: Book a seat", "- a: Timetable"})
        EXPECT_TRUE(contains(controls, control)) << control << " in " << text;
    // The page gives the link as /timetable; the section must hold the full address.
    EXPECT_TRUE(contains(controls, "[url: " + server.url("/timetable") + "]"));
    // The sign exists only as pixels: the picture of the page is read too.
    ASSERT_TRUE(recognized) << text;
    // Lowered first, so that letters recognised in the wrong case do not fail the test.
    EXPECT_TRUE(contains(lowercased(*recognized), "lighthouse tours")) << *recognized;
    // Searches the whole context rather than one section, so the value may not turn up in the
    // recognised text either.
    EXPECT_EQ(text.find("hunter2-secret"), std::string::npos);
}

// The text, the title and the address are all moving while the context is gathered, so parts read
// at different moments would disagree.
TEST_F(PageContextWindowTest, APageThatChangesWhileItIsReadGivesOneWholeContext) {
    // The page rewrites itself every few milliseconds, title included, and
    // moves its address within the page.
    server.serve("/busy", R"(<html><head><title>Busy 0</title></head><body>
        <h1>Stable heading</h1><button>Refresh</button><ul id="feed"></ul>
        <script>
          let n = 0;
          setInterval(() => {
            n += 1;
            const feed = document.getElementById('feed');
            const item = document.createElement('li');
            item.textContent = 'Update ' + n;
            feed.prepend(item);
            if (feed.children.length > 40) feed.lastElementChild.remove();
            document.title = 'Busy ' + n;
            history.replaceState(null, '', '/busy?n=' + n);
          }, 5);
        </script></body></html>)");
    const Uuid id = open(server.url("/busy"));
    // The tab follows the page's title while the page keeps drawing.
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            const auto& tabs = store().tabs();
            return std::any_of(tabs.begin(), tabs.end(), [&](const BrowserTab& tab) {
                return tab.id == id && tab.title.starts_with("Busy ");
            });
        },
        20));
    const auto context = contextOf(id);
    ASSERT_TRUE(context && context->text);
    const std::string& text = *context->text;
    // The number cannot be known in advance, so only the fixed part of the title is checked here.
    EXPECT_TRUE(text.starts_with("Full page semantic text:\nBusy ")) << text;
    EXPECT_TRUE(contains(KivoContextSections::semanticPageText(text), "Stable heading")) << text;
    EXPECT_TRUE(contains(KivoContextSections::semanticPageText(text), "Update ")) << text;
    EXPECT_TRUE(contains(KivoContextSections::visibleControlsSection(text), "- button: Refresh")) << text;
    // Each section once, in order.
    const auto controlsAt = text.find(KivoContextSections::controlsHeading);
    ASSERT_NE(controlsAt, std::string::npos);
    // The search resumes one character past the first heading, so any second copy is found.
    EXPECT_EQ(text.find(KivoContextSections::controlsHeading, controlsAt + 1), std::string::npos);
    const auto recognizedAt = text.find(KivoContextSections::recognizedTextHeading);
    // The picture may give no text at all, so the order is checked only when that section is
    // there.
    if (recognizedAt != std::string::npos) {
        EXPECT_GT(recognizedAt, controlsAt);
    }
    // The title is the one the text was read with; the address the page's.
    ASSERT_TRUE(context->title && context->title->starts_with("Busy ")) << context->title.value_or("-");
    // Had the title been read later than the text, say "Busy 13" against "Busy 12", this would
    // fail. The newline matters too: without it "Busy 1" would also match a text that starts with
    // "Busy 12".
    EXPECT_TRUE(text.starts_with("Full page semantic text:\n" + *context->title + "\n")) << *context->title;
    // Compared by its start only, as the number in the address moves on independently of the text.
    EXPECT_TRUE(context->url && context->url->starts_with(server.url("/busy"))) << context->url.value_or("-");
}

TEST_F(PageContextWindowTest, TheStoreDescribesThePageAndCarriesOutCheckedSteps) {
    // The button copies the field's value into the title, so a single look at the title later
    // proves both the filling and the click.
    server.serve("/shop", R"(<html><head><title>  Harbour shop  </title></head><body>
        <h1>Harbour shop</h1><p>Ferry tickets for the islands.</p>
        <label for="who">Traveller</label><input id="who">
        <button id="add" onclick="document.title = 'Added ' + document.getElementById('who').value">Add ticket</button>
        <a href="/timetable">Timetable</a></body></html>)");
    server.serve("/timetable", "<html><head><title>Timetable</title></head><body><p>Nine.</p></body></html>");
    const Uuid id = open(server.url("/shop"));
    // The title the store keeps for the tab is the one the planner is told.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const auto& tabs = store().tabs();
            return std::any_of(tabs.begin(), tabs.end(), [&](const BrowserTab& tab) {
                // Searched for rather than compared, so blanks the store may have kept around the
                // title do not matter. The planner's title below must be exact.
                return tab.id == id && tab.title.find("Harbour shop") != std::string::npos;
            });
        },
        20));

    const auto page = pageOf(id);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, "Harbour shop");
    EXPECT_EQ(page->url, server.url("/shop"));
    EXPECT_NE(page->text.find("Ferry tickets for the islands."), std::string::npos) << page->text;
    std::vector<std::string> labels;
    for (const auto& control : page->controls)
        labels.push_back(control.label);
    // The controls come in the order of the page, and the field takes its name from the label that
    // points to it.
    EXPECT_EQ(labels, (std::vector<std::string>{"Traveller", "Add ticket", "Timetable"}));

    // The same reading of the page serves every step here. Filling the field, and even the click
    // that changes the title, must not make it out of date.
    const auto filled = perform(step(*page, PageActionKind::fill, "Traveller", "Ada"), *page, id);
    EXPECT_FALSE(filled.isFailure()) << filled.message();
    const auto added = perform(step(*page, PageActionKind::click, "Add ticket"), *page, id);
    EXPECT_FALSE(added.isFailure()) << added.message();
    // "Added Ada" needs both steps in this order; a click before the filling would have left the
    // name out.
    EXPECT_EQ(pageValue(view(id), "document.title"), "Added Ada");

    // A navigation is loaded by the store, which names where it went.
    const auto navigated = perform(step(*page, PageActionKind::navigate, "Timetable"), *page, id);
    // The message holds the full address, worked out from the link's relative one.
    EXPECT_EQ(navigated.message(), "Navigated to " + server.url("/timetable") + ".");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // Path and state are read in one string, so the old page cannot pass: it would give
            // "/shopcomplete". The step may be answered before the new page has loaded, hence the
            // wait.
            return pageValue(view(id), "location.pathname + document.readyState") == "/timetablecomplete";
        },
        20));
    // A step planned on the page that was left runs nothing.
    const auto late = perform(step(*page, PageActionKind::click, "Add ticket"), *page, id);
    EXPECT_TRUE(late.isFailure());
    EXPECT_EQ(late.message(), "Orvane stopped because the page changed after it was inspected.");
    // Had the click run after all, the title would start with "Added".
    EXPECT_EQ(pageValue(view(id), "document.title"), "Timetable");
}

} // namespace

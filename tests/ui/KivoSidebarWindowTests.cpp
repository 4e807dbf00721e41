// A question to the assistant as the program builds it: Ctrl+E opens the
// panel, the question is typed into its field and sent with Return, and the
// real hosted service answers from the text of the page shown; a task asks
// for the tab in a dialog of the window.

#include "server/ProviderStandIn.h"
#include "services/cloud/AccountKeychain.h"
#include "stores/BrowserStore.h"
#include "stores/KivoSidebarModel.h"
#include "stores/PageStateModel.h"
#include "stores/SpaceSetupModel.h"
#include "stores/UserStore.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/FirstRun.h"
#include "support/KeychainWrites.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowScreenshot.h"
#include "views/assistant/AISidebarMessageRow.h"
#include "views/assistant/KivoSidebarView.h"
#include "web/WebViewCoordinator.h"

#include "endpoints/TestCloudEndpoints.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

class KivoSidebarWindowTest : public ApplicationWindowTest {
protected:
    // The real service with an anonymous session stored, and a window past its
    // first run; its provider a stand-in at the address given, else none.
    void start(const std::string& provider = {}, int height = 800) {
        service =
            std::make_unique<CloudServiceProcess>(CloudServiceProcess::askingProvider(env.root(), provider));
        endpoints =
            std::make_unique<ScopedCloudEndpoints>(CloudEndpoints{service->baseURL(), {}, 10s, 10s, 10s});
        CloudHttpClient client;
        const std::string token =
            client.post(service->url("auth/sign-in/anonymous")).header("set-auth-token");
        ASSERT_FALSE(token.empty());
        ASSERT_TRUE(saveSessionToken(token));
        openWindow(1200, height);
        if (HasFatalFailure() || IsSkipped())
            return;
        walkFirstRun(content->windowModel());
    }
    // Opens the page and waits until it has loaded under that title.
    void show(const std::string& url, const std::string& title) {
        BrowserStore& store = content->store();
        const BrowserTab tab = store.newTab(*Url::parse(url));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto active = store.activeTab();
                return active && active->id == tab.id &&
                       !content->windowModel().pageState().isLoading(active->id) && active->title == title;
            },
            20));
    }
    // Ctrl+E, then the question typed into the panel's field and sent with Return.
    void ask(const std::string& question) {
        xdotool("key ctrl+e");
        Gtk::Widget* field = named("agent-input-field");
        ASSERT_TRUE(field) << "the panel did not open";
        ASSERT_TRUE(runMainLoopUntil([&] { return kivoSidebar().isPromptFocused(); }, 5));
        click(*field);
        xdotool("type --delay 20 '" + question + "'");
        xdotool("key Return");
    }
    KivoSidebarModel& kivoSidebar() { return content->windowModel().kivoSidebar(); }
    // Until the first question's reply has ended.
    void waitForTheReply() {
        auto& model = kivoSidebar();
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return model.messages().size() == 2 && !model.messages().back().isStreaming; }, 30))
            << model.uiTestingAgentState();
    }
    void keepScreenshot(const std::string& name) {
        if (const char* folder = std::getenv("ORVANE_SCREENSHOT_DIR"))
            if (auto shot = screenshot(*window))
                shot->save_to_png((std::filesystem::path(folder) / name).string());
    }

    std::unique_ptr<CloudServiceProcess> service;
    std::unique_ptr<ScopedCloudEndpoints> endpoints;
};

TEST_F(KivoSidebarWindowTest, AQuestionTypedIntoThePanelIsAnsweredFromThePage) {
    LocalHttpServer pages;
    pages.serve("/library",
                "<html><head><title>Opening hours</title></head><body><h1>Opening hours</h1>"
                "<p>The library opens at nine on weekdays.</p><p>The cafe serves soup.</p></body></html>");
    start();
    if (HasFatalFailure() || IsSkipped())
        return;
    show(pages.url("/library"), "Opening hours");
    // The composer's chip for the page relabels itself when the page retitles.
    xdotool("key ctrl+e");
    ASSERT_TRUE(named("agent-input-field")) << "the panel did not open";
    auto chipTitled = [&](const std::string& title) -> Gtk::Widget* {
        auto* row = named("agent-context-chips", 0);
        for (auto* chip = row ? row->get_first_child() : nullptr; chip; chip = chip->get_next_sibling()) {
            std::function<bool(Gtk::Widget&)> shows = [&](Gtk::Widget& widget) {
                auto* label = dynamic_cast<Gtk::Label*>(&widget);
                if (label && label->has_css_class("kivo-chip-title") && label->get_text().raw() == title)
                    return true;
                for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                    if (shows(*child))
                        return true;
                return false;
            };
            if (shows(*chip))
                return chip;
        }
        return nullptr;
    };
    Gtk::Widget* chip = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (chip = chipTitled("Opening hours")); }, 5));
    webkit_web_view_evaluate_javascript(
        content->coordinator().existingWebView(*content->store().activeTabID()),
        "document.title = 'Library hours'", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return chipTitled("Library hours") != nullptr; }, 5));
    EXPECT_EQ(chipTitled("Library hours"), chip) << "the same chip, relabelled";
    xdotool("key ctrl+e");
    ASSERT_TRUE(runMainLoopUntil([&] { return !named("agent-input-field", 0); }, 5));
    ask("When does the library open?");
    auto& model = kivoSidebar();
    auto* panel = dynamic_cast<views::KivoSidebarView*>(named("agent-sidebar"));
    ASSERT_TRUE(panel);
    // The reply's row is made once and grows in place as the text streams in.
    views::AISidebarMessageRow* replyRow = nullptr;
    bool sameRow = true;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            if (model.messages().size() == 2) {
                auto* row = panel->row(model.messages().back().id);
                if (row && !model.messages().back().text.empty()) {
                    sameRow = sameRow && (!replyRow || replyRow == row);
                    replyRow = row;
                }
            }
            return model.messages().size() == 2 && !model.messages().back().isStreaming;
        },
        30))
        << model.uiTestingAgentState();
    EXPECT_EQ(model.messages().front().text, "When does the library open?");
    const std::string answer = model.messages().back().text;
    EXPECT_NE(answer.find("opens at nine"), std::string::npos) << answer;
    EXPECT_TRUE(replyRow && sameRow) << "one row for the reply from its first piece on";
    auto* shown = dynamic_cast<Gtk::Label*>(named("agent-message-text"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->get_text().raw(), answer);
    EXPECT_TRUE(named("agent-feedback-up")) << "a finished reply has its actions";
    keepScreenshot("kivo-sidebar-answer.png");
    // The same conversation in the dark scheme.
    content->windowModel().spaceSetup().previewSpaceThemeAppearance(SpaceThemeAppearance::dark);
    ASSERT_TRUE(runMainLoopUntil([&] { return window->has_css_class("orvane-dark"); }, 5));
    runMainLoopFor(0.3);
    keepScreenshot("kivo-sidebar-answer-dark.png");
}

// Asked about a page and closed it with Ctrl+W before the reply came: the
// reply still comes, whole.
TEST_F(KivoSidebarWindowTest, AReplyGoesOnAfterItsTabIsClosed) {
    LocalHttpServer pages;
    pages.serve("/soup", "<html><head><title>Leek soup</title></head><body><p>The soup simmers for an "
                         "hour.</p></body></html>");
    std::atomic<bool> asked = false;
    std::atomic<bool> released = false;
    ProviderStandIn provider;
    // The provider holds its answer until the tab is gone.
    provider.respondWith([&](const ProviderStandIn::Request&) -> std::optional<ProviderStandIn::Answer> {
        asked = true;
        for (int i = 0; i < 300 && !released; ++i)
            std::this_thread::sleep_for(100ms);
        return ProviderStandIn::eventsAnswer(
            {{{"type", "response.output_text.delta"}, {"delta", "It simmers for an hour."}},
             {{"type", "response.completed"}, {"response", nlohmann::json::object()}}});
    });
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } releaseOnExit{released};
    start(provider.baseURL());
    if (HasFatalFailure() || IsSkipped())
        return;
    show(pages.url("/soup"), "Leek soup");
    const Uuid soup = *content->store().activeTabID();
    ask("How long does it simmer?");
    ASSERT_TRUE(runMainLoopUntil([&] { return asked.load(); }, 30)) << kivoSidebar().uiTestingAgentState();
    xdotool("key ctrl+w");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const auto& tabs = content->store().tabs();
            return std::none_of(tabs.begin(), tabs.end(),
                                [&](const BrowserTab& tab) { return tab.id == soup; });
        },
        5))
        << "Ctrl+W did not close the tab";
    released = true;
    auto& model = kivoSidebar();
    ASSERT_NO_FATAL_FAILURE(waitForTheReply());
    EXPECT_EQ(model.messages().back().text, "It simmers for an hour.");
}

// The provider fails partway through its answer: what the panel already
// showed stays, and says that the rest is missing.
TEST_F(KivoSidebarWindowTest, AReplyTheProviderBreaksOffKeepsWhatItShowed) {
    LocalHttpServer pages;
    pages.serve("/soup", "<html><head><title>Leek soup</title></head><body><p>The soup simmers for an "
                         "hour.</p></body></html>");
    ProviderStandIn provider;
    provider.answerEvents(
        {{{"type", "response.output_text.delta"}, {"delta", "The soup simmers for an hour, and then"}},
         {{"type", "response.failed"}, {"response", nlohmann::json::object()}}});
    start(provider.baseURL());
    if (HasFatalFailure() || IsSkipped())
        return;
    show(pages.url("/soup"), "Leek soup");
    ask("How long does it simmer?");
    ASSERT_NO_FATAL_FAILURE(waitForTheReply());
    EXPECT_EQ(kivoSidebar().messages().back().text,
              "The soup simmers for an hour, and then\n\nThe reply was cut off before it was finished. Ask "
              "again to get the whole answer.");
}

// A long reply, streamed in many pieces, is shown whole in the panel, in
// parts cut at its line breaks.
TEST_F(KivoSidebarWindowTest, ALongReplyIsShownWholeInParts) {
    LocalHttpServer pages;
    pages.serve("/story", "<html><head><title>Story</title></head><body><p>Once.</p></body></html>");
    std::string answer;
    std::vector<nlohmann::json> events;
    for (int line = 0; line < 300; ++line) {
        const std::string piece = "Line " + std::to_string(line) + " of a long answer.\n";
        answer += piece;
        events.push_back({{"type", "response.output_text.delta"}, {"delta", piece}});
    }
    events.push_back({{"type", "response.completed"}, {"response", nlohmann::json::object()}});
    ProviderStandIn provider;
    provider.answerEvents(events);
    start(provider.baseURL());
    if (HasFatalFailure() || IsSkipped())
        return;
    show(pages.url("/story"), "Story");
    ask("Tell the whole story");
    auto& model = kivoSidebar();
    ASSERT_NO_FATAL_FAILURE(waitForTheReply());
    EXPECT_EQ(model.messages().back().text, answer);
    std::string shown;
    int parts = 0;
    auto readShown = [&] {
        shown.clear();
        parts = 0;
        // The reply's first part may be scrolled out of sight above: it is
        // looked for in the tree, not on the screen.
        for (auto* part = findNamed(*window, "agent-message-text"); part;
             part = part->get_next_sibling(), ++parts)
            if (auto* label = dynamic_cast<Gtk::Label*>(part))
                shown += (parts ? "\n" : "") + label->get_text().raw();
        return shown == answer;
    };
    EXPECT_TRUE(runMainLoopUntil(readShown, 10));
    EXPECT_GT(parts, 1);
    EXPECT_EQ(shown, answer);
}

// A task: the reply asks for the tab, "Allow This Task" lets the agent click
// the page's button, and the page shows that it was clicked.
TEST_F(KivoSidebarWindowTest, AnAllowedTaskClicksThePagesButton) {
    LocalHttpServer pages;
    pages.serve("/more", "<html><head><title>Article</title></head><body><p>Part one.</p>"
                         "<button onclick=\"document.title='Expanded'\">Show more</button></body></html>");
    start();
    if (HasFatalFailure() || IsSkipped())
        return;
    show(pages.url("/more"), "Article");
    ask("click Show more");
    auto& model = kivoSidebar();
    ASSERT_TRUE(runMainLoopUntil([&] { return model.pendingBrowserControl().has_value(); }, 30))
        << model.uiTestingAgentState();
    Gtk::Widget* allow = named("agent-allow-task-button");
    ASSERT_TRUE(allow) << "the permission dialog";
    EXPECT_TRUE(named("kivo-page-action-permission-message"));
    keepScreenshot("kivo-sidebar-permission.png");
    click(*allow);
    EXPECT_TRUE(runMainLoopUntil([&] { return !named("agent-allow-task-button", 0); }, 5)) << "it closes";
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !model.isResolvingPageAction() && model.messages().size() == 3; }, 60))
        << model.uiTestingAgentState();
    EXPECT_TRUE(runMainLoopUntil([&] { return content->store().activeTab()->title == "Expanded"; }, 10))
        << model.uiTestingAgentState();
    keepScreenshot("kivo-sidebar-task.png");
}

// A reply's menu open under the resting pointer when the window closes, as
// the window manager closes it: the window, the menu and everything in them
// go, and GTK's tooltip timer, started on the menu, finds nothing gone
// astray (a critical fails the test).
TEST_F(KivoSidebarWindowTest, AWindowClosedWithAMenuOpenOverItsConversationGoesWhole) {
    LocalHttpServer pages;
    pages.serve("/library", "<html><head><title>Opening hours</title></head><body>"
                            "<p>The library opens at nine on weekdays.</p></body></html>");
    start();
    if (HasFatalFailure() || IsSkipped())
        return;
    show(pages.url("/library"), "Opening hours");
    ask("When does the library open?");
    ASSERT_NO_FATAL_FAILURE(waitForTheReply());
    Gtk::Widget* reply = named("agent-message-text");
    ASSERT_TRUE(reply);
    click(*reply, std::pair{8.0, reply->get_height() / 2.0}, 3);
    GtkWidget* menu = nullptr;
    std::function<GtkWidget*(GtkWidget*)> openPopover = [&](GtkWidget* root) -> GtkWidget* {
        for (auto* child = gtk_widget_get_first_child(root); child;
             child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child))
                return child;
            if (auto* found = openPopover(child))
                return found;
        }
        return nullptr;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return (menu = openPopover(GTK_WIDGET(content->gobj()))); }, 5))
        << "the reply's menu did not open";
    // The pointer moves onto the menu and rests there.
    ASSERT_EQ(std::system("xdotool mousemove_relative 0 24 >/dev/null 2>&1"), 0);
    runMainLoopFor(0.1);
    bool windowGone = false, menuGone = false;
    auto gone = +[](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; };
    g_object_weak_ref(G_OBJECT(window->gobj()), gone, &windowGone);
    g_object_weak_ref(G_OBJECT(menu), gone, &menuGone);
    closeWindow();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(runMainLoopUntil([&] { return windowGone && menuGone; }, 5))
        << "still alive after the close: window " << !windowGone << ", menu " << !menuGone;
    // Past GTK's tooltip delay, which started when the pointer came onto the menu.
    runMainLoopFor(0.7);
}

// A question about the page shown and a long tab mentioned with "@": the
// request carries both pages whole enough to answer from, their ends too.
TEST_F(KivoSidebarWindowTest, AQuestionAboutTwoLongTabsCarriesBoth) {
    LocalHttpServer pages;
    for (const std::string name : {"Alpha", "Bravo"}) {
        std::string body;
        for (int i = 0; i < 150; ++i)
            body += "<p>" + name + " paragraph " + std::to_string(i) +
                    " tells of gardens, hedges, soil and the long seasons of the year.</p>";
        pages.serve("/" + name, "<html><head><title>Page " + name + "</title></head><body>" + body +
                                    "<p>The code of " + name + " is " + name + "-42.</p></body></html>");
    }
    ProviderStandIn provider;
    provider.answerEvents({{{"type", "response.output_text.delta"}, {"delta", "Both codes."}},
                           {{"type", "response.completed"}, {"response", nlohmann::json::object()}}});
    start(provider.baseURL());
    if (HasFatalFailure() || IsSkipped())
        return;
    show(pages.url("/Bravo"), "Page Bravo");
    show(pages.url("/Alpha"), "Page Alpha");
    xdotool("key ctrl+e");
    Gtk::Widget* field = named("agent-input-field");
    ASSERT_TRUE(field) << "the panel did not open";
    auto& model = kivoSidebar();
    ASSERT_TRUE(runMainLoopUntil([&] { return model.isPromptFocused(); }, 5));
    click(*field);
    xdotool("type --delay 20 'What are the codes here and in @Bravo'");
    ASSERT_TRUE(runMainLoopUntil([&] { return model.isMentionMenuPresented(); }, 5));
    xdotool("key Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return model.mentionedContext().size() == 1; }, 5));
    xdotool("key Return");
    ASSERT_NO_FATAL_FAILURE(waitForTheReply());
    const auto asked = provider.requests();
    ASSERT_EQ(asked.size(), 1u);
    const std::string sent = asked.front().body.dump();
    for (const std::string name : {"Alpha", "Bravo"}) {
        EXPECT_NE(sent.find("Title: Page " + name), std::string::npos) << name;
        EXPECT_NE(sent.find(name + " paragraph 0 "), std::string::npos) << name;
        EXPECT_NE(sent.find("The code of " + name + " is " + name + "-42."), std::string::npos) << name;
    }
}

// A conversation a little longer than the panel, its end in view, and the
// page split in two: the page's chip comes back above the prompt and the
// composer grows, and the last reply stays in view instead of going under it.
TEST_F(KivoSidebarWindowTest, TheLastReplyStaysInViewWhenTheComposerGrows) {
    LocalHttpServer pages;
    pages.serve("/story", "<html><head><title>Story</title></head><body><p>Once.</p></body></html>");
    ProviderStandIn provider;
    provider.answerEvents({{{"type", "response.output_text.delta"}, {"delta", "A short answer."}},
                           {{"type", "response.completed"}, {"response", nlohmann::json::object()}}});
    start(provider.baseURL(), 560);
    if (HasFatalFailure() || IsSkipped())
        return;
    show(pages.url("/story"), "Story");
    auto& model = kivoSidebar();
    ask("Question 1");
    ASSERT_NO_FATAL_FAILURE(waitForTheReply());
    auto* panel = dynamic_cast<views::KivoSidebarView*>(named("agent-sidebar"));
    ASSERT_TRUE(panel);
    auto* scroller = gtk_widget_get_ancestor(named("agent-message-list")->gobj(), GTK_TYPE_SCROLLED_WINDOW);
    ASSERT_TRUE(scroller);
    // How far the last reply's end lies below the list's visible area (0 when in view).
    auto hiddenBelow = [&] {
        auto* reply = panel->row(model.messages().back().id);
        graphene_rect_t bounds;
        if (!reply || !gtk_widget_compute_bounds(reply->Gtk::Widget::gobj(), scroller, &bounds))
            return 1e6;
        return std::max(0.0, double(bounds.origin.y + bounds.size.height) - gtk_widget_get_height(scroller));
    };
    auto overflows = [&] {
        auto* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
        return gtk_adjustment_get_upper(adjustment) > gtk_adjustment_get_page_size(adjustment);
    };
    for (int question = 2; question < 12 && !overflows(); ++question) {
        click(*named("agent-input-field"));
        xdotool("type --delay 20 'Question " + std::to_string(question) + "'");
        xdotool("key Return");
        const std::size_t count = std::size_t(question) * 2;
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return model.messages().size() == count && !model.messages().back().isStreaming; }, 30));
        runMainLoopFor(0.3);
    }
    ASSERT_TRUE(overflows());
    ASSERT_TRUE(runMainLoopUntil([&] { return hiddenBelow() < 1; }, 5)) << hiddenBelow();
    const int shownHeight = gtk_widget_get_height(scroller);
    content->store().toggleSplitView();
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_height(scroller) < shownHeight; }, 5))
        << "the composer did not grow";
    runMainLoopFor(0.3);
    EXPECT_LT(hiddenBelow(), 1);
}

} // namespace

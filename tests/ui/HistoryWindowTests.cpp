// The History view in the program's first window, over history made by
// loading pages served on 127.0.0.1, driven by real pointer and key input;
// website data cleared for a period in a real WebKit data store; and the
// site information of the page shown.

#include "app/OrvaneApplication.h"
#include "platform/Preferences.h"
#include "repositories/SqliteHistoryRepository.h"
#include "services/pages/WebsiteDataStoreRegistry.h"
#include "services/persistence/PersistenceService.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserStore.h"
#include "stores/BrowsingDataService.h"
#include "stores/ClearBrowsingDataPrompt.h"
#include "stores/CommandPaletteModel.h"
#include "stores/PageStateModel.h"
#include "stores/WindowPopoversModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/DrawnLooks.h"
#include "uisupport/WidgetSearch.h"
#include "views/history/HistoryView.h"
#include "views/ui/Accessibility.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"
#include "web/WebsiteDataCleaner.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The label on screen showing the text, under root.
Gtk::Label* findLabel(Gtk::Widget& root, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root);
        label && label->get_mapped() && label->get_width() > 0 && label->get_text().raw() == text)
        return label;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findLabel(*child, text))
            return found;
    return nullptr;
}

class HistoryWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        if (!hasXdotool())
            GTEST_SKIP() << "xdotool sends the input";
        env.setVariable("ORVANE_UI_TESTING", "1");
        Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
        Preferences::standard().setBool("Orvane.InitialOnboarding.TourCompleted", true);
        openWindow(1400, 900);
    }

    // Loads the address in the active tab; waits for the page's title when given one.
    void load(const std::string& url, const std::string& title = {}) {
        BrowserStore& store = content->store();
        store.navigateActiveTab(*Url::parse(url));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto tab = store.activeTab();
                return tab && tab->url && tab->url->absoluteString() == url &&
                       !content->windowModel().pageState().isLoading(tab->id) &&
                       (title.empty() || tab->title == title);
            },
            15));
    }
    views::HistoryView* historyView() {
        return dynamic_cast<views::HistoryView*>(findNamed(*content, "history-view"));
    }
    // Ctrl+Y, then the History view once its table shows the title and its
    // first page is in; null when that does not come.
    views::HistoryView* openHistoryShowing(const std::string& title) {
        xdotool("key ctrl+y");
        views::HistoryView* view = nullptr;
        if (!runMainLoopUntil([&] { return (view = historyView()) && view->get_mapped(); }, 5))
            return nullptr;
        Gtk::Widget& table = *findNamed(*view, "history-table");
        if (!runMainLoopUntil([&] { return findLabel(table, title) != nullptr; }, 10))
            return nullptr;
        runMainLoopUntil([&] { return !view->store().isLoading(); }, 5);
        return view;
    }

    // Visits "Visit 0" to "Visit count-1" of the shown Space, a second apart, the last newest.
    void recordVisits(int count) {
        const PersistenceService& persistence = app->services().persistence();
        const Uuid space = content->store().activeSpaceID(), tab = Uuid::random();
        const auto now = std::chrono::system_clock::now();
        for (int i = 0; i < count; ++i)
            persistence.recordVisit("Visit " + std::to_string(i),
                                    *Url::parse("http://127.0.0.1/visit/" + std::to_string(i)), tab, space,
                                    now - std::chrono::seconds(count - i));
        persistence.waitForPendingWrites();
    }

    // Whether a row's menu is up in the view.
    static bool rowMenuShown(Gtk::Widget& view) {
        auto* menu = findNamed(view, "history-context-menu");
        return menu && menu->get_mapped();
    }
    // One page loaded, then History showing it; null when that does not come.
    views::HistoryView* openHistoryOverOnePage() {
        server.serve("/one", "<html><head><title>First Page</title></head><body>1</body></html>");
        load(server.url("/one"), "First Page");
        app->services().persistence().waitForPendingWrites();
        return openHistoryShowing("First Page");
    }

    // The page's own load only: the program fetches pages for other needs too.
    void noteDocumentCookie(const LocalHttpServer::Request& request) {
        auto dest = request.headers.find("sec-fetch-dest");
        auto found = request.headers.find("cookie");
        if (dest != request.headers.end() && dest->second == "document")
            cookies.push_back(found == request.headers.end() ? "" : found->second);
    }

    // /set signs in with the cookie; /echo notes the cookie each load sends.
    void serveSignIn(const std::string& cookie) {
        server.route("/set", [cookie](const LocalHttpServer::Request&) {
            LocalHttpServer::Response response;
            response.body = "<html><head><title>set</title></head><body>set</body></html>";
            response.headers["Set-Cookie"] = cookie + "; Max-Age=3600; Path=/";
            return response;
        });
        server.route("/echo", [this](const LocalHttpServer::Request& request) {
            noteDocumentCookie(request);
            LocalHttpServer::Response response;
            response.body = "<html><head><title>echo</title></head><body>echo</body></html>";
            return response;
        });
    }
    // Clears as the prompt's Clear does, and waits for the end.
    void clearBrowsingData(HistoryClearRange range, const BrowsingDataService::Scope& scope) {
        app->services().persistence().waitForPendingWrites();
        bool finished = false;
        BrowsingDataService::clear(
            range, scope, true, std::make_shared<SqliteHistoryRepository>(app->services().persistence()),
            std::make_shared<WebsiteDataCleaner>(app->services().favicons()), [&](auto result) {
                EXPECT_TRUE(result);
                finished = true;
            });
        ASSERT_TRUE(runMainLoopUntil([&] { return finished; }, 15));
    }

    LocalHttpServer server;
    std::vector<std::string> cookies; // sent with each document load of /echo
};

} // namespace

TEST_F(HistoryWindowTest, LoadedPagesShowInTodaysSectionAndDeleteNeedsTheTable) {
    server.serve("/one", "<html><head><title>First Page</title></head><body>1</body></html>");
    server.serve("/two", "<html><head><title>Second Page</title></head><body>2</body></html>");
    load(server.url("/one"), "First Page");
    load(server.url("/two"), "Second Page");
    app->services().persistence().waitForPendingWrites();

    content->showHistory();
    views::HistoryView* view = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (view = historyView()) && view->get_mapped(); }, 5));
    Gtk::Widget& table = *findNamed(*view, "history-table");
    ASSERT_TRUE(runMainLoopUntil([&] { return findLabel(table, "Second Page") != nullptr; }, 10));
    EXPECT_TRUE(findLabel(table, "Last Visited Today"));
    EXPECT_TRUE(findLabel(table, "2 items"));
    EXPECT_TRUE(findLabel(table, "First Page"));
    EXPECT_EQ(view->store().visits().front().title(), "Second Page"); // newest first

    // Typing in the search field: Delete and Backspace edit the text only.
    // A reload (the visits' own writes announce a change) empties the
    // selection: click once the list has settled, again if one came between.
    auto selectSecondPage = [&] {
        runMainLoopUntil([&] { return !view->store().isLoading(); }, 5);
        runMainLoopFor(0.5);
        if (auto* label = findLabel(table, "Second Page"))
            click(*label);
        return runMainLoopUntil([&] { return view->store().selection().size() == 1u; }, 3);
    };
    ASSERT_TRUE(selectSecondPage() || selectSecondPage());
    click(*findNamed(*view, "history-search-field"));
    xdotool("key Delete BackSpace");
    runMainLoopUntil([&] { return !view->store().isLoading(); }, 2);
    EXPECT_EQ(view->store().visits().size(), 2u);

    // With the table focused, Delete removes the selected visit.
    click(*findLabel(table, "Second Page"));
    xdotool("key Delete");
    ASSERT_TRUE(runMainLoopUntil([&] { return view->store().visits().size() == 1; }, 10));
    EXPECT_EQ(view->store().visits().front().title(), "First Page");
    EXPECT_EQ(app->services().persistence().history("", std::nullopt, 10, 0).size(), 1u);

    // Escape closes the History view.
    click(*findLabel(table, "First Page"));
    xdotool("key Escape");
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->state().isHistoryPresented; }, 5));
}

// Ctrl+Y gives History the keyboard: Escape closes it at once, with no
// history yet as with visits.
TEST_F(HistoryWindowTest, HistoryOpenedWithCtrlYClosesWithEscape) {
    server.serve("/one", "<html><head><title>First Page</title></head><body>1</body></html>");
    for (const bool withVisits : {false, true}) {
        SCOPED_TRACE(withVisits ? "with a visit" : "no history yet");
        if (withVisits) {
            load(server.url("/one"), "First Page");
            app->services().persistence().waitForPendingWrites();
        }
        xdotool("key ctrl+y");
        views::HistoryView* view = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (view = historyView()) && view->get_mapped(); }, 5));
        ASSERT_TRUE(runMainLoopUntil([&] { return !view->store().isLoading(); }, 10));
        runMainLoopFor(0.3);
        Gtk::Widget* focus = window->get_focus();
        EXPECT_TRUE(focus && (focus == view || focus->is_ancestor(*view)))
            << "History does not have the keyboard";
        if (focus == view)
            EXPECT_EQ(views::accessibleLabel(*view), "History") << "a screen reader hears no name";
        xdotool("key Escape");
        EXPECT_TRUE(runMainLoopUntil([&] { return !content->state().isHistoryPresented; }, 5));
    }
}

// The window saving its workspace (here a folder opened) leaves the history
// as it was: the chosen visits stay chosen, for Delete to remove.
TEST_F(HistoryWindowTest, TheWindowsOwnSavesKeepTheChosenVisits) {
    server.serve("/one", "<html><head><title>First Page</title></head><body>1</body></html>");
    server.serve("/two", "<html><head><title>Second Page</title></head><body>2</body></html>");
    load(server.url("/one"), "First Page");
    load(server.url("/two"), "Second Page");
    BrowserFolder folder;
    folder.name = "Saved meanwhile";
    folder.spaceID = content->store().activeSpaceID();
    content->store().insertTabs({folder}, {});
    app->services().persistence().waitForPendingWrites();
    views::HistoryView* view = openHistoryShowing("First Page");
    ASSERT_TRUE(view);
    Gtk::Widget& table = *findNamed(*view, "history-table");
    runMainLoopFor(1.5);

    click(*findLabel(table, "First Page"));
    ASSERT_EQ(view->store().selection().size(), 1u);
    content->store().toggleFolderExpanded(folder.id);
    content->store().flushSession();
    app->services().persistence().waitForPendingWrites();
    runMainLoopFor(2);
    EXPECT_EQ(view->store().selection().size(), 1u) << "a save of the workspace reloaded the history";

    xdotool("key Delete");
    ASSERT_TRUE(runMainLoopUntil([&] { return view->store().visits().size() == 1; }, 10));
    EXPECT_EQ(view->store().visits().front().title(), "Second Page");
}

// Ctrl+click adds a visit to the selection and takes a selected one out;
// Delete then removes exactly the visits chosen.
TEST_F(HistoryWindowTest, CtrlClickChoosesTheVisitsToDelete) {
    for (const char* name : {"One", "Two", "Three"})
        server.serve(std::string("/") + name,
                     std::string("<html><head><title>") + name + "</title></head><body>x</body></html>");
    for (const char* name : {"One", "Two", "Three"})
        load(server.url(std::string("/") + name), name);
    app->services().persistence().waitForPendingWrites();
    views::HistoryView* view = openHistoryShowing("One");
    ASSERT_TRUE(view);
    Gtk::Widget& table = *findNamed(*view, "history-table");
    runMainLoopFor(1);

    auto selectedTitles = [&] {
        std::set<std::string> titles;
        for (const auto& visit : view->store().visits())
            if (view->store().selection().contains(visit.id()))
                titles.insert(visit.title());
        return titles;
    };
    auto ctrlClick = [&](const char* title) {
        xdotool("keydown ctrl");
        click(*findLabel(table, title));
        xdotool("keyup ctrl");
    };
    click(*findLabel(table, "One"));
    ASSERT_EQ(selectedTitles(), (std::set<std::string>{"One"}));
    ctrlClick("Three");
    EXPECT_EQ(selectedTitles(), (std::set<std::string>{"One", "Three"}));
    // A chosen visit's title and address stay as readable as the others'.
    runMainLoopFor(0.3);
    Shot shot = drawnShot(*window);
    ASSERT_TRUE(shot.texture);
    keepScreenshot(shot, "history-selection.png");
    auto texts = textContrasts(*window, table, shot);
    EXPECT_GE(texts.size(), 6u) << "three titles and their addresses";
    for (const auto& text : texts)
        EXPECT_GE(text.ratio, 4.5) << "\"" << text.text << "\"";
    ctrlClick("Two");
    ctrlClick("One");
    EXPECT_EQ(selectedTitles(), (std::set<std::string>{"Two", "Three"}));

    xdotool("key Delete");
    ASSERT_TRUE(runMainLoopUntil([&] { return view->store().visits().size() == 1; }, 10));
    EXPECT_EQ(view->store().visits().front().title(), "One");
}

// Today's long list reads its first page, and another only as the list's
// end comes into view: opening History does not read the whole history.
TEST_F(HistoryWindowTest, PagesAreReadAsTheListReachesItsEnd) {
    recordVisits(650);
    views::HistoryView* view = openHistoryShowing("Visit 649");
    ASSERT_TRUE(view);
    runMainLoopFor(2);
    EXPECT_EQ(view->store().visits().size(), 200u);

    click(*findLabel(*findNamed(*view, "history-table"), "Visit 649"));
    xdotool("key End");
    EXPECT_TRUE(runMainLoopUntil([&] { return view->store().visits().size() > 200; }, 10));
}

// Delete on a visit far down the list leaves the list where it was, with the
// keyboard on the visit that took the deleted one's place, so the next can go
// the same way; the last visit of a day hands it to the one above.
TEST_F(HistoryWindowTest, DeletingAVisitKeepsTheListsPlaceAndTheKeyboardThere) {
    recordVisits(60);
    views::HistoryView* view = openHistoryShowing("Visit 59");
    ASSERT_TRUE(view);
    Gtk::Widget& table = *findNamed(*view, "history-table");
    auto scrolled =
        dynamic_cast<Gtk::ScrolledWindow*>(findNamed(*view, "history-table-scroller"))->get_vadjustment();
    runMainLoopFor(0.5);
    // The row the keyboard is on shows the title.
    auto keyboardOn = [&](const std::string& title) {
        Gtk::Widget* focus = window->get_focus();
        return focus && focus->is_ancestor(table) && findLabel(*focus, title) != nullptr;
    };

    click(*findLabel(table, "Visit 59"));
    std::string downs = "key --delay 30";
    for (int step = 0; step < 40; ++step)
        downs += " Down";
    xdotool(downs);
    ASSERT_TRUE(runMainLoopUntil([&] { return keyboardOn("Visit 19"); }, 5));
    runMainLoopFor(0.3);
    const double before = scrolled->get_value();
    ASSERT_GT(before, 0) << "the list did not scroll";

    xdotool("key Delete");
    ASSERT_TRUE(runMainLoopUntil([&] { return view->store().visits().size() == 59u; }, 10));
    EXPECT_TRUE(runMainLoopUntil([&] { return keyboardOn("Visit 18"); }, 5))
        << "the keyboard left the deleted visit's place";
    runMainLoopFor(0.3);
    EXPECT_NEAR(scrolled->get_value(), before, 40) << "the list moved";

    // Down and Delete go on from there.
    xdotool("key Down Delete");
    ASSERT_TRUE(runMainLoopUntil([&] { return view->store().visits().size() == 58u; }, 10));
    EXPECT_TRUE(runMainLoopUntil([&] { return keyboardOn("Visit 16"); }, 5));

    // The last visit shown: the keyboard goes to the one above.
    xdotool("key End Delete");
    ASSERT_TRUE(runMainLoopUntil([&] { return view->store().visits().size() == 57u; }, 10));
    EXPECT_TRUE(runMainLoopUntil([&] { return keyboardOn("Visit 1"); }, 5));
}

// An older day's section opens and closes from the keyboard, so its visits
// can be reached without a pointer.
TEST_F(HistoryWindowTest, TheKeyboardOpensAndClosesADaysSection) {
    const PersistenceService& persistence = app->services().persistence();
    const Uuid space = content->store().activeSpaceID(), tab = Uuid::random();
    const auto now = std::chrono::system_clock::now();
    persistence.recordVisit("Newest", *Url::parse("http://127.0.0.1/newest"), tab, space, now);
    persistence.recordVisit("Days Ago", *Url::parse("http://127.0.0.1/days-ago"), tab, space,
                            now - std::chrono::hours(24 * 3));
    persistence.waitForPendingWrites();
    views::HistoryView* view = openHistoryShowing("Newest");
    ASSERT_TRUE(view);
    Gtk::Widget& table = *findNamed(*view, "history-table");
    runMainLoopFor(0.5);
    ASSERT_FALSE(findLabel(table, "Days Ago")) << "an older day starts closed";

    click(*findLabel(table, "Newest"));
    xdotool("key Down");
    runMainLoopFor(0.3);
    for (const char* keys : {"Right", "plus"}) {
        SCOPED_TRACE(keys);
        xdotool(std::string("key ") + keys);
        EXPECT_TRUE(runMainLoopUntil([&] { return findLabel(table, "Days Ago") != nullptr; }, 3));
        xdotool(std::string("key ") + (std::string(keys) == "Right" ? "Left" : "minus"));
        EXPECT_TRUE(runMainLoopUntil([&] { return findLabel(table, "Days Ago") == nullptr; }, 3));
    }
    // Open, the day's visit is the next row down and Return opens it.
    xdotool("key Right");
    ASSERT_TRUE(runMainLoopUntil([&] { return findLabel(table, "Days Ago") != nullptr; }, 3));
    xdotool("key Down Return");
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->state().isHistoryPresented; }, 5));
    auto active = content->store().activeTab();
    ASSERT_TRUE(active && active->url);
    EXPECT_EQ(active->url->absoluteString(), "http://127.0.0.1/days-ago");
}

// Closed days of hundreds of visits each: History reads pages until its rows
// fill the view, End reads the few more the list's new end needs, and the
// rows they bring push the list's end out of view, so History does not go on
// reading the whole history by itself; scrolling on reads on.
TEST_F(HistoryWindowTest, TheListsEndReadsOnlyWhatComesIntoView) {
    const PersistenceService& persistence = app->services().persistence();
    const Uuid space = content->store().activeSpaceID(), tab = Uuid::random();
    const auto now = std::chrono::system_clock::now();
    persistence.recordVisit("Newest", *Url::parse("http://127.0.0.1/newest"), tab, space, now);
    for (int i = 1; i < 20000; ++i) // 400 a day
        persistence.recordVisit("Visit " + std::to_string(i),
                                *Url::parse("http://127.0.0.1/visit/" + std::to_string(i)), tab, space,
                                now - std::chrono::seconds(216 * i));
    persistence.waitForPendingWrites();
    views::HistoryView* view = openHistoryShowing("Newest");
    ASSERT_TRUE(view);
    HistoryStore& store = view->store();
    // Settled: two seconds without a read.
    auto settle = [&] {
        std::size_t read = 0;
        return runMainLoopUntil(
            [&] {
                read = store.visits().size();
                runMainLoopFor(2);
                return !store.isLoading() && store.visits().size() == read;
            },
            30);
    };
    ASSERT_TRUE(settle());
    const std::size_t opened = store.visits().size();

    click(*findLabel(*findNamed(*view, "history-table"), "Newest"));
    xdotool("key End");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.visits().size() > opened; }, 10));
    ASSERT_TRUE(settle());
    const std::size_t atEnd = store.visits().size();
    EXPECT_LT(atEnd, 10000u);

    // The keyboard stays in the table though the paging row it was on went:
    // End again goes to the new end and reads on.
    xdotool("key End");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.visits().size() > atEnd; }, 10));
    ASSERT_TRUE(settle());
    const std::size_t atSecondEnd = store.visits().size();

    // The wheel brings the paging row back into view, and it reads on.
    for (int step = 0; step < 8; ++step)
        click(*findNamed(*view, "history-table-scroller"), std::nullopt, 5);
    EXPECT_TRUE(runMainLoopUntil([&] { return store.visits().size() > atSecondEnd; }, 10));
}

// A row's menu closed with Escape gives the keyboard back to History: the
// next Escape closes the view.
TEST_F(HistoryWindowTest, EscapeAfterARowsMenuClosesHistory) {
    views::HistoryView* view = openHistoryOverOnePage();
    ASSERT_TRUE(view);
    Gtk::Widget& table = *findNamed(*view, "history-table");
    runMainLoopFor(0.3);

    click(*findLabel(table, "First Page"), std::nullopt, 3);
    auto menuShown = [&] { return rowMenuShown(*view); };
    ASSERT_TRUE(runMainLoopUntil(menuShown, 5));
    xdotool("key Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !menuShown(); }, 5));
    EXPECT_TRUE(content->state().isHistoryPresented);
    runMainLoopFor(0.3);
    xdotool("key Escape");
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->state().isHistoryPresented; }, 5))
        << "focus on " << (window->get_focus() ? G_OBJECT_TYPE_NAME(window->get_focus()->gobj()) : "nothing");
}

// Deleting the last visits shown leaves the keyboard in History: the
// table that had it goes for the empty state, and Escape still closes the
// view.
TEST_F(HistoryWindowTest, EscapeAfterDeletingEveryVisitShownClosesHistory) {
    views::HistoryView* view = openHistoryOverOnePage();
    ASSERT_TRUE(view);
    Gtk::Widget& table = *findNamed(*view, "history-table");
    runMainLoopFor(0.5);

    click(*findLabel(table, "First Page"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->store().selection().size() == 1u; }, 3));
    xdotool("key Delete");
    auto* empty = findNamed(*view, "history-empty-state");
    ASSERT_TRUE(runMainLoopUntil([&] { return empty->get_mapped(); }, 10));
    runMainLoopFor(0.3);
    Gtk::Widget* focus = window->get_focus();
    EXPECT_TRUE(focus && (focus == view || focus->is_ancestor(*view))) << "History lost the keyboard";
    xdotool("key Escape");
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->state().isHistoryPresented; }, 5));
}

// Escape in the search field takes back what was typed, as the desktop's
// search fields do, and History stays; from the emptied field the next
// Escape closes it.
TEST_F(HistoryWindowTest, EscapeInTheSearchFieldEmptiesItBeforeClosingHistory) {
    views::HistoryView* view = openHistoryOverOnePage();
    ASSERT_TRUE(view);
    Gtk::Widget& table = *findNamed(*view, "history-table");
    xdotool("key ctrl+f");
    auto* field = dynamic_cast<Gtk::SearchEntry*>(findNamed(*view, "history-search-field"));
    ASSERT_TRUE(field);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return window->get_focus() && window->get_focus()->is_ancestor(*field); }, 5));
    xdotool("type --delay 30 nothing-like-it");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return view->store().searchText() == "nothing-like-it" && view->store().visits().empty(); },
        5));

    xdotool("key Escape");
    runMainLoopFor(0.5);
    ASSERT_TRUE(content->state().isHistoryPresented) << "Escape closed History with the search typed";
    EXPECT_EQ(std::string(field->get_text()), "");
    EXPECT_TRUE(runMainLoopUntil([&] { return findLabel(table, "First Page") != nullptr; }, 5));

    xdotool("key Escape");
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->state().isHistoryPresented; }, 5));
}

// The Menu key and Shift+F10 open the row's menu on the visit the keyboard
// is on, so Open in New Tab and Copy Address need no pointer.
TEST_F(HistoryWindowTest, TheMenuKeyOpensARowsMenu) {
    views::HistoryView* view = openHistoryOverOnePage();
    ASSERT_TRUE(view);
    Gtk::Widget& table = *findNamed(*view, "history-table");
    runMainLoopFor(0.5);
    click(*findLabel(table, "First Page"));
    auto menuShown = [&] { return rowMenuShown(*view); };
    for (const char* keys : {"Menu", "shift+F10"}) {
        SCOPED_TRACE(keys);
        xdotool(std::string("key ") + keys);
        ASSERT_TRUE(runMainLoopUntil(menuShown, 5));
        xdotool("key Escape");
        ASSERT_TRUE(runMainLoopUntil([&] { return !menuShown(); }, 5));
    }
    // It is the menu of that visit.
    xdotool("key Menu");
    ASSERT_TRUE(runMainLoopUntil(menuShown, 5));
    auto* menu = findNamed(*view, "history-context-menu");
    EXPECT_TRUE(runMainLoopUntil([&] { return findLabel(*menu, "Open in New Tab") != nullptr; }, 3));
    EXPECT_TRUE(findLabel(*menu, "Delete 1 Item"));
}

TEST_F(HistoryWindowTest, ClearingRemovesTheSpacesWebsiteData) {
    server.route("/set", [](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.body = "<html><body><script>localStorage.setItem('flavour', 'oat')</script></body></html>";
        response.headers["Set-Cookie"] = "flavour=oat; Max-Age=3600; Path=/";
        response.headers["Cache-Control"] = "max-age=3600";
        return response;
    });
    server.route("/echo", [this](const LocalHttpServer::Request& request) {
        noteDocumentCookie(request);
        LocalHttpServer::Response response;
        response.body =
            "<html><head><title>echo</title></head><body><script>"
            "document.title = 'stored:' + (localStorage.getItem('flavour') || '')</script></body></html>";
        return response;
    });
    BrowserStore& store = content->store();
    auto titleIs = [&](const std::string& title) {
        return runMainLoopUntil([&] { return store.activeTab() && store.activeTab()->title == title; }, 10);
    };
    const Uuid space = store.activeSpaceID();
    auto clear = [&](HistoryClearRange range) {
        bool finished = false;
        BrowsingDataService::clear(
            range, BrowsingDataService::Scope::space(space, store.dataStoreID(space)), true,
            std::make_shared<SqliteHistoryRepository>(app->services().persistence()),
            std::make_shared<WebsiteDataCleaner>(app->services().favicons()), [&](auto result) {
                EXPECT_TRUE(result);
                finished = true;
            });
        ASSERT_TRUE(runMainLoopUntil([&] { return finished; }, 15));
    };
    // The pages the disk cache keeps, which hold their addresses.
    auto cachedPages = [&] {
        int count = 0;
        std::error_code error;
        // The folder the store was made with: the process keeps its stores.
        const std::filesystem::path root = webkit_website_data_manager_get_base_cache_directory(
            webkit_network_session_get_website_data_manager(
                WebViewCoordinator::sharedDataStore(store.dataStoreID(space))));
        for (std::filesystem::recursive_directory_iterator entry(root, error), end; !error && entry != end;
             entry.increment(error))
            if (entry->is_regular_file() && entry->path().string().find("/Records/") != std::string::npos)
                ++count;
        return count;
    };
    load(server.url("/set"));
    load(server.url("/echo"));
    ASSERT_TRUE(titleIs("stored:oat"));
    ASSERT_EQ(cookies.back(), "flavour=oat");
    ASSERT_TRUE(runMainLoopUntil([&] { return cachedPages() > 0; }, 10));

    // The last hour: the visits, the page's stored data, the cookies of the
    // hosts visited and the cached pages go.
    app->services().persistence().waitForPendingWrites();
    clear(HistoryClearRange::lastHour);
    EXPECT_TRUE(app->services().persistence().history("", space, 10, 0).empty());
    EXPECT_EQ(cachedPages(), 0);
    const auto loads = cookies.size();
    load(server.url("/echo?1"));
    EXPECT_TRUE(titleIs("stored:"));
    ASSERT_EQ(cookies.size(), loads + 1);
    EXPECT_EQ(cookies.back(), "");

    // All history, the same again.
    load(server.url("/set"));
    clear(HistoryClearRange::all);
    load(server.url("/echo?2"));
    EXPECT_EQ(cookies.back(), "");
}

TEST_F(HistoryWindowTest, ClearingThisSpaceSignsOutTheSpacesSharingItsStore) {
    serveSignIn("desk=in");
    BrowserStore& store = content->store();
    // Opens the page in a new tab and waits for its document's title.
    auto open = [&](const std::string& path, const std::string& title) {
        const BrowserTab tab = store.newTab(*Url::parse(server.url(path)));
        return runMainLoopUntil(
            [&] {
                auto active = store.activeTab();
                return active && active->id == tab.id && active->title == title &&
                       !content->windowModel().pageState().isLoading(tab.id);
            },
            15);
    };
    const Uuid home = store.activeSpaceID();
    // Signed in within the hour in a Space that shares Home's store; Home visits nothing there.
    const BrowserSpace desk = store.createSpace({.name = "Desk", .dataStoreID = store.dataStoreID(home)});
    content->windowModel().palette().dismissCommandPalette();
    ASSERT_TRUE(open("/set", "set"));
    ASSERT_TRUE(open("/echo", "echo"));
    ASSERT_EQ(cookies, std::vector<std::string>{"desk=in"});

    store.switchSpace(home);
    clearBrowsingData(HistoryClearRange::lastHour,
                      ClearBrowsingDataPrompt::scope(ClearBrowsingDataPrompt::currentSpace(store, home), 0));

    EXPECT_FALSE(app->services().persistence().history("", desk.id, 10, 0).empty()) << "Desk's history stays";
    // The store's data of the hour went for Desk too, as the alert says.
    store.switchSpace(desk.id);
    ASSERT_TRUE(open("/echo?after", "echo"));
    EXPECT_EQ(cookies, (std::vector<std::string>{"desk=in", ""}));
}

TEST_F(HistoryWindowTest, SiteInformationWritesAnIPv6OriginInBrackets) {
    // Nothing is served there: the popover tells of the address all the same.
    BrowserStore& store = content->store();
    store.navigateActiveTab(*Url::parse("http://[::1]:18829/app"));
    ASSERT_TRUE(runMainLoopUntil([&] { return store.activeTab() && store.activeTab()->url; }, 10));
    content->windowModel().popovers().setSiteInfoPopoverPresented(true);
    Gtk::Label* origin = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* popover = findNamed(*content, "site-info-popover");
            origin = popover && popover->get_mapped()
                         ? dynamic_cast<Gtk::Label*>(findNamed(*popover, "site-info-origin"))
                         : nullptr;
            return origin != nullptr;
        },
        5));
    EXPECT_EQ(std::string(origin->get_text()), "http://[::1]:18829");
    EXPECT_EQ(std::string(dynamic_cast<Gtk::Label*>(findNamed(*content, "site-info-host"))->get_text()),
              "::1");
}

// The popover stays open while its page moves on by itself (a redirect, a
// link the page follows), here to another site: it then tells of the page
// shown, whose permissions it sets, never of the one it was opened over.
TEST_F(HistoryWindowTest, SiteInformationFollowsThePageItDescribes) {
    std::string other = server.url("/other");
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    server.serve("/other", "<title>Other</title><p>other</p>");
    server.serve("/first",
                 "<title>First</title><meta http-equiv=refresh content='2;url=" + other + "'><p>first</p>");
    load(server.url("/first"), "First");
    auto& popovers = content->windowModel().popovers();
    popovers.setSiteInfoPopoverPresented(true);
    auto shownOrigin = [&]() -> std::string {
        auto* popover = findNamed(*content, "site-info-popover");
        auto* origin = popover && popover->get_mapped()
                           ? dynamic_cast<Gtk::Label*>(findNamed(*popover, "site-info-origin"))
                           : nullptr;
        return origin ? origin->get_text().raw() : "";
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return shownOrigin() == server.baseURL(); }, 5)) << shownOrigin();

    BrowserStore& store = content->store();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return store.activeTab() && store.activeTab()->title == "Other"; }, 15));
    std::string otherOrigin = server.baseURL();
    otherOrigin.replace(otherOrigin.find("127.0.0.1"), 9, "localhost");
    EXPECT_TRUE(runMainLoopUntil([&] { return shownOrigin() == otherOrigin; }, 5)) << shownOrigin();
    EXPECT_TRUE(popovers.isSiteInfoPopoverPresented());
}

// Site Info… with the sidebar hidden brings the sidebar back and opens the
// popover once the sidebar stands in place: opened while the sidebar still
// slid in from out of sight, the popover had no monitor to open on (a GTK
// critical, which ended the program).
TEST_F(HistoryWindowTest, SiteInformationWaitsForAHiddenSidebarToComeBack) {
    server.serve("/page", "<title>Page</title><p>page</p>");
    load(server.url("/page"), "Page");
    content->toggleSidebar();
    ASSERT_TRUE(runMainLoopUntil([&] { return !content->browserCommandActions().isSidebarVisible; }, 5));
    runMainLoopFor(1); // the sidebar slides out of sight

    content->showSiteInfo();
    Gtk::Widget* popover = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            popover = findNamed(*content, "site-info-popover");
            return popover && popover->get_mapped();
        },
        5));
    EXPECT_TRUE(content->browserCommandActions().isSidebarVisible);
    EXPECT_TRUE(content->windowModel().popovers().isSiteInfoPopoverPresented());
}

// The privacy report closes with Escape, as the desktop's other dialogs do,
// and the window knows it is gone: the command opens it again.
TEST_F(HistoryWindowTest, ThePrivacyReportClosesWithEscape) {
    auto& popovers = content->windowModel().popovers();
    auto shownReport = []() -> Gtk::Window* {
        for (auto* toplevel : Gtk::Window::list_toplevels())
            if (toplevel->get_name() == "privacy-report" && toplevel->get_mapped())
                return toplevel;
        return nullptr;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first opened" : "opened again");
        popovers.setPrivacyReportPresented(true);
        Gtk::Window* report = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (report = shownReport()) && report->is_active(); }, 5));
        xdotool("key Escape");
        EXPECT_TRUE(runMainLoopUntil([&] { return !shownReport(); }, 5)) << "Escape left the report open";
        EXPECT_FALSE(popovers.isPrivacyReportPresented());
    }
}

// Clearing everything for all Spaces empties each store on disk, also one the
// program's list of stores has lost: its sign-ins go as the alert says.
TEST_F(HistoryWindowTest, ClearingAllSpacesReachesAStoreTheListLacks) {
    serveSignIn("kept=yes");
    // A Space with a store of its own, made in this run.
    BrowserStore& store = content->store();
    store.createSpace({.name = "Desk", .dataStoreID = Uuid::random()});
    content->windowModel().palette().dismissCommandPalette();
    load(server.url("/set"), "set");
    load(server.url("/echo"), "echo");
    ASSERT_EQ(cookies, std::vector<std::string>{"kept=yes"});

    std::filesystem::remove(WebsiteDataStoreRegistry::rootDirectory() / "registry.json");
    clearBrowsingData(HistoryClearRange::all, BrowsingDataService::Scope::allSpaces());
    load(server.url("/echo?after"), "echo");
    EXPECT_EQ(cookies, (std::vector<std::string>{"kept=yes", ""})) << "the cookie outlived the clear";
}

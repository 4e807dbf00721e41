// The floating mini player in a real window: a page served on 127.0.0.1
// plays a generated video, the tab is left so the video floats in the
// player, its controls answer real pointer input, and Back to Tab puts the
// same, never reloaded, page back. This executable runs with
// G_DEBUG=fatal-criticals (tests/CMakeLists.txt): a GTK critical ends it.

#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/MiniPlayerModel.h"
#include "stores/PageStateModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/TestPicture.h"
#include "uisupport/WidgetSearch.h"
#include "views/miniplayer/FloatingMiniPlayerContainer.h"
#include "views/miniplayer/FloatingMiniPlayerLayer.h"
#include "views/miniplayer/FloatingMiniPlayerView.h"
#include "views/ui/TabRecoveryView.h"
#include "views/window/ContentView.h"
#include "web/ScriptDialogPanel.h"
#include "web/WebViewCoordinator.h"
#include "web/WidgetFocus.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <cmath>
#include <cstdlib>

using namespace orvane;
using namespace orvane::testing;

namespace {

class MiniPlayerWindowTest : public EnvironmentTest {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("G_DEBUG"), nullptr);
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool moves the pointer";
        skipFirstRun(env);
        shown_ = std::make_unique<ContentWindow>(1200, 800);
        content_ = &shown_->content();
        ASSERT_TRUE(shown_->waitUntilShown());
        auto surface = shown_->window().get_surface();
        if (!surface || !GDK_IS_X11_SURFACE(surface->gobj()))
            GTEST_SKIP() << "real pointer input needs the X11 backend";
        xid_ = gdk_x11_surface_get_xid(surface->gobj());
    }

    void TearDown() override {
        shown_.reset();
        runMainLoopFor(0.2);
    }

    BrowserStore& store() { return content_->store(); }
    MiniPlayerModel& miniPlayer() { return content_->windowModel().miniPlayer(); }
    WebViewCoordinator& coordinator() { return content_->coordinator(); }

    std::optional<TabMediaState> media(const Uuid& id) {
        auto found = miniPlayer().mediaStates().find(id);
        return found == miniPlayer().mediaStates().end() ? std::nullopt : std::optional(found->second);
    }

    views::FloatingMiniPlayerContainer* container() {
        return dynamic_cast<views::FloatingMiniPlayerContainer*>(
            findNamed(*content_, "floating-mini-player-container"));
    }

    // A point of a widget in the window surface's coordinates, as xdotool takes them.
    std::pair<int, int> onScreen(Gtk::Widget& widget, double x, double y) {
        double wx = 0, wy = 0, sx = 0, sy = 0;
        gtk_widget_translate_coordinates(widget.gobj(), GTK_WIDGET(shown_->window().gobj()), x, y, &wx, &wy);
        gtk_native_get_surface_transform(GTK_NATIVE(shown_->window().gobj()), &sx, &sy);
        return {static_cast<int>(std::lround(wx + sx)), static_cast<int>(std::lround(wy + sy))};
    }

    void pointer(const std::string& arguments) {
        const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        runMainLoopFor(0.15);
    }

    void moveTo(Gtk::Widget& widget, double x, double y) {
        auto [px, py] = onScreen(widget, x, y);
        pointer("mousemove --window " + std::to_string(xid_) + " " + std::to_string(px) + " " +
                std::to_string(py));
    }

    // A real click in the middle of the named control of the player.
    void click(const std::string& name) {
        auto* widget = findNamed(*content_, name);
        ASSERT_TRUE(widget) << name;
        moveTo(*widget, widget->get_width() / 2.0, widget->get_height() / 2.0);
        pointer("click 1");
    }

    // A page whose generated video plays by itself, or from a real click on
    // the page as a person starts one, opened in a new tab, playing.
    enum class Start { autoplay, click };
    void openPlayingVideo(LocalHttpServer& server, BrowserTab& video, Start start = Start::autoplay,
                          const std::string& path = "/video") {
        // Hidden, WebKit pauses a video without sound that no click started.
        const std::string picture =
            start == Start::click ? testVideoWithSound(env.tmp()) : testVideo(env.tmp());
        ASSERT_FALSE(picture.empty());
        server.serve("/picture.webm", picture, "video/webm");
        server.serve(path, std::string("<html><head><title>Video</title></head><body style='margin:0'>"
                                       "<video id='v' loop style='width:640px;height:360px' "
                                       "src='/picture.webm' ") +
                               (start == Start::autoplay ? "autoplay" : "") +
                               "></video><script>document.addEventListener('click', () => "
                               "document.getElementById('v').play());</script></body></html>");
        video = store().newTab(*Url::parse(server.url(path)));
        ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content_, video.id); }, 20));
        if (start == Start::click) {
            WebKitWebView* page = coordinator().existingWebView(video.id);
            ASSERT_TRUE(runMainLoopUntil(
                [&] { return pageValue(page, "String(document.getElementById('v').readyState)") == "4"; },
                20));
            moveTo(*Glib::wrap(GTK_WIDGET(page)), 320, 180);
            pointer("click 1");
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return media(video.id) && media(video.id)->isPlaying; }, 20));
    }

    // Another tab opened over the playing video's, which floats in the player.
    void leaveForAnotherTab(LocalHttpServer& server, const BrowserTab& video, BrowserTab& other) {
        server.serve("/other", "<html><head><title>Other</title></head><body>other</body></html>");
        other = store().newTab(*Url::parse(server.url("/other")));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return container() && coordinator().miniPlayerHostedTabID() == video.id; }, 20));
    }

    // A playing video left for another tab, floating in the player.
    void floatPlayingVideo(LocalHttpServer& server, BrowserTab& video, BrowserTab& other) {
        ASSERT_NO_FATAL_FAILURE(openPlayingVideo(server, video));
        ASSERT_NO_FATAL_FAILURE(leaveForAnotherTab(server, video, other));
    }

    // What the tab's sidebar row shows of its media.
    TabMediaMarks marks(const Uuid& id) {
        const TabPageState* state = content_->windowModel().pageState().page(id);
        return state ? state->media : TabMediaMarks{};
    }

    std::unique_ptr<ContentWindow> shown_;
    views::ContentView* content_ = nullptr;
    unsigned long xid_ = 0;
};

TEST_F(MiniPlayerWindowTest, APlayingVideoFloatsAnswersItsControlsAndReturnsToItsUnreloadedPage) {
    const std::string picture = testVideo(env.tmp());
    ASSERT_FALSE(picture.empty());
    LocalHttpServer server;
    server.serve("/picture.webm", picture, "video/webm");
    server.serve("/video",
                 "<html><head><title>Video</title></head><body style='margin:0'>"
                 "<div style='height:40px'></div>"
                 "<video id='v' autoplay loop controls style='width:640px;height:360px' src='/picture.webm'>"
                 "</video>"
                 "<script>window.loadMark = String(Math.random());</script></body></html>");
    // A page that plays the same video inside a frame of its own.
    server.serve("/framed",
                 "<html><head><title>Framed</title></head><body style='margin:0'>"
                 "<iframe style='width:700px;height:420px;border:0' src='/video'></iframe></body></html>");
    server.serve("/other", "<html><head><title>Other</title></head><body>other</body></html>");

    const BrowserTab framed = store().newTab(*Url::parse(server.url("/framed")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content_, framed.id); }, 20));
    WebKitWebView* framedView = coordinator().existingWebView(framed.id);
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return pageValue(framedView, "String(document.querySelector('iframe').contentDocument"
                                         ".getElementById('v')?.currentTime > 0.5)") == "true";
        },
        20))
        << "the generated video does not play";

    const BrowserTab video = store().newTab(*Url::parse(server.url("/video")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content_, video.id); }, 20));
    WebKitWebView* page = coordinator().existingWebView(video.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return media(video.id) && media(video.id)->isPlaying; }, 20))
        << pageValue(page, "(() => { const v = document.getElementById('v'); return [v.paused, v.readyState, "
                           "v.currentTime, v.duration, v.muted, innerWidth, innerHeight].join(' '); })()")
               .value_or("-")
        << " has media " << media(video.id).has_value();
    // The framed page's video never reached the store: only main frames report.
    EXPECT_FALSE(media(framed.id));
    EXPECT_EQ(miniPlayer().mediaControllerTabID(), video.id);
    const auto mark = pageValue(page, "window.loadMark");
    ASSERT_TRUE(mark);
    const Rect pageFrame = *media(video.id)->pageVideoFrame;
    EXPECT_DOUBLE_EQ(pageFrame.y, 40);

    // Leaving the tab floats its own web view.
    const BrowserTab other = store().newTab(*Url::parse(server.url("/other")));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* host = findNamed(*content_, "mini-player-web-view-host");
            return container() && host && coordinator().miniPlayerHostedTabID() == video.id &&
                   gtk_widget_get_parent(GTK_WIDGET(page)) == GTK_WIDGET(host->gobj()) &&
                   gtk_widget_get_mapped(GTK_WIDGET(page));
        },
        20));
    EXPECT_EQ(store().activeTabID(), other.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return !container()->isSummoning(); }, 10));
    // It has faded in over the window.
    auto layer = [&] {
        return dynamic_cast<views::FloatingMiniPlayerLayer*>(
            findNamed(*content_, "floating-mini-player-layer"));
    };
    ASSERT_TRUE(layer());
    EXPECT_TRUE(runMainLoopUntil([&] { return layer()->presence() == 1; }, 5));
    // It lies over the page area, in the page's own coordinates, where the
    // page measured its video, and rests in its bottom-leading corner.
    auto* shownPage = findNamed(*content_, "active-web-view-host");
    ASSERT_TRUE(shownPage);
    graphene_rect_t area, pageBounds;
    ASSERT_TRUE(
        gtk_widget_compute_bounds(GTK_WIDGET(container()->gobj()), GTK_WIDGET(content_->gobj()), &area));
    ASSERT_TRUE(gtk_widget_compute_bounds(shownPage->gobj(), GTK_WIDGET(content_->gobj()), &pageBounds));
    EXPECT_FLOAT_EQ(area.origin.x, pageBounds.origin.x);
    EXPECT_FLOAT_EQ(area.origin.y, pageBounds.origin.y);
    EXPECT_FLOAT_EQ(area.size.height, pageBounds.size.height);
    const Rect resting = container()->restingFrame();
    EXPECT_DOUBLE_EQ(resting.x, 10);
    EXPECT_DOUBLE_EQ(resting.y + resting.height, container()->get_height() - 10.0);
    EXPECT_DOUBLE_EQ(resting.width, 430);
    // The page's own controls stay out of the player; its seek buttons show their step.
    EXPECT_EQ(pageValue(page, "String(document.getElementById('v').controls)"), "false");
    for (const char* seek : {"mini-player-seek-back", "mini-player-seek-forward"}) {
        auto* button = findNamed(*content_, seek);
        ASSERT_TRUE(button) << seek;
        auto* step = dynamic_cast<Gtk::Label*>(findNamed(*button, "mini-player-seek-step"));
        ASSERT_TRUE(step) << seek;
        EXPECT_EQ(step->get_text(), "15");
        graphene_rect_t stepBounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(step->gobj()), button->gobj(), &stepBounds));
        EXPECT_NEAR(stepBounds.origin.x + stepBounds.size.width / 2, button->get_width() / 2.0, 1.5)
            << "inside the arrow's circle";
    }

    // It keeps playing in there.
    const double floatingAt = media(video.id)->currentTime;
    ASSERT_TRUE(runMainLoopUntil([&] { return media(video.id)->currentTime > floatingAt + 1.5; }, 20));

    // Pointer over it: the controls show; pause keeps the player up.
    auto* player = findNamed(*content_, "floating-mini-player");
    ASSERT_TRUE(player);
    moveTo(*player, player->get_width() / 2.0, player->get_height() / 2.0);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return dynamic_cast<views::FloatingMiniPlayerView*>(player)->isHovering(); }, 5));
    click("mini-player-play-pause");
    ASSERT_TRUE(runMainLoopUntil([&] { return media(video.id) && !media(video.id)->isPlaying; }, 10));
    ASSERT_TRUE(miniPlayer().floatingMiniPlayerTab());
    EXPECT_EQ(miniPlayer().floatingMiniPlayerTab()->id, video.id);
    // Back 15 seconds from a few seconds in ends at the start.
    ASSERT_GT(media(video.id)->currentTime, 2);
    click("mini-player-seek-back");
    ASSERT_TRUE(runMainLoopUntil([&] { return media(video.id)->currentTime == 0; }, 10));
    click("mini-player-play-pause");
    ASSERT_TRUE(runMainLoopUntil([&] { return media(video.id)->isPlaying; }, 10));

    // Dragging the top edge down narrows it by 16/9 per point and keeps its
    // bottom edge; sideways movement changes nothing, and the release falls
    // outside the player.
    auto* top = findNamed(*content_, "mini-player-resize-top");
    ASSERT_TRUE(top);
    const Rect before = container()->restingFrame();
    moveTo(*top, top->get_width() / 2.0, 5);
    pointer("mousedown 1");
    for (int step = 1; step <= 3; ++step)
        pointer("mousemove_relative -- 0 10");
    pointer("mousemove_relative -- " + std::to_string(static_cast<int>(before.width)) + " 0");
    pointer("mouseup 1");
    const Rect after = container()->restingFrame();
    EXPECT_NEAR(after.width, before.width - 30 * 16.0 / 9, 0.5);
    EXPECT_NEAR(after.y + after.height, before.y + before.height, 0.5);

    // Back to Tab, as the very next click: the player flies home and the same
    // page shows in the tab again.
    moveTo(*player, player->get_width() / 2.0, player->get_height() / 2.0);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return dynamic_cast<views::FloatingMiniPlayerView*>(player)->isHovering(); }, 5));
    click("mini-player-back-to-tab");
    // Once the tab is home the player fades out, taking no input meanwhile, and goes.
    ASSERT_TRUE(runMainLoopUntil([&] { return !miniPlayer().floatingMiniPlayerTab(); }, 20));
    ASSERT_TRUE(runMainLoopUntil([&] { return layer() && layer()->isLeaving(); }, 5));
    EXPECT_FALSE(layer()->get_can_target());
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return !container() && !miniPlayer().miniPlayerReturn() && showsLoadedTab(*content_, video.id);
        },
        20))
        << "container " << (container() != nullptr) << " return "
        << miniPlayer().miniPlayerReturn().has_value() << " active " << (store().activeTabID() == video.id)
        << " hosted " << (coordinator().hostedActiveTabID() == video.id);
    EXPECT_FALSE(coordinator().miniPlayerHostedTabID());
    EXPECT_EQ(pageValue(page, "window.loadMark"), mark) << "the page was reloaded";
    EXPECT_EQ(pageValue(page, "String(document.getElementById('v').parentElement === document.body)"),
              "true");
    EXPECT_EQ(pageValue(page, "String(document.getElementById('v').paused)"), "false");
    EXPECT_EQ(pageValue(page, "String(document.getElementById('v').controls)"), "true");
    // The focus goes to the page shown once the page left behind has gone
    // (the player's buttons take none), never to the developer toolbar's
    // address field, whose text the next key would replace.
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            auto* focus = shown_->window().get_focus();
            return focus && focus->gobj() == GTK_WIDGET(page);
        },
        5))
        << (shown_->window().get_focus() ? G_OBJECT_TYPE_NAME(shown_->window().get_focus()->gobj()) : "none");
}

// The web process of a floating page ends: its video is gone with it, so is
// the player, and the tab no longer shows as playing.
TEST_F(MiniPlayerWindowTest, AFloatingPageWhoseProcessEndsTakesThePlayerAway) {
    LocalHttpServer server;
    BrowserTab video, other;
    ASSERT_NO_FATAL_FAILURE(floatPlayingVideo(server, video, other));
    WebKitWebView* page = coordinator().existingWebView(video.id);
    EXPECT_TRUE(marks(video.id).isPlaying);

    webkit_web_view_terminate_web_process(page);
    ASSERT_TRUE(runMainLoopUntil([&] { return !container(); }, 10)) << "the player stays over a dead page";
    EXPECT_FALSE(miniPlayer().floatingMiniPlayerTab());
    EXPECT_FALSE(miniPlayer().mediaControllerTabID());
    EXPECT_FALSE(media(video.id));
    EXPECT_FALSE(coordinator().miniPlayerHostedTabID());
    EXPECT_FALSE(marks(video.id).hasMedia) << "the sidebar still marks the tab as playing";
    EXPECT_EQ(store().activeTabID(), other.id);

    // The page died out of sight: going back to the tab shows its recovery
    // page, and Reload Page brings the page back, playing.
    const PageStateModel& pages = content_->windowModel().pageState();
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.loadFailure(video.id).has_value(); }, 10));
    store().switchTab(video.id, AccessTime::update);
    auto recovery = [&]() -> views::TabRecoveryView* {
        auto* view = dynamic_cast<views::TabRecoveryView*>(findNamed(*content_, "single-tab-recovery"));
        return view && view->get_mapped() ? view : nullptr;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return recovery() != nullptr; }, 10));
    recovery()->retryButton().activate();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !pages.loadFailure(video.id) && showsLoadedTab(*content_, video.id); }, 20));
    EXPECT_TRUE(runMainLoopUntil([&] { return media(video.id) && media(video.id)->isPlaying; }, 20));
}

// The page takes away the part that held its video while the video floats:
// the video goes from the player as it would have gone from the page, and
// the tab shown again has no video put back in it.
TEST_F(MiniPlayerWindowTest, AVideoThePageTakesAwayWhileItFloatsGoesWithThePlayer) {
    LocalHttpServer server;
    BrowserTab video, other;
    ASSERT_NO_FATAL_FAILURE(openPlayingVideo(server, video));
    WebKitWebView* page = coordinator().existingWebView(video.id);
    pageValue(page, "const box = document.createElement('div'); box.id = 'box'; const v = "
                    "document.getElementById('v'); v.before(box); box.append(v); 'moved'");
    ASSERT_NO_FATAL_FAILURE(leaveForAnotherTab(server, video, other));

    pageValue(
        page,
        "window.gone = document.getElementById('v'); document.getElementById('box').remove(); 'removed'");
    EXPECT_TRUE(runMainLoopUntil([&] { return !container(); }, 10)) << "the player plays on";
    EXPECT_FALSE(miniPlayer().mediaControllerTabID());
    store().switchTab(video.id, AccessTime::update);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content_, video.id); }, 10));
    runMainLoopFor(0.5);
    EXPECT_EQ(pageValue(page, "String(document.querySelectorAll('video').length)"), "0");
    EXPECT_EQ(pageValue(page, "String(window.gone.paused)"), "true");
}

// A floating page asks a question: it waits for its tab, as any page out of
// sight does, instead of taking the keyboard from the page shown, where the
// next Return answered it unseen, and lying under the player's controls.
TEST_F(MiniPlayerWindowTest, AQuestionOfAFloatingPageWaitsForItsTab) {
    LocalHttpServer server;
    BrowserTab video, other;
    ASSERT_NO_FATAL_FAILURE(floatPlayingVideo(server, video, other));
    WebKitWebView* page = coordinator().existingWebView(video.id);
    pageValue(page, "setTimeout(() => alert('Your session is about to expire'), 0); 'asked'");
    ScriptDialogPanel* question = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return (question = coordinator().scriptDialogPanel(video.id)) != nullptr; }, 10));
    runMainLoopFor(0.3);
    GtkWidget* panel = GTK_WIDGET(question->gobj());
    EXPECT_FALSE(gtk_widget_get_parent(panel)) << "the question shows in the player";
    EXPECT_FALSE(holdsFocus(panel)) << "the question took the keyboard";

    store().switchTab(video.id, AccessTime::update);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content_, video.id); }, 10));
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(panel) && holdsFocus(panel); }, 10));
    // Answered, the page lays itself out again with its video in place.
    pointer("key Return");
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return pageValue(page, "String(document.getElementById('v').parentNode === document.body)") ==
                   "true";
        },
        10));
}

// A page shown in the reader while its own video plays floats that video,
// not the reader's text that lay over it.
TEST_F(MiniPlayerWindowTest, APageInTheReaderFloatsItsVideoNotItsText) {
    LocalHttpServer server;
    BrowserTab video, other;
    ASSERT_NO_FATAL_FAILURE(openPlayingVideo(server, video));
    WebKitWebView* page = coordinator().existingWebView(video.id);
    pageValue(page,
              "const story = document.createElement('article'); for (const letter of 'abc') { const p = "
              "document.createElement('p'); p.textContent = letter.repeat(250); story.append(p); } "
              "document.body.append(story); 'written'");
    PageStateModel& pages = content_->windowModel().pageState();
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.canToggleReaderForActiveTab(); }, 20));
    pages.toggleReaderForActiveTab();
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.isReaderActiveForActiveTab(); }, 10));
    auto reader = [&] {
        return pageValue(page, "getComputedStyle(document.querySelector('orvane-reader')).display")
            .value_or("");
    };
    ASSERT_NO_FATAL_FAILURE(leaveForAnotherTab(server, video, other));
    EXPECT_TRUE(runMainLoopUntil([&] { return reader() == "none"; }, 5)) << "the player shows the reader";

    store().switchTab(video.id, AccessTime::update);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content_, video.id) && !container(); }, 10));
    EXPECT_TRUE(runMainLoopUntil([&] { return reader() == "block"; }, 5)) << "the reader did not come back";
}

// The pointer comes onto the player straight at its play button and clicks
// at once: the click pauses the video, as the button shows it will.
TEST_F(MiniPlayerWindowTest, TheFirstClickOnAControlAfterThePointerArrivesActs) {
    LocalHttpServer server;
    server.serve("/other", "<html><head><title>Other</title></head><body>other</body></html>");
    BrowserTab video;
    ASSERT_NO_FATAL_FAILURE(openPlayingVideo(server, video));
    store().newTab(*Url::parse(server.url("/other")));
    ASSERT_TRUE(runMainLoopUntil([&] { return container() && !container()->isSummoning(); }, 20));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* layer = dynamic_cast<views::FloatingMiniPlayerLayer*>(
                findNamed(*content_, "floating-mini-player-layer"));
            return layer && layer->presence() == 1;
        },
        5));
    auto* player = findNamed(*content_, "floating-mini-player");
    ASSERT_TRUE(player);
    // It grows out of the page's video after it fades in; the click aims at
    // the button where the player comes to rest.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            graphene_rect_t drawn;
            const Rect resting = container()->restingFrame();
            auto near = [](double a, double b) { return std::abs(a - b) < 1; };
            return gtk_widget_compute_bounds(player->gobj(), GTK_WIDGET(container()->gobj()), &drawn) &&
                   near(drawn.origin.x, resting.x) && near(drawn.origin.y, resting.y) &&
                   near(drawn.size.width, resting.width) && near(drawn.size.height, resting.height);
        },
        10));
    // Away from the player first, then onto the button in one move.
    moveTo(*player, player->get_width() + 200.0, -100);
    ASSERT_FALSE(dynamic_cast<views::FloatingMiniPlayerView*>(player)->isHovering());
    click("mini-player-play-pause");
    EXPECT_TRUE(runMainLoopUntil([&] { return media(video.id) && !media(video.id)->isPlaying; }, 10))
        << "the click went to the player, not to its button";
}

// A second video starts while the first plays on in its own tab: the one
// that started last is the one the player follows, for as long as both
// play, instead of the two pages' reports taking turns each second.
TEST_F(MiniPlayerWindowTest, TwoPagesPlayingAtOnceKeepTheControllerWithTheOneStartedLast) {
    LocalHttpServer server;
    BrowserTab first;
    ASSERT_NO_FATAL_FAILURE(openPlayingVideo(server, first, Start::click));
    BrowserTab second;
    ASSERT_NO_FATAL_FAILURE(openPlayingVideo(server, second, Start::click, "/second"));
    ASSERT_TRUE(runMainLoopUntil([&] { return miniPlayer().mediaControllerTabID() == second.id; }, 20));
    ASSERT_TRUE(media(first.id) && media(first.id)->isPlaying);
    // The first page floated for a moment while the second loaded.
    ASSERT_TRUE(runMainLoopUntil([&] { return container() == nullptr; }, 5));
    EXPECT_FALSE(runMainLoopUntil(
        [&] { return container() != nullptr || miniPlayer().mediaControllerTabID() != second.id; }, 3))
        << "the first page took the player back while the second one plays on screen";
    EXPECT_TRUE(media(first.id) && media(first.id)->isPlaying);
    EXPECT_TRUE(marks(first.id).isPlaying);
}

// A video floats while an empty Space shows: the player still rests on the
// page card beside the sidebar, and leaves the sidebar's Space strip free
// to click, instead of lying over the strip's buttons.
TEST_F(MiniPlayerWindowTest, AVideoFloatingOverAnEmptySpaceLeavesTheSidebarFree) {
    LocalHttpServer server;
    BrowserTab video;
    ASSERT_NO_FATAL_FAILURE(openPlayingVideo(server, video, Start::click));
    const BrowserSpace errands =
        store().createSpace(BrowserStore::SpaceDesign{.name = "Errands", .symbolName = "leaf"});
    ASSERT_EQ(store().activeSpaceID(), errands.id);
    ASSERT_FALSE(store().activeTab());
    ASSERT_TRUE(runMainLoopUntil([&] { return container() && !container()->isSummoning(); }, 20));
    auto* player = findNamed(*content_, "floating-mini-player");
    auto* sidebar = findNamed(*content_, "sidebar");
    auto* add = findNamed(*content_, "space-strip-add");
    ASSERT_TRUE(player && sidebar && add);
    ASSERT_TRUE(runMainLoopUntil([&] { return player->get_mapped() && player->get_width() > 0; }, 5));
    runMainLoopFor(0.3);
    graphene_rect_t shown, side, strip;
    ASSERT_TRUE(gtk_widget_compute_bounds(player->gobj(), GTK_WIDGET(content_->gobj()), &shown));
    ASSERT_TRUE(gtk_widget_compute_bounds(sidebar->gobj(), GTK_WIDGET(content_->gobj()), &side));
    ASSERT_TRUE(gtk_widget_compute_bounds(add->gobj(), GTK_WIDGET(content_->gobj()), &strip));
    EXPECT_GE(shown.origin.x, side.origin.x + side.size.width)
        << "the player lies over the sidebar at x " << shown.origin.x;
    graphene_rect_t overlap;
    EXPECT_FALSE(graphene_rect_intersection(&shown, &strip, &overlap)) << "the player covers the strip's +";
}

// The row's sound button mutes the playing video: the video stays the tab's
// media, so the row shows it muted and its button unmutes it again.
TEST_F(MiniPlayerWindowTest, AVideoMutedFromItsRowStaysMarkedAndUnmutesFromThere) {
    LocalHttpServer server;
    BrowserTab video;
    ASSERT_NO_FATAL_FAILURE(openPlayingVideo(server, video));
    WebKitWebView* page = coordinator().existingWebView(video.id);
    auto soundButtonShows = [&] {
        auto* button = findNamed(*content_, "tab-row-sound-button");
        return button && button->get_mapped() && button->get_width() > 0;
    };
    ASSERT_TRUE(runMainLoopUntil(soundButtonShows, 5));

    click("tab-row-sound-button");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return pageValue(page, "String(document.getElementById('v').muted)") == "true"; }, 10));
    EXPECT_TRUE(runMainLoopUntil([&] { return marks(video.id).isMuted; }, 5))
        << "has media " << marks(video.id).hasMedia << " playing " << marks(video.id).isPlaying;
    EXPECT_TRUE(marks(video.id).hasMedia);
    ASSERT_TRUE(media(video.id));
    EXPECT_TRUE(media(video.id)->isMuted);
    EXPECT_EQ(miniPlayer().mediaControllerTabID(), video.id);
    ASSERT_TRUE(runMainLoopUntil(soundButtonShows, 5)) << "nothing left to unmute the tab with";

    click("tab-row-sound-button");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return pageValue(page, "String(document.getElementById('v').muted)") == "false"; }, 10));
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return marks(video.id).hasMedia && !marks(video.id).isMuted && marks(video.id).isPlaying; },
        5));
}

} // namespace

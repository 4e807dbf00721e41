#include "app/OrvaneApplication.h"
#include "models/ShortcutDefinition.h"
#include "platform/Preferences.h"
#include "platform/ScopedSignalHandler.h"
#include "stores/BrowserStore.h"
#include "stores/InitialTourModel.h"
#include "stores/KivoSidebarModel.h"
#include "stores/OnboardingModel.h"
#include "stores/SpaceSetupModel.h"
#include "support/LocalHttpServer.h"
#include "support/PublishedFieldWriter.h"
#include "support/TestEnvironment.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/DrawnLooks.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowScreenshot.h"
#include "views/InterfaceStyle.h"
#include "views/SystemAppearanceObserver.h"
#include "views/window/ContentView.h"
#include "views/window/SurfaceCard.h"
#include "views/window/WebViewContainer.h"
#include "views/window/overlays/BrowserInterfaceMask.h"
#include "web/DrawnPage.h"
#include "web/WebViewCoordinator.h"

#include <gtest/gtest.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>

#include <webkit/webkit.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

bool isPageRed(std::array<int, 3> rgb) {
    return rgb[0] > 180 && rgb[1] < 80 && rgb[2] < 80;
}

// The window's x of a widget's leading edge.
double windowX(Gtk::Widget& widget, Gtk::Window& window) {
    graphene_point_t origin{0, 0}, out{0, 0};
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(window.gobj()), &origin, &out))
        return -1;
    return out.x;
}

Gtk::Widget* firstWebView(Gtk::Widget& root) {
    if (WEBKIT_IS_WEB_VIEW(root.gobj()) && root.get_visible())
        return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = firstWebView(*child))
            return found;
    return nullptr;
}

// A pointer movement as the window's pointer monitor sees it.
void movePointer(views::ContentView& content, double x, double y) {
    auto controllers = gtk_widget_observe_controllers(GTK_WIDGET(content.gobj()));
    const guint count = g_list_model_get_n_items(controllers);
    for (guint i = 0; i < count; ++i) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_MOTION(controller))
            g_signal_emit_by_name(controller, "motion", x, y);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
}

// The program as main() builds it, past the first run, one Space without tabs.
class WindowChromeTest : public EnvironmentTest {
protected:
    void SetUp() override {
        EnvironmentTest::SetUp();
        skipFirstRun(env);
        env.setVariable("ORVANE_UI_TESTING_FIXTURE", "ask");
        settings = Gtk::Settings::get_default();
        themeName = settings->property_gtk_theme_name().get_value();
        app = OrvaneApplication::create(OrvaneApplication::Registration::nonUnique);
        ASSERT_TRUE(app->register_application());
        app->activate();
        ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().size() == 1; }, 10));
        window = app->browserWindows().front();
        window->set_default_size(1000, 640);
        content = dynamic_cast<views::ContentView*>(window->get_child());
        ASSERT_TRUE(content);
        ASSERT_TRUE(runMainLoopUntil([&] { return content->get_mapped() && content->get_width() > 0; }, 10));
    }
    void TearDown() override {
        if (settings)
            settings->property_gtk_theme_name() = themeName;
        if (app)
            for (auto* open : app->browserWindows())
                open->close();
        runMainLoopFor(0.05);
        EnvironmentTest::TearDown();
    }
    // The desktop's own dark or light choice, as the theme carries it.
    void setSystemDark(bool dark) { settings->property_gtk_theme_name() = dark ? "Adwaita-dark" : "Adwaita"; }

    Glib::RefPtr<Gtk::Settings> settings;
    Glib::ustring themeName;
    Glib::RefPtr<OrvaneApplication> app;
    BrowserWindow* window = nullptr;
    views::ContentView* content = nullptr;
};

TEST_F(WindowChromeTest, ColourSchemeFollowsTheSpaceThemeThenTheSystemAndAPrivateWindowStaysDark) {
    BrowserWindowModel& owners = content->windowModel();
    auto schemeIs = [](Gtk::Window& w, const char* cls) {
        return runMainLoopUntil([&] { return w.has_css_class(cls); }, 5);
    };
    // An automatic Space follows the system, live.
    setSystemDark(false);
    EXPECT_TRUE(schemeIs(*window, "orvane-light"));
    setSystemDark(true);
    EXPECT_TRUE(schemeIs(*window, "orvane-dark")) << "the system turned dark";
    // A theme being edited wins over the system; clearing it returns to the Space's own.
    owners.spaceSetup().previewSpaceThemeAppearance(SpaceThemeAppearance::light);
    EXPECT_TRUE(schemeIs(*window, "orvane-light")) << "the preview is light";
    owners.spaceSetup().clearSpaceThemePreview();
    EXPECT_TRUE(schemeIs(*window, "orvane-dark")) << "back to automatic: the system's dark";
    setSystemDark(false);
    EXPECT_TRUE(schemeIs(*window, "orvane-light"));

    app->activate_action("new-private-window");
    BrowserWindow* privateWindow = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            for (auto* w : app->browserWindows())
                if (auto* c = dynamic_cast<views::ContentView*>(w->get_child());
                    c && c->isPrivate() && c->get_mapped())
                    privateWindow = w;
            return privateWindow != nullptr;
        },
        10));
    auto& privateSetup =
        dynamic_cast<views::ContentView*>(privateWindow->get_child())->windowModel().spaceSetup();
    privateSetup.previewSpaceThemeAppearance(SpaceThemeAppearance::light);
    runMainLoopFor(0.2);
    EXPECT_TRUE(privateWindow->has_css_class("orvane-dark")) << "light system, light preview: still dark";
    EXPECT_FALSE(privateWindow->has_css_class("orvane-light"));
    EXPECT_TRUE(window->has_css_class("orvane-light"));
}

// A dark theme asked for through GTK_THEME is the desktop's dark choice, as
// GTK itself reads it: an automatic Space is dark from the start, whatever the
// theme setting says; a Space set to light stays light.
class WindowChromeGtkThemeTest : public WindowChromeTest {
protected:
    void SetUp() override {
        env.setVariable("GTK_THEME", "Adwaita:dark");
        WindowChromeTest::SetUp();
        setSystemDark(false);
    }
};

TEST_F(WindowChromeGtkThemeTest, AnAutomaticSpaceIsDarkUnderADarkGtkTheme) {
    for (const char* theme : {"Adwaita:dark", "Adwaita-dark"}) {
        SCOPED_TRACE(theme);
        env.setVariable("GTK_THEME", std::string(theme));
        EXPECT_EQ(views::SystemAppearanceObserver::currentSystemColorScheme(), ColorScheme::dark);
    }
    EXPECT_TRUE(runMainLoopUntil([&] { return window->has_css_class("orvane-dark"); }, 5))
        << "an automatic Space under GTK_THEME=Adwaita-dark";
    BrowserWindowModel& owners = content->windowModel();
    owners.spaceSetup().previewSpaceThemeAppearance(SpaceThemeAppearance::light);
    EXPECT_TRUE(runMainLoopUntil([&] { return window->has_css_class("orvane-light"); }, 5));
    owners.spaceSetup().clearSpaceThemePreview();
    EXPECT_TRUE(runMainLoopUntil([&] { return window->has_css_class("orvane-dark"); }, 5));

    // Without it, the theme setting decides again.
    env.setVariable("GTK_THEME", std::nullopt);
    EXPECT_EQ(views::SystemAppearanceObserver::currentSystemColorScheme(), ColorScheme::light);
    env.setVariable("GTK_THEME", "Adwaita");
    EXPECT_EQ(views::SystemAppearanceObserver::currentSystemColorScheme(), ColorScheme::light);
}

// The contrast is kept between theme changes, and the style sheet's colours
// reload from it: a high-contrast theme chosen while the program runs shows
// in both at once, and so does going back.
TEST_F(WindowChromeTest, AHighContrastThemeChosenWhileRunningStrengthensTheColours) {
    setSystemDark(false);
    auto sheetAlpha = [&] {
        GdkRGBA color{};
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        const bool found = gtk_style_context_lookup_color(
            gtk_widget_get_style_context(GTK_WIDGET(window->gobj())), "orvane_light_selectedFill", &color);
        G_GNUC_END_IGNORE_DEPRECATIONS
        EXPECT_TRUE(found);
        return color.alpha;
    };
    auto drawnAlpha = [] {
        return views::InterfaceStyle::color(ColorScheme::light, "selectedFill").get_alpha();
    };
    const double sheet = sheetAlpha(), drawn = drawnAlpha();
    ASSERT_FALSE(views::InterfaceStyle::increasesContrast());

    settings->property_gtk_theme_name() = "HighContrast";
    EXPECT_TRUE(views::InterfaceStyle::increasesContrast());
    EXPECT_GT(sheetAlpha(), sheet) << "the style sheet reloaded with the contrast";
    EXPECT_GT(drawnAlpha(), drawn);

    setSystemDark(false);
    EXPECT_FALSE(views::InterfaceStyle::increasesContrast());
    EXPECT_FLOAT_EQ(sheetAlpha(), sheet);
    EXPECT_FLOAT_EQ(drawnAlpha(), drawn);
}

// GTK's dark high-contrast theme, chosen while the program runs, turns an
// automatic Space dark with the stronger colours, as the light one turns it
// light with them; the window does not stay light over a dark desktop.
TEST_F(WindowChromeTest, TheDarkHighContrastThemeTurnsTheWindowDark) {
    setSystemDark(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return window->has_css_class("orvane-light"); }, 5));
    settings->property_gtk_theme_name() = "HighContrastInverse";
    EXPECT_TRUE(runMainLoopUntil([&] { return window->has_css_class("orvane-dark"); }, 5))
        << "the window stayed light";
    EXPECT_TRUE(views::InterfaceStyle::increasesContrast());
    settings->property_gtk_theme_name() = "HighContrast";
    EXPECT_TRUE(runMainLoopUntil([&] { return window->has_css_class("orvane-light"); }, 5));
    EXPECT_TRUE(views::InterfaceStyle::increasesContrast());
}

TEST_F(WindowChromeTest, PageLiesBesideTheDockedSidebarAndUnderTheRevealedOneWhichHasItsBackdrop) {
    LocalHttpServer server;
    server.serve("/red",
                 "<html><body style='margin:0;background:#d01010'>"
                 "<h1 style='color:white;font:48px sans-serif;padding:40px'>Red page</h1></body></html>");
    BrowserStore& store = content->store();
    const BrowserTab tab = store.newTab(*Url::parse(server.url("/red")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, tab.id); }, 20));
    auto* mask = dynamic_cast<views::BrowserInterfaceMask*>(findNamed(*content, "browser-interface-mask"));
    auto* host = findNamed(*content, "active-web-view-host");
    ASSERT_TRUE(mask && host);
    Gtk::Widget* page = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (page = firstWebView(*host)) != nullptr; }, 10));

    // Docked: the content area spans the window and the sidebar's strip is
    // handed over. The engine knows no obscured insets, so the page and the
    // developer toolbar above it start where the visible surface does, past
    // the sidebar and the padding beside it; nothing of them lies under the mask.
    EXPECT_EQ(windowX(content->webViewContainer(), *window), 0);
    EXPECT_EQ(mask->values().leadingInset, 234);
    EXPECT_TRUE(mask->values().drawsFullSurfaceBorder);
    EXPECT_EQ(content->webViewContainer().webContentInsets(), (BrowserInterfaceInsets{226, 0}));
    EXPECT_TRUE(runMainLoopUntil([&] { return windowX(*page, *window) == 242; }, 5))
        << windowX(*page, *window);
    auto* toolbar = findNamed(*content, "developer-toolbar"); // a 127.0.0.1 page is local development
    ASSERT_TRUE(toolbar);
    EXPECT_GE(windowX(*toolbar, *window), 242);
    Glib::RefPtr<Gdk::Texture> shot;
    const int row = 400;
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return (shot = screenshot(*window)) && isPageRed(pixel(shot, 300, row)); }, 15));
    EXPECT_FALSE(isPageRed(pixel(shot, 238, row))) << "the mask keeps the padding beside the sidebar";
    EXPECT_FALSE(isPageRed(pixel(shot, 120, row))) << "nothing of the page under the docked sidebar";
    const auto windowBackdrop = pixel(shot, 120, row); // the docked sidebar lies on the window's backdrop

    // In split view the first pane's page starts there too (inside the
    // pane's one-pixel border).
    const BrowserTab second = store.newTab(*Url::parse(server.url("/red")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, second.id); }, 20));
    store.openSplitView(tab.id);
    int paneX = -1;
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            auto* pane = findNamed(*content, "split-pane-0");
            auto* view = pane ? firstWebView(*pane) : nullptr;
            paneX = view ? windowX(*view, *window) : -1;
            return paneX == 242 || paneX == 243;
        },
        10))
        << paneX;
    store.closeSplitView();
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            host = findNamed(*content, "active-web-view-host");
            return host && (page = firstWebView(*host)) != nullptr;
        },
        10));

    // Hidden: no strip, nothing clipped, the page starts at the surface padding.
    content->toggleSidebar();
    EXPECT_TRUE(
        runMainLoopUntil([&] { return mask->values().leadingInset == 0 && windowX(*page, *window) == 8; }, 5))
        << windowX(*page, *window);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return (shot = screenshot(*window)) && isPageRed(pixel(shot, 120, row)); }, 15));

    // Revealed by the pointer at the leading edge: the sidebar floats over the
    // page on the window's backdrop; the page stays where it is.
    movePointer(*content, 500, row); // hiding by the toggle holds the reveal off until the pointer has left
    movePointer(*content, 4, row);
    auto* sidebar = findNamed(*content, "sidebar");
    ASSERT_TRUE(sidebar);
    EXPECT_TRUE(runMainLoopUntil([&] { return windowX(*sidebar, *window) == 0; }, 5));
    EXPECT_EQ(mask->values().leadingInset, 0) << "a revealed sidebar covers no strip";
    EXPECT_EQ(windowX(*page, *window), 8);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return (shot = screenshot(*window)) && !isPageRed(pixel(shot, 120, row)); }, 15))
        << "the page shows through the revealed sidebar";
    const auto backdrop = pixel(shot, 120, row);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(backdrop[c], windowBackdrop[c], 12) << "the sidebar's backdrop is the window's";
    EXPECT_TRUE(isPageRed(pixel(shot, 300, row)));

    // Leaving it hides it again.
    movePointer(*content, 500, row);
    EXPECT_TRUE(runMainLoopUntil([&] { return windowX(*sidebar, *window) <= -234; }, 5));
}

void expectNear(std::array<int, 3> seen, std::array<int, 3> wanted, int tolerance, const char* what) {
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(seen[c], wanted[c], tolerance)
            << what << ": " << seen[0] << "," << seen[1] << "," << seen[2] << " for " << wanted[0] << ","
            << wanted[1] << "," << wanted[2];
}

// Once the shown page has drawn itself, the window leaves out the backdrop
// and the surface fills under it, which it hides; the window looks the same:
// the page edge to edge, its corners rounded on the backdrop.
TEST_F(WindowChromeTest, NothingIsDrawnUnderADrawnPageAndTheWindowLooksTheSame) {
    LocalHttpServer server;
    server.serve("/blue", "<html><body style='margin:0;background:#1040c0'></body></html>");
    BrowserStore& store = content->store();
    auto& container = content->webViewContainer();
    // Asked as each frame is done, when the window is laid out.
    struct Watch {
        views::WebViewContainer* container;
        Gtk::Window* window;
        std::optional<graphene_rect_t> drawn;
    } watch{&container, window, std::nullopt};
    auto& drawn = watch.drawn;
    const auto painted = ScopedSignalHandler::connect(
        gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj())), "after-paint",
        G_CALLBACK(+[](GdkFrameClock*, Watch* w) { w->drawn = w->container->drawnPageArea(*w->window); }),
        &watch);
    const BrowserTab tab = store.newTab(*Url::parse(server.url("/blue")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, tab.id); }, 20));
    auto* host = findNamed(*content, "active-web-view-host");
    ASSERT_TRUE(host);
    graphene_rect_t page{};
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            content->queue_draw();
            return gtk_widget_compute_bounds(host->gobj(), GTK_WIDGET(window->gobj()), &page) && drawn &&
                   graphene_rect_equal(&*drawn, &page);
        },
        15))
        << "the page never counted as drawn where it lies";
    const int left = int(page.origin.x), top = int(page.origin.y);
    const int right = left + int(page.size.width) - 1, bottom = top + int(page.size.height) - 1;
    const int row = top + int(page.size.height) / 2, middle = (left + right) / 2;
    const std::array<int, 3> blue{0x10, 0x40, 0xc0};
    Shot shot;
    auto at = [&](int x, int y) {
        const auto rgb = shot.rgb(x, y);
        return std::array<int, 3>{int(std::lround(rgb[0] * 255)), int(std::lround(rgb[1] * 255)),
                                  int(std::lround(rgb[2] * 255))};
    };
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            shot = drawnShot(*window);
            return shot.texture && at(middle, row) == blue;
        },
        15));
    keepScreenshot(shot, "drawn-page");
    // Edge to edge, along the edges where the window still draws under it too.
    for (auto [x, y] : {std::pair{left + 1, row}, std::pair{right - 1, row}, std::pair{left + 6, bottom - 6},
                        std::pair{middle, bottom - 1}, std::pair{left + 11, row}, std::pair{left + 12, row},
                        std::pair{middle, bottom - 12}, std::pair{middle, top + 1},
                        std::pair{left + 1, top + 1}, std::pair{middle, top + 12}})
        expectNear(at(x, y), blue, 2, "the page");
    // Its inner part is drawn before the rest of the window; a change of the
    // page reaches the screen there and in the rows of its corners.
    EXPECT_TRUE(content->drawsPageFirst());
    {
        WebKitWebView* shown = content->coordinator().existingWebView(tab.id);
        ASSERT_TRUE(shown);
        webkit_web_view_evaluate_javascript(shown, "document.body.style.background = '#c04010'", -1, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        const std::array<int, 3> orange{0xc0, 0x40, 0x10};
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                shot = drawnShot(*window);
                return shot.texture && content->drawsPageFirst() && at(middle, row) == orange &&
                       at(middle, top + 1) == orange && at(middle, bottom - 1) == orange;
            },
            15))
            << "the page's new colour never reached its inner part and its corners' rows";
        expectNear(at(left + 6, bottom - 6), orange, 2, "the page's corner");
        webkit_web_view_evaluate_javascript(shown, "document.body.style.background = '#1040c0'", -1, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                shot = drawnShot(*window);
                return shot.texture && at(middle, row) == blue && at(middle, top + 1) == blue;
            },
            15));
    }
    // The backdrop in the padding beside the page, below it and under its rounded corner.
    const auto backdrop = at(left - 4, row);
    expectNear(backdrop, at(middle, bottom + 6), 12, "the padding");
    expectNear(at(left, bottom), backdrop, 12, "the rounded corner");
    EXPECT_GT(std::abs(backdrop[0] - blue[0]) + std::abs(backdrop[1] - blue[1]), 100);
    // The card rounds the page's corners itself then, beside the sidebar as
    // the mask did and at its own corner: the page inside the arc, the
    // backdrop outside it.
    auto* mask = findNamed(*content, "browser-interface-mask");
    auto* card = mask ? dynamic_cast<views::SurfaceCard*>(mask->get_first_child()) : nullptr;
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->clipsItselfToFrame());
    for (auto [x, inward] : {std::pair{left, 1}, std::pair{right, -1}}) {
        expectNear(at(x + 4 * inward, bottom - 4), blue, 2, "inside the rounded corner");
        expectNear(at(x + inward, bottom - 1), backdrop, 16, "outside the rounded corner");
        expectNear(at(x, bottom), backdrop, 16, "the corner");
    }
    // The still sidebar beside it is one drawing then, and a change inside
    // it, the tab's new title, still reaches the screen.
    auto drawnAsOnePicture = [&](Shot& taken) {
        return runMainLoopUntil(
            [&] {
                content->queue_draw();
                if (!content->drawsSidebarAsOnePicture())
                    return false;
                taken = drawnShot(*window);
                return taken.texture && content->drawsSidebarAsOnePicture();
            },
            10);
    };
    Shot before, after;
    ASSERT_TRUE(drawnAsOnePicture(before)) << "the docked sidebar beside a drawn page was never one drawing";
    WebKitWebView* view = content->coordinator().existingWebView(tab.id);
    ASSERT_TRUE(view);
    webkit_web_view_evaluate_javascript(view, "document.title = 'A renamed page'", -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const auto shown = store.tab(tab.id);
            return shown && shown->title == "A renamed page";
        },
        10));
    ASSERT_TRUE(drawnAsOnePicture(after));
    int changed = 0;
    for (int y = 0; y < window->get_height(); ++y)
        for (int x = 0; x < left - 8; ++x)
            changed += before.rgb(x, y) != after.rgb(x, y);
    EXPECT_GT(changed, 50) << "the new title never reached the sidebar's drawing";
    // The card's shadow, kept from frame to frame with its fill, follows
    // the page as the window grows: just below the page's new bottom edge,
    // and not where the old edge lay, now inside the page.
    auto shaded = [&](int y) {
        const auto near = at(middle, y), far = at(middle, y + 4);
        return near[0] + 3 <= far[0] && near[1] + 3 <= far[1] && near[2] + 3 <= far[2];
    };
    EXPECT_TRUE(shaded(bottom + 2)) << "no shadow below the page";
    window->set_default_size(window->get_width(), window->get_height() + 40);
    graphene_rect_t grown{};
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            content->queue_draw();
            if (!gtk_widget_compute_bounds(host->gobj(), GTK_WIDGET(window->gobj()), &grown) ||
                grown.size.height < page.size.height + 20 || !drawn || !graphene_rect_equal(&*drawn, &grown))
                return false;
            shot = drawnShot(*window);
            return shot.texture && shot.rgb(middle, int(grown.origin.y + grown.size.height) - 2) !=
                                       shot.rgb(middle, int(grown.origin.y + grown.size.height) + 2);
        },
        15))
        << "the grown page was never drawn";
    const int grownBottom = int(grown.origin.y + grown.size.height) - 1;
    EXPECT_TRUE(shaded(grownBottom + 2)) << "the shadow stayed where the page's edge was";
    expectNear(at(middle, bottom + 2), blue, 2, "where the page's edge was");
}

// A new page that has not drawn yet lies over the one shown a moment ago,
// which still covers the host: each frame takes that one as its drawn page,
// draws nothing under it, and shows it as before, edge to edge.
TEST_F(WindowChromeTest, APageNotDrawnYetLeavesTheOneUnderItAsTheDrawnPage) {
    LocalHttpServer server;
    server.serve("/blue", "<html><body style='margin:0;background:#1040c0'></body></html>");
    // Never answered while the test looks: its page cannot load.
    std::vector<SoupServerMessage*> held;
    soup_server_add_handler(
        server.server(), "/held",
        +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
            static_cast<std::vector<SoupServerMessage*>*>(data)->push_back(
                SOUP_SERVER_MESSAGE(g_object_ref(message)));
            soup_server_message_pause(message);
        },
        &held, nullptr);
    BrowserStore& store = content->store();
    auto& container = content->webViewContainer();
    WebKitWebView* underView = nullptr;
    WebKitWebView* newView = nullptr;
    Gtk::Widget* host = nullptr;
    // Whether the new page lies on the one under it without having drawn.
    auto newPageNotDrawn = [&] {
        if (!host || !underView || !newView || gtk_widget_get_parent(GTK_WIDGET(newView)) != host->gobj() ||
            !gtk_widget_get_mapped(GTK_WIDGET(newView)) ||
            gtk_widget_get_parent(GTK_WIDGET(underView)) != host->gobj() ||
            !gtk_widget_get_visible(GTK_WIDGET(underView)))
            return false;
        const graphene_rect_t whole =
            GRAPHENE_RECT_INIT(0, 0, float(host->get_width()), float(host->get_height()));
        return !DrawnPage::covers(host->gobj(), GTK_WIDGET(newView), whole);
    };
    struct Watch {
        std::function<void()> painted;
    } watch;
    std::optional<graphene_rect_t> drawn;
    int framesUnder = 0, framesUnderDrawn = 0;
    watch.painted = [&] {
        drawn = container.drawnPageArea(*window);
        if (newPageNotDrawn()) {
            ++framesUnder;
            framesUnderDrawn += drawn.has_value();
        }
    };
    const auto painted =
        ScopedSignalHandler::connect(gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj())), "after-paint",
                                     G_CALLBACK(+[](GdkFrameClock*, Watch* w) { w->painted(); }), &watch);
    graphene_rect_t page{};
    auto drawnWhereThePageLies = [&] {
        content->queue_draw();
        host = findNamed(*content, "active-web-view-host");
        return host && gtk_widget_compute_bounds(host->gobj(), GTK_WIDGET(window->gobj()), &page) && drawn &&
               graphene_rect_equal(&*drawn, &page);
    };
    Shot shot;
    const std::array<int, 3> blue{0x10, 0x40, 0xc0};
    auto at = [&](int x, int y) {
        const auto rgb = shot.rgb(x, y);
        return std::array<int, 3>{int(std::lround(rgb[0] * 255)), int(std::lround(rgb[1] * 255)),
                                  int(std::lround(rgb[2] * 255))};
    };
    const BrowserTab under = store.newTab(*Url::parse(server.url("/blue")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, under.id); }, 20));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            if (!drawnWhereThePageLies())
                return false;
            shot = drawnShot(*window);
            return shot.texture && at(int(page.origin.x + page.size.width / 2),
                                      int(page.origin.y + page.size.height / 2)) == blue;
        },
        15));
    underView = content->coordinator().existingWebView(under.id);
    ASSERT_TRUE(underView);

    // The page left stays under the new one for a second, and the new one
    // may draw its empty page within it: a busy machine may never show the
    // moment between.
    const BrowserTab shown = store.newTab(*Url::parse(server.url("/held")));
    bool looked = false;
    runMainLoopUntil(
        [&] {
            newView = content->coordinator().existingWebView(shown.id);
            if (!newPageNotDrawn() || !drawnWhereThePageLies())
                return false;
            shot = drawnShot(*window);
            looked = shot.texture && newPageNotDrawn();
            return looked || framesUnder > 3;
        },
        3);
    EXPECT_EQ(framesUnderDrawn, framesUnder) << "a frame drew the page under the new one as not drawn";
    if (looked) {
        EXPECT_TRUE(content->drawsPageFirst());
        const int left = int(page.origin.x), top = int(page.origin.y);
        const int right = left + int(page.size.width) - 1, bottom = top + int(page.size.height) - 1;
        const int row = top + int(page.size.height) / 2, middle = (left + right) / 2;
        for (auto [x, y] : {std::pair{left + 1, row}, std::pair{right - 1, row}, std::pair{middle, row},
                            std::pair{middle, bottom - 1}, std::pair{middle, top + 1}})
            expectNear(at(x, y), blue, 2, "the page under the new one");
        const auto backdrop = at(left - 4, row);
        expectNear(at(left, bottom), backdrop, 16, "the rounded corner");
    }
    for (SoupServerMessage* message : held) {
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, "<p>late</p>", 11);
        soup_server_message_unpause(message);
        g_object_unref(message);
    }
    underView = newView = nullptr;
    store.closeTab(shown.id);
    store.closeTab(under.id);
    runMainLoopFor(0.3);
}

// In test mode the assistant panel's summary reaches the window root while
// it is shown, follows the conversation, and is emptied as the panel goes.
TEST_F(WindowChromeTest, TheAssistantPanelsTestModeSummaryReachesTheWindowRoot) {
    KivoSidebarModel& assistant = content->windowModel().kivoSidebar();
    const std::string& published = content->state().aiSidebarUITestingState;
    EXPECT_EQ(published, "");
    content->openAISidebar();
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* panel = findNamed(*content, "agent-sidebar");
            return panel && panel->get_mapped();
        },
        5));
    EXPECT_EQ(published.rfind("composerChips=[", 0), 0u) << published;
    EXPECT_EQ(published, assistant.uiTestingAgentState());

    env.setVariable("ORVANE_UI_TESTING_FIXTURE", "ask-streaming");
    assistant.submitPrompt("What is this page about?");
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return published.find("lastAssistant=[Streaming response started.]") != std::string::npos; },
        10))
        << published;
    EXPECT_NE(published.find("lastUser=[What is this page about?]"), std::string::npos) << published;
    EXPECT_EQ(published, assistant.uiTestingAgentState());

    content->closeAISidebar();
    EXPECT_TRUE(runMainLoopUntil([&] { return published.empty(); }, 5)) << published;
}

// The visible labels' texts below a widget, in order.
std::vector<std::string> shownTexts(Gtk::Widget& root) {
    std::vector<std::string> texts;
    if (!root.get_visible())
        return texts;
    if (auto* label = dynamic_cast<Gtk::Label*>(&root))
        texts.push_back(label->get_text());
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        for (auto& text : shownTexts(*child))
            texts.push_back(std::move(text));
    return texts;
}

bool shows(Gtk::Widget* root, const std::string& text) {
    if (!root)
        return false;
    const auto texts = shownTexts(*root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The tour names the keys in force: here the assistant's changed and the
// palette's removed in the shortcut settings.
TEST_F(WindowChromeTest, AssistantTourTipOpensTheAssistantFirstAndMovingOnClosesIt) {
    BrowserStore& store = content->store();
    OnboardingModel& onboarding = content->windowModel().onboarding();
    InitialTourModel& tour = content->windowModel().initialTour();
    ShortcutDefinition(ShortcutDefinition::toggleAISidebar)
        .storeShortcut(store.preferences(), "Shift-Command-E");
    ShortcutDefinition(ShortcutDefinition::newTab).storeShortcut(store.preferences(), "none");
    onboarding.setInitialOnboardingStep(InitialOnboardingStep::tour, OnboardingModel::StepStorage::notStored);
    ASSERT_TRUE(runMainLoopUntil([&] { return store.activeTab() && store.activeTab()->isWelcomePage(); }, 5));
    EXPECT_FALSE(content->state().isAISidebarVisible);
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return shows(findNamed(*content, "welcome-to-orvane-page"),
                         "Open Kivo with Shift+Ctrl+E without changing apps.");
        },
        5));
    EXPECT_TRUE(shows(findNamed(*content, "welcome-to-orvane-page"),
                      "Search, open a site, or jump to a tab from the sidebar."));

    // The first tip, once the welcome page has faded in: no keys to name.
    ASSERT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::commandBar; }, 10));
    Gtk::Widget* bubble = nullptr;
    ASSERT_TRUE(
        runMainLoopUntil([&] { return (bubble = findNamed(*content, "initial-tour-command-bar")); }, 5));
    EXPECT_TRUE(shows(bubble, "Search the web, open a site, or jump to an existing tab from here."));
    EXPECT_FALSE(findNamed(*bubble, "initial-tour-shortcut")->get_visible());

    // The tour's "Next" on the Spaces tip leaves the assistant tip waiting.
    setField(tour.preparingInitialTourTip, InitialTourTip::ask);
    EXPECT_TRUE(runMainLoopUntil([&] { return content->state().isAISidebarVisible; }, 5));
    EXPECT_TRUE(runMainLoopUntil([&] { return tour.initialTourTip() == InitialTourTip::ask; }, 5));
    EXPECT_FALSE(tour.preparingInitialTourTip());
    auto* assistant = findNamed(*content, "agent-sidebar");
    ASSERT_TRUE(assistant);
    EXPECT_TRUE(runMainLoopUntil([&] { return assistant->get_mapped(); }, 5));
    ASSERT_TRUE(runMainLoopUntil([&] { return (bubble = findNamed(*content, "initial-tour-ask")); }, 5));
    EXPECT_TRUE(shows(bubble, "Shift+Ctrl+E"));
    EXPECT_TRUE(shows(bubble,
                      "Press Shift+Ctrl+E to open Kivo and summarize, explain, compare, or identify next "
                      "steps without leaving the page."))
        << ::testing::PrintToString(shownTexts(*bubble));

    // "Done" on the assistant tip ends the tour and closes the assistant.
    onboarding.completeInitialTour();
    EXPECT_FALSE(tour.initialTourTip());
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->state().isAISidebarVisible; }, 5));
    EXPECT_TRUE(runMainLoopUntil([&] { return !content->state().isAISidebarMounted; }, 5));
}

} // namespace

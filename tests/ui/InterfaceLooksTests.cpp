// The window's chrome in its own light or dark scheme, whatever colour scheme
// websites are asked for, and the window buttons where the desktop puts them.

#include "models/ColorScheme.h"
#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "services/fixtures/LaunchFixtures.h"
#include "stores/BrowserStore.h"
#include "stores/ClearBrowsingDataPrompt.h"
#include "stores/CommandPaletteModel.h"
#include "stores/DownloadsStore.h"
#include "stores/KivoSidebarModel.h"
#include "stores/SpaceSetupModel.h"
#include "stores/WindowPopoversModel.h"
#include "support/LocalHttpServer.h"
#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"
#include "support/TestLocale.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/DrawnLooks.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowScreenshot.h"
#include "views/InterfaceStyle.h"
#include "views/SystemAppearanceObserver.h"
#include "views/history/ClearBrowsingDataDialog.h"
#include "views/palette/CommandPaletteView.h"
#include "views/sidebar/SidebarView.h"
#include "views/sidebar/WindowControlsView.h"
#include "views/spaces/SpaceComposerView.h"
#include "views/ui/ContextMenu.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <gdkmm/texture.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/text.h>
#include <gtkmm/widgetpaintable.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The widget (a window, a popover, a dialog) as drawn by its next frame.
Shot screenshot(Gtk::Widget& widget) {
    // The returned shot can lack a texture, for example when nothing has been drawn yet, so
    // callers check `texture` before they read pixels from it.
    return drawnShot(widget);
}

// Adds nothing to EnvironmentTest, whose `env` the tests use; it gives the tests here a suite name
// of their own.
class InterfaceLooksTest : public EnvironmentTest {};

// One window is taken through the light and then the dark scheme, and each pass measures the same
// things in the same order: the sidebar's texts, the active row, the web surface, the palette
// without and with a chip, and the address editor. Text must reach a contrast of 4.5; fills are
// compared with their surroundings by much smaller ratios.
TEST_F(InterfaceLooksTest, ChromeStaysLegibleInBothSchemesWhileWebsitesAreAskedForDark) {
    skipFirstRun(env);
    // The desktop is light; websites are asked for dark (the default appearance).
    auto settings = Gtk::Settings::get_default();
    // Set to false before the window exists, so that finding it true further down shows the
    // program turned it on, not the machine's own settings.
    settings->property_gtk_application_prefer_dark_theme() = false;
    // Declared before the window, so it is destroyed after it and can answer for as long as the
    // window may still ask.
    LocalHttpServer server;
    server.serve("/page",
                 "<html><head><meta name='color-scheme' content='light dark'><title>Test page</title>"
                 "<script>window.schemeAtStart = matchMedia('(prefers-color-scheme: dark)').matches"
                 " ? 'dark' : 'light'</script></head>"
                 "<body><h1>Test page</h1></body></html>");

    // `window` and `content` point into this object, so they are good only until it is destroyed
    // at the end of the test.
    ContentWindow shown;
    Gtk::Window* window = &shown.window();
    views::ContentView* content = &shown.content();
    ASSERT_TRUE(shown.waitUntilShown());

    BrowserStore& store = content->store();
    BrowserWindowModel& owners = content->windowModel();
    const BrowserTab tab = store.newTab(*Url::parse(server.url("/page")));
    // The load state alone says nothing of where the document came from; the request count ties it
    // to the page served above. The limit is 20 seconds because a web process has to start and
    // load, where the waits for a widget get 5.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return showsLoadedTab(*content, tab.id) && server.requestCount("/page") > 0; }, 20));

    // The pages' dark scheme is GTK's process-wide preference; the system
    // still reads as light, so an automatic Space stays light.
    EXPECT_TRUE(settings->property_gtk_application_prefer_dark_theme().get_value());
    EXPECT_EQ(views::SystemAppearanceObserver::currentSystemColorScheme(), ColorScheme::light);
    // The page is dark from its first script on, not turned dark later.
    WebKitWebView* view = content->coordinator().existingWebView(tab.id);
    // The script below is run in this view, so the test stops here if the tab has none.
    ASSERT_TRUE(view);
    // The inline script in the head stored the scheme while the page was being parsed. A switch to
    // dark after that would leave "light" in the variable, so this catches a page that starts
    // light and is corrected later.
    EXPECT_EQ(pageValue(view, "window.schemeAtStart"), std::optional<std::string>("dark"));
    EXPECT_TRUE(runMainLoopUntil([&] { return window->has_css_class("orvane-light"); }, 5));

    // The sidebar is looked up once and kept for both schemes, while the rows inside it are looked
    // up again in each pass because a rebuild replaces them.
    auto* sidebar = findNamed(*content, "sidebar");
    ASSERT_TRUE(sidebar);
    for (auto [appearance, schemeClass] : {std::pair{SpaceThemeAppearance::light, "orvane-light"},
                                           std::pair{SpaceThemeAppearance::dark, "orvane-dark"}}) {
        SCOPED_TRACE(schemeClass);
        // The scheme is asked for through the Space's theme preview and not through GTK's setting,
        // which belongs to the pages. The window's class follows while the main loop runs, hence
        // the wait.
        owners.spaceSetup().previewSpaceThemeAppearance(appearance);
        ASSERT_TRUE(runMainLoopUntil([&] { return window->has_css_class(schemeClass); }, 5));
        // The row is named from the page title, which can arrive after the load ends.
        ASSERT_TRUE(runMainLoopUntil([&] { return findNamed(*sidebar, "tab-row-test-page") != nullptr; }, 5));
        // The class can change before the pixels do. The pause lets pending redraws finish, so the
        // shot does not catch the window halfway between two schemes.
        runMainLoopFor(0.3);
        Shot shot = screenshot(*window);
        // An assertion that ends the test, since the measurements below read pixels from this
        // texture.
        ASSERT_TRUE(shot.texture);
        keepScreenshot(shot, std::string("window-") + schemeClass + ".png");

        // The first argument is the widget the shot was taken of, which gives the coordinates; the
        // second is the part of it whose texts are measured.
        auto texts = textContrasts(*window, *content, shot);
        // Without a minimum count the loop below would pass on an empty list, for example if the
        // sidebar's labels were not on screen.
        EXPECT_GE(texts.size(), 4u) << "the sidebar's address, Space, New Tab and tab titles";
        for (const auto& text : texts)
            EXPECT_GE(text.ratio, 4.5) << "\"" << text.text << "\"";

        // The active row stands out from the backdrop beside it. Found again:
        // a sidebar rebuild while the capture ran may have replaced the row.
        Gtk::Widget* row = findNamed(*sidebar, "tab-row-test-page");
        ASSERT_TRUE(row);
        // Reused below for the chip and the header icon. Each call of boundsIn overwrites it, so
        // it describes only the widget measured last.
        graphene_rect_t bounds;
        ASSERT_TRUE(boundsIn(*row, *window, bounds));
        auto rowFill = backgroundIn(shot, bounds);
        // Covers x from 2 to 8 at the row's own height, the margin left of the row. Taking the
        // same height keeps a backdrop that changes from top to bottom out of the comparison. It
        // works only while rows start to the right of 8.
        graphene_rect_t beside = GRAPHENE_RECT_INIT(2, bounds.origin.y, 6, bounds.size.height);
        EXPECT_GT(contrast(rowFill, backgroundIn(shot, beside)), 1.08) << "the active tab row is highlighted";

        // The web content's surface follows the scheme too.
        graphene_rect_t surface = GRAPHENE_RECT_INIT(float(shot.width - 7), 40, 2, 40);
        // The sampled strip lies just inside the right edge: in a shot 1300 wide it covers x from
        // 1293 to 1295 and y from 40 to 80. The limits below leave a gap between 0.2 and 0.5, so a
        // middling grey fails in both schemes.
        double surfaceLight = luminance(backgroundIn(shot, surface));
        if (appearance == SpaceThemeAppearance::dark)
            EXPECT_LT(surfaceLight, 0.2);
        else
            EXPECT_GT(surfaceLight, 0.5);

        // The palette: its rows with the highlighted one, the completion and
        // the hint, then the provider chip and a search highlighted in its colour.
        owners.palette().openCommandPalette();
        views::CommandPaletteView* palette = nullptr;
        // The view may be absent or exist before it is shown. A failed lookup gives null, which
        // the cast passes on, so the condition simply tries again until the view is there and
        // mapped.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                palette = dynamic_cast<views::CommandPaletteView*>(findNamed(*content, "command-palette"));
                return palette && palette->get_mapped();
            },
            5));
        auto* field = dynamic_cast<Gtk::Text*>(findNamed(*palette, "command-palette-field"));
        ASSERT_TRUE(field);
        // "you" is the beginning of a provider's name. The first pass below measures the rows it
        // brings up, and the second turns it into a chip.
        field->set_text("you");
        // The order matters: the pass with the chip presses Tab on the text left by the pass
        // without it.
        for (bool chip : {false, true}) {
            if (chip) {
                // The key goes straight to the view's handler, so the result does not depend on
                // whether the test window has the keyboard focus.
                palette->handleKey(GDK_KEY_Tab, Gdk::ModifierType{});
                field->set_text("cats");
            }
            runMainLoopFor(0.3);
            // This shot hides the ContentWindow of the same name until the end of the loop body;
            // after the loop `shown` is the window again.
            Shot shown = screenshot(*window);
            ASSERT_TRUE(shown.texture);
            keepScreenshot(shown, std::string("palette-") + (chip ? "chip-" : "") + schemeClass + ".png");
            auto paletteTexts = textContrasts(*window, *palette, shown);
            // Guards the loop against an empty list. Fewer texts are required once the chip has
            // replaced the typed beginning.
            EXPECT_GE(paletteTexts.size(), chip ? 3u : 4u);
            for (const auto& text : paletteTexts)
                EXPECT_GE(text.ratio, 4.5) << "palette: \"" << text.text << "\"";
        }
        // The chip is a capsule: its fill reaches past the text, not its corners.
        auto* chip = findNamed(*palette, "command-palette-chip");
        // The chip is there only because the last pass of the loop pressed Tab, so this check has
        // to come before the palette is dismissed.
        ASSERT_TRUE(chip && boundsIn(*chip, *window, bounds));
        Shot chipShot = screenshot(*window);
        ASSERT_TRUE(chipShot.texture);
        // For a chip at 100, 50 and 20 high, this reads 103, 60 in the fill and 101, 51 in the
        // corner. A chip with square corners would show its fill at both points, a ratio of 1, and
        // fail the 1.3 below.
        auto inside = chipShot.rgb(int(bounds.origin.x + 3), int(bounds.origin.y + bounds.size.height / 2));
        auto corner = chipShot.rgb(int(bounds.origin.x + 1), int(bounds.origin.y + 1));
        EXPECT_GT(contrast(inside, corner), 1.3) << "rounded chip";
        owners.palette().dismissCommandPalette();

        // As the address editor of a page without an icon, the header shows
        // its search symbol on the card's own ground, not on a white disc
        // meant for a favicon (a blank white dot in the dark scheme).
        owners.palette().focusAddressBar();
        // Waits on the view found at the first opening. `palette` and `field` are used again here,
        // so this part relies on the palette keeping its widgets between openings instead of
        // building new ones.
        ASSERT_TRUE(runMainLoopUntil([&] { return palette->get_mapped(); }, 5));
        runMainLoopFor(0.3);
        // The icon is reached by its place in the layout: two parents up from the text field, then
        // the first child. A change to how the header is nested has to be followed here.
        Gtk::Widget* headerIcon = field->get_parent()->get_parent()->get_first_child();
        ASSERT_TRUE(headerIcon && boundsIn(*headerIcon, *window, bounds));
        Shot editor = screenshot(*window);
        ASSERT_TRUE(editor.texture);
        keepScreenshot(editor, std::string("palette-address-") + schemeClass + ".png");
        // Covers from 8 to 4 pixels left of the icon, which leaves 4 pixels between the strip and
        // the icon's edge.
        graphene_rect_t besideIcon =
            GRAPHENE_RECT_INIT(bounds.origin.x - 8, bounds.origin.y, 4, bounds.size.height);
        // Here likeness is wanted, so the 1.08 that an active row must exceed is an upper limit:
        // the icon's ground and the card beside it have to be nearly the same colour.
        EXPECT_LT(contrast(backgroundIn(editor, bounds), backgroundIn(editor, besideIcon)), 1.08)
            << "the header icon stands on a ground of its own";
        owners.palette().dismissCommandPalette();
    }

    // Destroyed by hand and followed by a short run of the main loop, so work queued by the
    // closing window is done while the server and the environment still exist.
    shown.destroy();
    runMainLoopFor(0.3);
}

// Both rows are recorded straight into the store, so no download has to run. Each scheme then
// opens the popover, measures it and closes it again.
TEST_F(InterfaceLooksTest, DownloadsPopoverStaysLegibleInBothSchemes) {
    skipFirstRun(env);
    ContentWindow shown;
    Gtk::Window* window = &shown.window();
    ASSERT_TRUE(shown.waitUntilShown());
    BrowserStore& store = shown.content().store();
    BrowserWindowModel& owners = shown.content().windowModel();
    // A row of each look: a finished file and a failed one.
    const std::filesystem::path file = env.tmp() / "report.pdf";
    // The finished row refers to a file that is really on disk; the failed one needs only a name
    // and a reason.
    writeFile(file, "%PDF-1.4\n");
    store.downloadsStore().recordCompletedSave(Url::fileURL(file.string()));
    store.downloadsStore().recordFailedSave("archive.zip", "The disk is full");
    for (auto [appearance, schemeClass] : {std::pair{SpaceThemeAppearance::light, "orvane-light"},
                                           std::pair{SpaceThemeAppearance::dark, "orvane-dark"}}) {
        SCOPED_TRACE(schemeClass);
        owners.spaceSetup().previewSpaceThemeAppearance(appearance);
        ASSERT_TRUE(runMainLoopUntil([&] { return window->has_css_class(schemeClass); }, 5));
        // Opened through the model that keeps its state. The widget appears later, so it is looked
        // up anew on each turn of the wait.
        shown.content().windowModel().popovers().setDownloadsPopoverPresented(true);
        Gtk::Widget* view = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (view = findNamed(*window, "downloads-popover")) && view->get_mapped(); }, 5));
        // The name belongs to the popover's content. A GTK popover has a surface of its own and is
        // missing from a shot of the window, so the enclosing popover is the one to capture.
        auto* popover = view->get_ancestor(GTK_TYPE_POPOVER);
        ASSERT_TRUE(popover);
        // A popover just mapped on a loaded machine may not have drawn yet.
        Shot shot;
        // Each try runs the main loop for 0.2 seconds, giving a frame the chance to be drawn, and
        // then takes a shot. Within the 5 seconds that makes at most 25 tries, and `shot` holds
        // the one that succeeded.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                runMainLoopFor(0.2);
                return bool((shot = screenshot(*popover)).texture);
            },
            5));
        keepScreenshot(shot, std::string("downloads-") + schemeClass + ".png");
        // The shot is of the popover, so the popover and not the window gives the coordinates.
        auto texts = textContrasts(*popover, *view, shot);
        // One header, one Clear, two names, two outcomes and one footer make the seven.
        EXPECT_GE(texts.size(), 7u) << "the header, Clear, two names, their outcomes and the footer";
        for (const auto& text : texts)
            EXPECT_GE(text.ratio, 4.5) << "\"" << text.text << "\"";
        shown.content().windowModel().popovers().setDownloadsPopoverPresented(false);
        // The next pass has to wait for a new opening. If this popover were still mapped, the
        // lookup would find it at once and measure it on its way out.
        ASSERT_TRUE(runMainLoopUntil([&] { return !popover->get_mapped(); }, 5));
        runMainLoopFor(0.3);
    }
    store.downloadsStore().clearSettledItems();
    shown.destroy();
    runMainLoopFor(0.3);
}

// The engine's sign-in card for a site asking for a password, drawn inside
// the page in the toolkit's dark look the pages are asked for, took the
// window's label colours: dark grey on dark grey. It is legible in both schemes.
TEST_F(InterfaceLooksTest, ASitesSignInCardStaysLegibleInBothSchemes) {
    skipFirstRun(env);
    LocalHttpServer server;
    // A 401 with a Basic challenge makes the engine ask for a name and password. The test never
    // supplies them and this route gives the same answer each time, so the card stays up for both
    // schemes.
    server.route("/private", [](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.status = 401;
        response.body = "<title>Private</title>";
        response.headers["WWW-Authenticate"] = "Basic realm=\"Staff\"";
        return response;
    });
    ContentWindow shown;
    Gtk::Window* window = &shown.window();
    ASSERT_TRUE(shown.waitUntilShown());
    BrowserWindowModel& owners = shown.content().windowModel();
    shown.content().store().newTab(*Url::parse(server.url("/private")));
    // The card is built by the engine and not by the program, so it is found by a style class
    // instead of a widget name. Only mapped widgets are considered, and null means it is not up
    // yet.
    auto card = [&]() -> Gtk::Widget* {
        for (auto* widget : mappedDescendants<Gtk::Widget>(*window))
            if (widget->has_css_class("dialog-vbox"))
                return widget;
        return nullptr;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return card() != nullptr; }, 20));
    for (auto [appearance, schemeClass] : {std::pair{SpaceThemeAppearance::light, "orvane-light"},
                                           std::pair{SpaceThemeAppearance::dark, "orvane-dark"}}) {
        SCOPED_TRACE(schemeClass);
        owners.spaceSetup().previewSpaceThemeAppearance(appearance);
        ASSERT_TRUE(runMainLoopUntil([&] { return window->has_css_class(schemeClass); }, 5));
        runMainLoopFor(0.3);
        // Looked up again after the switch of scheme, because nothing here keeps the earlier
        // widget alive.
        auto* view = card();
        ASSERT_TRUE(view);
        Shot shot;
        // The card is drawn inside the page and has no surface of its own, so the whole window is
        // captured and the measuring is then limited to the card.
        ASSERT_TRUE(runMainLoopUntil([&] { return bool((shot = screenshot(*window)).texture); }, 5));
        keepScreenshot(shot, std::string("sign-in-card-") + schemeClass + ".png");
        auto texts = textContrasts(*window, *view, shot);
        EXPECT_GE(texts.size(), 7u) << "the title, two lines, two field names, Remember and two buttons";
        for (const auto& text : texts)
            EXPECT_GE(text.ratio, 4.5) << "\"" << text.text << "\"";
    }
    shown.destroy();
    runMainLoopFor(0.3);
}

// The surface's labels are all legible in the shot of it.
void expectLegible(Gtk::Widget& surface, const Shot& shot, std::size_t atLeast) {
    // The surface is passed twice, as the origin of the coordinates and as the tree to measure, so
    // `shot` must be a shot of this very widget and not of the window around it.
    auto texts = textContrasts(surface, surface, shot);
    // Failures here do not stop the caller, so one run reports each illegible text of a surface.
    // The widget's name tells which surface it was.
    EXPECT_GE(texts.size(), atLeast) << surface.get_name();
    for (const auto& text : texts)
        EXPECT_GE(text.ratio, 4.5) << surface.get_name() << ": \"" << text.text << "\"";
}

// How far a button's fill stands out from another's, in a shot of `window`:
// near their corners, clear of the dot or icon in the middle.
double standsOut(Gtk::Widget& widget, Gtk::Widget& beside, Gtk::Widget& window, const Shot& shot) {
    graphene_rect_t a, b;
    // A widget without bounds in the window gives 0, which is below the ratios the callers ask
    // for, so a missing widget fails their check instead of passing unnoticed.
    if (!boundsIn(widget, window, a) || !boundsIn(beside, window, b))
        return 0;
    // A patch of 4 by 4 pixels, 3 in from the top left corner. For a button at 10, 600 it covers x
    // from 13 to 17 and y from 603 to 607.
    auto corner = [](graphene_rect_t r) { return graphene_rect_t{{r.origin.x + 3, r.origin.y + 3}, {4, 4}}; };
    return contrast(backgroundIn(shot, corner(a)), backgroundIn(shot, corner(b)));
}

// A shot of the window with the widgets `find` names still on screen when
// it is taken. The sidebar rebuilds its Space buttons on changes of the
// window's state, a page's load too, so a shot during a rebuild is taken
// again; the widgets are held meanwhile, so a rebuild cannot free them.
struct HeldShot {
    Shot shot;
    // In the order `find` returned them. The references keep the widgets in memory but not on
    // screen, which is why shotWhileShown also checks their root.
    std::vector<GObjectRef<GtkWidget>> widgets;
    // The result is valid only as long as this HeldShot or the widget's parent keeps the widget.
    // An index past the end throws, as `at` does.
    Gtk::Widget& operator[](std::size_t i) const { return *Glib::wrap(widgets.at(i).get()); }
};

// Each attempt waits for the widgets, takes a reference to each, captures the window and then
// checks that they are still in it. The result is empty if the widgets do not appear within 5
// seconds, if there is no picture, or if a rebuild got in the way five times running.
std::optional<HeldShot> shotWhileShown(Gtk::Window& window,
                                       const std::function<std::vector<Gtk::Widget*>()>& find) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        HeldShot held;
        const bool found = runMainLoopUntil(
            [&] {
                // Each turn starts over, so widgets collected before a missing one was met are not
                // left in the list and the indices keep matching those of `find`.
                held.widgets.clear();
                for (auto* widget : find()) {
                    // A null entry means "not ready yet". A caller can therefore also return null
                    // for a widget that exists but lacks the state it wants, and the wait goes on.
                    if (!widget)
                        return false;
                    held.widgets.push_back(GObjectRef<GtkWidget>::ref(widget->gobj()));
                }
                return true;
            },
            5);
        if (!found)
            return std::nullopt;
        held.shot = screenshot(window);
        if (!held.shot.texture)
            return std::nullopt;
        // Checked after the capture, since the main loop runs during it and a rebuild can happen
        // then. A replaced widget no longer has this window as its root, so its bounds would not
        // match the picture.
        if (std::all_of(held.widgets.begin(), held.widgets.end(), [&](const auto& widget) {
                return gtk_widget_get_root(widget.get()) == GTK_ROOT(window.gobj());
            }))
            return held;
    }
    return std::nullopt;
}

// The program's dialogs, menus and popovers in the window's scheme, not in
// the dark one GTK is set to for the pages.
TEST_F(InterfaceLooksTest, DialogsMenusAndPopoversTakeTheWindowsScheme) {
    skipFirstRun(env);
    env.setVariable("ORVANE_UI_TESTING_CLOUDKIT_ENTITLEMENT", "0");
    // Starts from light, so that the check after the page has loaded proves that the program
    // itself asked for dark.
    Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = false;
    LocalHttpServer server;
    server.serve("/page", "<html><head><title>Test page</title></head><body>Test page</body></html>");
    ContentWindow shown;
    Gtk::Window& window = shown.window();
    views::ContentView& content = shown.content();
    ASSERT_TRUE(shown.waitUntilShown());
    BrowserStore& store = content.store();
    BrowserWindowModel& owners = content.windowModel();
    const BrowserTab tab = store.newTab(*Url::parse(server.url("/page")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(content, tab.id); }, 20));
    // The light pass below means something only under this condition: a dialog that wrongly
    // followed GTK would then come out dark. With GTK light, it would look right by accident.
    ASSERT_TRUE(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value())
        << "the pages are asked for dark";
    auto* sidebar = findNamed(content, "sidebar");
    ASSERT_TRUE(sidebar);

    for (auto [appearance, schemeClass] : {std::pair{SpaceThemeAppearance::light, "orvane-light"},
                                           std::pair{SpaceThemeAppearance::dark, "orvane-dark"}}) {
        SCOPED_TRACE(schemeClass);
        owners.spaceSetup().previewSpaceThemeAppearance(appearance);
        ASSERT_TRUE(runMainLoopUntil([&] { return window.has_css_class(schemeClass); }, 5));

        // A context menu, its first row too.
        views::popUpContextMenu(*sidebar, 40, 120, {{"Open in New Tab", {}, {}}, {"Copy Link", {}, {}}},
                                "looks-context-menu");
        // Its two entries have no action and serve only as text to measure, which is why two
        // legible labels are required below.
        Gtk::Widget* menu = nullptr;
        ASSERT_TRUE(
            runMainLoopUntil([&] { return (menu = firstNamedLike(*sidebar, "looks-context-menu")); }, 5));
        Shot menuShot = screenshot(*menu);
        ASSERT_TRUE(menuShot.texture);
        keepScreenshot(menuShot, std::string("context-menu-") + schemeClass + ".png");
        expectLegible(*menu, menuShot, 2);
        // The cast to a reference throws if the widget found is not a popover, so a change of its
        // kind shows up as a failure here.
        dynamic_cast<Gtk::Popover&>(*menu).popdown();

        // The relaunch alert of the sync switch, a dialog of the window.
        auto shownAlert = []() -> Gtk::Window* {
            // The alert is a window of its own and not part of the content's tree, so GTK's list
            // of toplevels is searched. Counting only a mapped one lets the same function serve
            // later to tell that the alert has gone.
            for (auto* toplevel : Gtk::Window::list_toplevels())
                if (toplevel->get_name() == "relaunch-alert" && toplevel->get_mapped())
                    return toplevel;
            return nullptr;
        };
        // Turning the sync switch on is what brings up the alert. The message is dismissed at the
        // end of this part, so the second scheme gets an alert of its own.
        store.setWorkspaceICloudSyncEnabled(true);
        Gtk::Window* alert = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (alert = shownAlert()) != nullptr; }, 5));
        EXPECT_TRUE(alert->has_css_class(schemeClass));
        Shot alertShot = screenshot(*alert);
        ASSERT_TRUE(alertShot.texture);
        keepScreenshot(alertShot, std::string("alert-") + schemeClass + ".png");
        expectLegible(*alert, alertShot, 2);
        // A patch of 8 by 8 pixels in the middle of the width, near the top. In an alert 400 wide
        // it covers x from 196 to 204 and y from 20 to 28.
        graphene_rect_t middle = GRAPHENE_RECT_INIT(float(alertShot.width) / 2 - 4, 20, 8, 8);
        const double fill = luminance(backgroundIn(alertShot, middle));
        if (appearance == SpaceThemeAppearance::dark)
            EXPECT_LT(fill, 0.2) << "a dark window's alert is dark";
        else
            EXPECT_GT(fill, 0.5) << "a light window's alert is light";
        // It changes with its window.
        const bool light = appearance == SpaceThemeAppearance::light;
        // The preview goes to the opposite scheme while the alert is open, and the alert's class
        // has to follow.
        owners.spaceSetup().previewSpaceThemeAppearance(light ? SpaceThemeAppearance::dark
                                                              : SpaceThemeAppearance::light);
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return alert->has_css_class(light ? "orvane-dark" : "orvane-light"); }, 5));
        // Back to the scheme of this pass, because the dialogs and title bars measured after this
        // are compared with `schemeClass`.
        owners.spaceSetup().previewSpaceThemeAppearance(appearance);
        ASSERT_TRUE(runMainLoopUntil([&] { return alert->has_css_class(schemeClass); }, 5));
        store.dismissSyncRestartMessage();
        ASSERT_TRUE(runMainLoopUntil([&] { return !shownAlert(); }, 5));

        // The clear-browsing-data dialog, with the list of its first choice open.
        views::ClearBrowsingDataDialog::present(
            content, testServices(), ClearBrowsingDataPrompt::currentSpace(store, store.activeSpaceID()));
        Gtk::Window* dialog = nullptr;
        // Waits for the dialog to be mapped and for its range control to exist, as the control is
        // needed below. Both come from the toplevels, since the dialog is a separate window.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                for (auto* toplevel : Gtk::Window::list_toplevels())
                    if (toplevel->get_name() == "clear-browsing-data" && toplevel->get_mapped())
                        dialog = toplevel;
                return dialog && findNamed(*dialog, "clear-browsing-data-range");
            },
            5));
        EXPECT_TRUE(dialog->has_css_class(schemeClass));
        Shot dialogShot = screenshot(*dialog);
        ASSERT_TRUE(dialogShot.texture);
        keepScreenshot(dialogShot, std::string("clear-dialog-") + schemeClass + ".png");
        expectLegible(*dialog, dialogShot, 5);
        auto* range = findNamed(*dialog, "clear-browsing-data-range");
        // Opens the list of choices without a pointer or key press.
        g_signal_emit_by_name(range->gobj(), "activate");
        Gtk::Widget* list = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                // Cleared on each turn, so `list` is set only if this turn saw a mapped popover
                // among the control's own children.
                list = nullptr;
                for (auto* child = range->get_first_child(); child; child = child->get_next_sibling())
                    if (GTK_IS_POPOVER(child->gobj()) && child->get_mapped())
                        list = child;
                return list != nullptr;
            },
            5));
        Shot listShot = screenshot(*list);
        ASSERT_TRUE(listShot.texture);
        keepScreenshot(listShot, std::string("clear-dialog-list-") + schemeClass + ".png");
        expectLegible(*list, listShot, 3);
        // The list is closed before the dialog it hangs from. The dialog then gets a moment to go,
        // so that the second pass does not find the old one among the toplevels.
        dynamic_cast<Gtk::Popover&>(*list).popdown();
        dialog->close();
        runMainLoopFor(0.2);

        // A window's title bar as GTK draws it around every window on
        // Wayland: a header bar, or for a message dialog a box with its title.
        for (const bool headerBar : {true, false}) {
            // Both kinds of title bar are tried in each scheme, four windows in all, and this
            // names the kind in a failure.
            SCOPED_TRACE(headerBar ? "a header bar" : "a message dialog's title box");
            Gtk::Window titled;
            titled.set_title("General");
            if (headerBar) {
                titled.set_titlebar(*Gtk::make_managed<Gtk::HeaderBar>());
            } else {
                auto* box = Gtk::make_managed<Gtk::Box>();
                auto* title = Gtk::make_managed<Gtk::Label>("General");
                // Style rules for titles match this class; without it the label would be measured
                // as ordinary body text.
                title->add_css_class("title");
                title->set_hexpand(true);
                box->append(*title);
                titled.set_titlebar(*box);
            }
            titled.set_child(*Gtk::make_managed<Gtk::Label>("Default browser"));
            titled.set_default_size(360, 160);
            // Nothing here gives the new window a scheme class. The wait below succeeds only if
            // the program adds it, and this parent is the window's one link to the browser window
            // and its scheme.
            titled.set_transient_for(window);
            titled.present();
            ASSERT_TRUE(runMainLoopUntil(
                [&] { return titled.get_mapped() && titled.has_css_class(schemeClass); }, 5));
            Shot titledShot = screenshot(titled);
            ASSERT_TRUE(titledShot.texture);
            keepScreenshot(titledShot,
                           std::string("title-bar-") + (headerBar ? "" : "box-") + schemeClass + ".png");
            // The two texts are the title "General" and the label "Default browser" in the body,
            // so a title drawn in the wrong scheme cannot be hidden by a legible body.
            expectLegible(titled, titledShot, 2);
            // `titled` lives on the stack and is destroyed at the end of this pass; closing it and
            // running the main loop first lets GTK finish with it.
            titled.close();
            runMainLoopFor(0.2);
        }
    }
    owners.spaceSetup().clearSpaceThemePreview();
    shown.destroy();
    runMainLoopFor(0.3);
}

// The Space strip marks the shown Space and the open "+" menu; the Space
// composer's rows have their fills; the chosen theme colour has its whole
// ring; every text of them legible in both schemes.
TEST_F(InterfaceLooksTest, SpaceStripComposerAndThemePanelShowTheirLooks) {
    skipFirstRun(env);
    ContentWindow shown;
    Gtk::Window& window = shown.window();
    views::ContentView& content = shown.content();
    ASSERT_TRUE(shown.waitUntilShown());
    BrowserStore& store = content.store();
    BrowserWindowModel& owners = content.windowModel();
    // The new Space becomes the shown one, which leaves the original Space's button as the plain
    // one to compare with.
    store.createSpace(BrowserStore::SpaceDesign{.name = "Reading", .symbolName = "leaf"});
    auto* sidebar = findNamed(content, "sidebar");
    ASSERT_TRUE(sidebar);

    for (auto [appearance, schemeClass] : {std::pair{SpaceThemeAppearance::light, "orvane-light"},
                                           std::pair{SpaceThemeAppearance::dark, "orvane-dark"}}) {
        SCOPED_TRACE(schemeClass);
        owners.spaceSetup().previewSpaceThemeAppearance(appearance);
        ASSERT_TRUE(runMainLoopUntil([&] { return window.has_css_class(schemeClass); }, 5));
        // The first entry stays null until the "reading" button carries the active class, so no
        // shot is taken before the strip has marked the new Space. Index 0 is thus the marked
        // button and index 1 the plain one.
        auto strip = shotWhileShown(window, [&]() -> std::vector<Gtk::Widget*> {
            auto* active = firstNamedLike(*sidebar, "space-button-reading");
            return {active && active->has_css_class("active") ? active : nullptr,
                    firstNamedLike(*sidebar, "space-button-testingbot")};
        });
        ASSERT_TRUE(strip);
        Shot shot = strip->shot;
        keepScreenshot(shot, std::string("space-strip-") + schemeClass + ".png");
        EXPECT_GT(standsOut((*strip)[0], (*strip)[1], window, shot), 1.08)
            << "the shown Space has the active fill";

        // The "+" menu: its rows legible, its button active while it is open.
        auto* add = dynamic_cast<Gtk::Button*>(firstNamedLike(*sidebar, "space-strip-add"));
        ASSERT_TRUE(add);
        // Runs the button's handlers as a click would, without a pointer.
        g_signal_emit_by_name(add->gobj(), "clicked");
        Gtk::Widget* menu = nullptr;
        ASSERT_TRUE(
            runMainLoopUntil([&] { return (menu = firstNamedLike(*sidebar, "space-action-menu")); }, 5));
        // Checked without waiting: once the menu can be found, the button has to be marked
        // already.
        EXPECT_TRUE(add->has_css_class("active"));
        Shot menuShot = screenshot(*menu);
        ASSERT_TRUE(menuShot.texture);
        keepScreenshot(menuShot, std::string("space-action-menu-") + schemeClass + ".png");
        expectLegible(*menu, menuShot, 4);
        // A new shot of the window, taken while the menu is open. The menu is on its own surface,
        // so it does not cover the strip in this picture, and the plain Space button is the
        // measure for the "+" button.
        auto opened = shotWhileShown(window, [&]() -> std::vector<Gtk::Widget*> {
            return {firstNamedLike(*sidebar, "space-button-testingbot")};
        });
        ASSERT_TRUE(opened);
        EXPECT_GT(standsOut(*add, (*opened)[0], window, opened->shot), 1.08)
            << "the open menu's button has the active fill";
        dynamic_cast<Gtk::Popover&>(*menu).popdown();
        // The mark has to go when the menu closes, not only appear when it opens.
        EXPECT_TRUE(runMainLoopUntil([&] { return !add->has_css_class("active"); }, 5));

        // The composer of a new Space, in the same scheme.
        owners.spaceSetup().beginSpaceCreation();
        Gtk::Widget* composer = nullptr;
        ASSERT_TRUE(
            runMainLoopUntil([&] { return (composer = firstNamedLike(*sidebar, "space-composer")); }, 5));
        // The composer has an appearance choice of its own. It is set to the scheme of this pass,
        // so that the window's class awaited below and the composer agree before the shot.
        dynamic_cast<views::SpaceComposerView&>(*composer).composer().selectAppearance(appearance);
        // A name, so the primary button shows its enabled look.
        auto* name = dynamic_cast<Gtk::Entry*>(firstNamedLike(*composer, "space-name-field"));
        ASSERT_TRUE(name);
        name->set_text("Work");
        ASSERT_TRUE(runMainLoopUntil([&] { return window.has_css_class(schemeClass); }, 5));
        shot = screenshot(window);
        ASSERT_TRUE(shot.texture);
        keepScreenshot(shot, std::string("space-composer-") + schemeClass + ".png");
        auto texts = textContrasts(window, *composer, shot);
        EXPECT_GE(texts.size(), 6u) << "title, subtitle, Profile, its pill, Edit Theme, the buttons";
        for (const auto& text : texts)
            EXPECT_GE(text.ratio, 4.5) << "\"" << text.text << "\"";
        for (const char* row : {"space-profile-button", "space-theme-button"}) {
            auto* widget = firstNamedLike(*composer, row);
            ASSERT_TRUE(widget) << row;
            // The two rows are built differently: the theme button is itself the filled row, while
            // the profile button sits inside a parent that carries the fill. Measuring the profile
            // button alone would miss the row's edge.
            Gtk::Widget& chrome = std::string(row) == "space-theme-button" ? *widget : *widget->get_parent();
            graphene_rect_t r;
            ASSERT_TRUE(boundsIn(chrome, window, r));
            // Two strips of equal size at the same height, on either side of the row's left edge.
            // For a row at x 20 they cover 23 to 26 inside and 14 to 17 outside.
            graphene_rect_t inside = GRAPHENE_RECT_INIT(r.origin.x + 3, r.origin.y + 10, 3, 10);
            graphene_rect_t outside = GRAPHENE_RECT_INIT(r.origin.x - 6, r.origin.y + 10, 3, 10);
            EXPECT_GT(contrast(backgroundIn(shot, inside), backgroundIn(shot, outside)), 1.05)
                << row << " has its row fill";
        }

        // The theme panel: the chosen swatch's ring is whole, above, below and beside it.
        auto* themeButton = dynamic_cast<Gtk::Button*>(firstNamedLike(*composer, "space-theme-button"));
        ASSERT_TRUE(themeButton);
        g_signal_emit_by_name(themeButton->gobj(), "clicked");
        Gtk::Widget* swatch = nullptr;
        ASSERT_TRUE(
            runMainLoopUntil([&] { return (swatch = firstNamedLike(*composer, "space-theme-swatch-")); }, 5));
        // The swatch is clicked so that it becomes the chosen one and gets a ring. Which colour it
        // is does not matter to the check.
        g_signal_emit_by_name(swatch->gobj(), "clicked");
        auto* panelPopover = swatch->get_ancestor(GTK_TYPE_POPOVER);
        ASSERT_TRUE(panelPopover);
        Shot panelShot = screenshot(*panelPopover);
        ASSERT_TRUE(panelShot.texture);
        keepScreenshot(panelShot, std::string("theme-panel-") + schemeClass + ".png");
        // The ring is measured from the centre of the swatch's first child, so this depends on the
        // drawn area staying the first child.
        Gtk::Widget* area = swatch->get_first_child();
        ASSERT_TRUE(area);
        graphene_rect_t r;
        ASSERT_TRUE(boundsIn(*area, *panelPopover, r));
        const float cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
        // Taken from the style under the scheme the area itself resolves to, so the check follows
        // a change of the colour and needs no copy of its value.
        const auto ringColour =
            views::InterfaceStyle::color(views::InterfaceStyle::schemeOf(*area), "sidebarText");
        const std::array<double, 3> ringRgb{ringColour.get_red(), ringColour.get_green(),
                                            ringColour.get_blue()};
        // A strip from 17 to 19 pixels below the centre, outside the ring that is looked for at
        // 14.5.
        const auto backdrop = backgroundIn(panelShot, GRAPHENE_RECT_INIT(cx - 4, cy + 17, 8, 2));
        // The points lie above, below, left and right. With the centre at 100 the conversion gives
        // pixels 85 and 114, whose middles are both 14.5 away, so the two sides are treated alike.
        for (auto [dx, dy] : {std::pair{0.f, -14.5f}, {0.f, 14.5f}, {-14.5f, 0.f}, {14.5f, 0.f}}) {
            const auto seen = panelShot.rgb(int(cx + dx), int(cy + dy));
            // Each point must be nearer to the ring's colour than the backdrop is. Where the ring
            // is cut off the point shows the backdrop, the two ratios are equal and the check
            // fails.
            EXPECT_LT(contrast(seen, ringRgb), contrast(backdrop, ringRgb))
                << "the ring at " << dx << ", " << dy;
        }
        dynamic_cast<Gtk::Popover&>(*panelPopover).popdown();
        owners.spaceSetup().dismissSpaceSetup();
        // The second pass opens a composer of its own, so the old one must be gone or the lookup
        // would return it.
        ASSERT_TRUE(runMainLoopUntil([&] { return !firstNamedLike(*sidebar, "space-composer"); }, 5));
    }
    owners.spaceSetup().clearSpaceThemePreview();
    shown.destroy();
    runMainLoopFor(0.3);
}

// The assistant panel with a conversation: the prompt bubble with its chips,
// a reply with its actions, a step in progress, an empty reply, the composer
// with a chip and the "@" menu open on its first row, every text legible in
// both schemes.
TEST_F(InterfaceLooksTest, AssistantPanelStaysLegibleInBothSchemes) {
    skipFirstRun(env);
    LocalHttpServer server;
    server.serve("/page", "<html><head><title>Harbour timetable</title></head><body>Ferries</body></html>");
    // The size is given here so that the page and the assistant panel have room side by side.
    ContentWindow shown(1300, 820);
    Gtk::Window& window = shown.window();
    views::ContentView& content = shown.content();
    ASSERT_TRUE(shown.waitUntilShown());
    BrowserStore& store = content.store();
    BrowserWindowModel& owners = content.windowModel();
    Gtk::Widget* panel = openAssistantBesidePage(content, server.url("/page"));
    ASSERT_TRUE(panel);
    // A copy of the tab that was opened beside the panel; its id is what the composer's mention
    // refers to.
    const BrowserTab tab = *store.activeTab();

    KivoSidebarModel& assistant = owners.kivoSidebar();
    auto chip = [](const std::string& id, const std::string& title, const std::string& subtitle) {
        return AISidebarContextChip{id, title, subtitle, "globe", std::nullopt, std::nullopt, false};
    };
    AISidebarMessage question;
    question.role = AISidebarMessageRole::user;
    question.text = "When does the first ferry leave?";
    // The last chip has an empty subtitle, so a chip without a second part is drawn and measured
    // too.
    question.contextChips = {chip("current", "Harbour timetable", "127.0.0.1"),
                             chip("history-1", "Pier seven", "History"), chip("history-2", "Tickets", "")};
    AISidebarMessage answer;
    answer.role = AISidebarMessageRole::assistant;
    answer.text = "The first ferry leaves pier seven at 6:40, and one follows every twenty minutes.";
    answer.feedback = AISidebarResponseFeedback::positive;
    AISidebarMessage task;
    task.role = AISidebarMessageRole::user;
    task.text = "Open the winter timetable";
    AISidebarMessage step;
    step.role = AISidebarMessageRole::assistant;
    // A streaming message without text but with a status stands for the step in progress, while
    // `empty` below has no text, no status and no streaming.
    step.isStreaming = true;
    step.transientStatus = "Opening the winter timetable";
    AISidebarMessage empty;
    empty.role = AISidebarMessageRole::assistant;
    // Written straight into the model's field, so the conversation is drawn without asking an
    // assistant for anything. The streaming step comes last, where the newest message belongs.
    setField(assistant.messages, std::vector<AISidebarMessage>{question, answer, task, empty, step});
    // Puts the page's chip into the composer. It is done once, before the loop, and the chip is
    // expected in both schemes.
    assistant.addMention(AISidebarContextMention::tab(tab.id));

    for (auto [appearance, schemeClass] : {std::pair{SpaceThemeAppearance::light, "orvane-light"},
                                           std::pair{SpaceThemeAppearance::dark, "orvane-dark"}}) {
        SCOPED_TRACE(schemeClass);
        owners.spaceSetup().previewSpaceThemeAppearance(appearance);
        ASSERT_TRUE(runMainLoopUntil([&] { return window.has_css_class(schemeClass); }, 5));
        runMainLoopFor(0.4);
        Shot shot = screenshot(window);
        ASSERT_TRUE(shot.texture);
        keepScreenshot(shot, std::string("assistant-") + schemeClass + ".png");
        auto texts = textContrasts(window, *panel, shot);
        EXPECT_GE(texts.size(), 12u)
            << "the bubbles and their chips, the replies, the status, the composer's chip";
        for (const auto& text : texts)
            EXPECT_GE(text.ratio, 4.5) << "\"" << text.text << "\"";

        // The "@" menu over the composer, its first row selected.
        assistant.setPrompt("Compare @");
        Gtk::Widget* menu = nullptr;
        // Being in the tree is not enough: the menu must also be visible and mapped before its
        // texts can be in the shot.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (menu = findNamed(content, "agent-mention-menu")) && menu->is_drawable(); }, 5));
        runMainLoopFor(0.4);
        // The menu is part of the content's tree and drawn in the window, so the window is
        // captured, unlike with the popovers of the other tests.
        Shot menuShot = screenshot(window);
        ASSERT_TRUE(menuShot.texture);
        keepScreenshot(menuShot, std::string("assistant-menu-") + schemeClass + ".png");
        auto rows = textContrasts(window, *menu, menuShot);
        EXPECT_GE(rows.size(), 5u) << "TABS, a row's title and host, FILES, the upload row";
        // The chosen row is white on the accent, as its look asks (SurfaceLooksTests).
        for (const auto& text : rows) {
            // Headings such as TABS are in no button, so `row` is null for them and they are
            // measured. Only labels inside a checked button, the selected row, are left out.
            auto* row = text.label->get_ancestor(GTK_TYPE_BUTTON);
            if (!row || (row->get_state_flags() & Gtk::StateFlags::CHECKED) != Gtk::StateFlags::CHECKED)
                EXPECT_GE(text.ratio, 4.5) << "menu: \"" << text.text << "\"";
        }
        // Emptying the prompt closes the menu, and the wait makes sure of it. In the next pass the
        // same "Compare @" is then a change again and opens the menu anew.
        assistant.setPrompt("");
        ASSERT_TRUE(runMainLoopUntil([&] { return !assistant.isMentionMenuPresented(); }, 5));
    }
    owners.spaceSetup().clearSpaceThemePreview();
    shown.destroy();
    runMainLoopFor(0.3);
}

// Each case sets a button layout, builds a sidebar in a fresh window and checks how many buttons
// each side has and where they are placed.
TEST_F(InterfaceLooksTest, WindowButtonsFollowTheDesktopLayoutOnEitherSide) {
    auto settings = Gtk::Settings::get_default();
    // The layout is a setting of the whole process, so it is kept here and put back at the end for
    // the tests that follow.
    const auto previous = settings->property_gtk_decoration_layout().get_value();
    struct Case {
        // In GTK's notation the names before the colon go to the start side and those after it to
        // the end side. The numbers are the buttons expected there: "menu:close" expects 0 and 1,
        // as "menu" adds no button to the sidebar.
        const char* layout;
        std::size_t start, end;
    };
    for (auto c : {Case{"close,minimize,maximize:", 3, 0}, Case{":minimize,maximize,close", 0, 3},
                   Case{"menu:close", 0, 1}}) {
        SCOPED_TRACE(c.layout);
        // Set before the sidebar is built, so its first layout already uses it.
        settings->property_gtk_decoration_layout() = c.layout;
        StoreHarness h(LaunchFixtures::testingBotFixtureState(true));
        // Allocated by hand and not given to an application, so it is destroyed and deleted at the
        // end of the case. The sidebar is managed and belongs to the window.
        auto* window = new Gtk::Window();
        auto* sidebar = Gtk::make_managed<views::SidebarView>(*h.window, views::SidebarView::Inputs{});
        window->set_default_size(234, 640);
        window->set_child(*sidebar);
        // The chrome's look holds inside a window with a scheme, as every browser window has.
        views::InterfaceStyle::applyScheme(*sidebar, ColorScheme::light);
        window->present();
        // A mapped widget may not have its size yet, and the checks below need real widths.
        ASSERT_TRUE(runMainLoopUntil([&] { return sidebar->get_mapped() && sidebar->get_width() > 0; }, 10));
        runMainLoopFor(0.2);

        // A side without its container gives an empty list, the same as a container with no button
        // on screen, so a count of 0 covers both.
        auto buttonsIn = [&](const char* name) -> std::vector<Gtk::Button*> {
            auto* controls = findNamed(*sidebar, name);
            return controls ? mappedDescendants<Gtk::Button>(*controls) : std::vector<Gtk::Button*>{};
        };
        // The window asks for 234. A header too wide for that would force the sidebar wider, so an
        // unchanged width shows that the header fits with this layout.
        EXPECT_EQ(sidebar->get_width(), 234) << "the header fits the column";
        auto start = buttonsIn("sidebar-window-controls");
        auto end = buttonsIn("sidebar-window-controls-end");
        EXPECT_EQ(start.size(), c.start);
        EXPECT_EQ(end.size(), c.end);

        // Every button and the sidebar toggle inside the column, none on top of another.
        auto* toggle = findNamed(*sidebar, "sidebar-toggle-button");
        ASSERT_TRUE(toggle);
        // The toggle goes first, and each widget is then compared with those before it. That
        // checks each pair once: three buttons and the toggle make six pairs.
        std::vector<Gtk::Widget*> placed{toggle};
        placed.insert(placed.end(), start.begin(), start.end());
        placed.insert(placed.end(), end.begin(), end.end());
        std::vector<graphene_rect_t> frames;
        for (auto* widget : placed) {
            graphene_rect_t r;
            ASSERT_TRUE(boundsIn(*widget, *sidebar, r));
            EXPECT_GE(r.origin.x, 0);
            // The right limit is 225.5: the column's 234 less 9, with half a pixel allowed for
            // rounding.
            EXPECT_LE(r.origin.x + r.size.width, 234 - 9 + 0.5) << widget->get_name();
            for (const auto& other : frames)
                EXPECT_FALSE(graphene_rect_intersection(&r, &other, nullptr)) << widget->get_name();
            frames.push_back(r);
        }
        // Destroyed, deleted and followed by a run of the main loop before the next case changes
        // the layout under a new window.
        window->destroy();
        delete window;
        runMainLoopFor(0.1);
    }
    settings->property_gtk_decoration_layout() = previous;
}

// The program writes the numbers of its own style sheets: under a language
// with a decimal comma (German, French, Spanish...) they still parse, and
// the interface keeps its colours.
TEST_F(InterfaceLooksTest, TheColoursParseUnderALanguageWithADecimalComma) {
    // German writes a half as "0,5".
    const auto locale = localeForTest(env, "de_DE");
    // The test means nothing without such a locale, so a machine that lacks it fails here with the
    // reason.
    ASSERT_TRUE(locale) << "no locale with a decimal comma (localedef and the locales package make one)";
    // Copied into a string because the text `setlocale` returns may be overwritten by the next
    // call, and it is needed to restore the locale below.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The variable has to be set before localization is initialized, which is the step that makes
    // the program take up the language.
    env.setVariable("LC_ALL", *locale);
    initializeLocalization();
    std::vector<std::string> errors;
    auto provider = Gtk::CssProvider::create();
    // GTK reports a bad style sheet through this signal and otherwise carries on, so the errors
    // are collected here. A number written as "0,5" where the sheet needs "0.5" would be one of
    // them.
    provider->signal_parsing_error().connect(
        [&](const Glib::RefPtr<const Gtk::CssSection>&, const Glib::Error& error) {
            errors.push_back(error.what());
        });
    for (auto scheme : {ColorScheme::light, ColorScheme::dark})
        provider->load_from_data(views::InterfaceStyle::colorDefinitions(scheme, false));
    // Written again while the German locale still holds, so that the failure message shows the
    // text as the provider got it. The former locale comes back before the result is checked.
    const std::string written = views::InterfaceStyle::colorDefinitions(ColorScheme::light, false);
    std::setlocale(LC_ALL, before.c_str());
    // Compared with an empty list and not just counted, so a failure prints the parser's own
    // messages.
    EXPECT_EQ(errors, std::vector<std::string>{}) << written.substr(0, 400);
}

TEST_F(InterfaceLooksTest, ScopedSheetsGiveEachSchemeItsOwnColours) {
    // The comment at the front holds a comma and braces, which must not be taken for selectors or
    // a rule.
    auto sheet =
        views::InterfaceStyle::scopedStyleSheet("/* a, b { } */ .a, .b > c { color: @orvane_label; }");
    // Each selector of the list needs its own scope. With the class only at the front, `.b > c`
    // would apply in both schemes. The colour's name is changed along with it, from orvane_label
    // to orvane_light_label.
    EXPECT_NE(sheet.find(".orvane-light .a, .orvane-light .b > c { color: @orvane_light_label; }"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find(".orvane-dark .a, .orvane-dark .b > c { color: @orvane_dark_label; }"),
              std::string::npos)
        << sheet;
    // Keyframes come through once, unscoped, and the rules after them still scope.
    auto animated = views::InterfaceStyle::scopedStyleSheet(
        "@keyframes in { from { opacity: 0; } to { opacity: 1; } } .c { animation: in 1s; }");
    // The first place of the whole block must also be the last place of "@keyframes". A second
    // copy would move the last place further on, and a scope added inside the block would keep the
    // whole text from being found.
    EXPECT_EQ(animated.find("@keyframes in { from { opacity: 0; } to { opacity: 1; } }"),
              animated.rfind("@keyframes"))
        << animated;
    EXPECT_NE(animated.find(".orvane-dark .c { animation: in 1s; }"), std::string::npos) << animated;
    // The same names in both schemes, never the theme's.
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        // A reference to a name beginning with `@theme_` would bring in GTK's own colours, which
        // follow the pages' dark preference and not the window's scheme.
        auto definitions = views::InterfaceStyle::colorDefinitions(scheme, false);
        EXPECT_EQ(definitions.find("@theme_"), std::string::npos);
        EXPECT_NE(definitions.find("@define-color orvane_selectedFill "), std::string::npos);
    }
    auto text = [](ColorScheme s, const char* name) {
        auto c = views::InterfaceStyle::color(s, name);
        auto b = views::InterfaceStyle::color(s, "workspaceBackground");
        // The text colours may be partly transparent, so they are first mixed with the background
        // by their alpha. A channel of 1.0 at alpha 0.5 over 0.2 becomes 0.5 + 0.1 = 0.6, and that
        // opaque result is what is compared.
        double a = c.get_alpha();
        return contrast({c.get_red() * a + b.get_red() * (1 - a), c.get_green() * a + b.get_green() * (1 - a),
                         c.get_blue() * a + b.get_blue() * (1 - a)},
                        {b.get_red(), b.get_green(), b.get_blue()});
    };
    // Checks the defined colours themselves, without a window, so a poor choice of colour fails
    // here apart from faults in drawing.
    for (auto scheme : {ColorScheme::light, ColorScheme::dark})
        for (const char* name : {"sidebarText", "sidebarTextSecondary"})
            EXPECT_GE(text(scheme, name), 4.5) << name;
}

} // namespace

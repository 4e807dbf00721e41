// What the palette, the theme panel, the Space composer, History, the site
// information popover, the privacy report, onboarding and the assistant
// panel draw, in both schemes: widths, colours and places measured in real
// windows against the numbers their looks are built to.

#include "models/InitialOnboardingStep.h"
#include "models/SpaceThemeAppearance.h"
#include "platform/Preferences.h"
#include "stores/AISidebarSpeechController.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/CommandPaletteModel.h"
#include "stores/KivoSidebarModel.h"
#include "stores/OnboardingModel.h"
#include "stores/SpaceSetupModel.h"
#include "stores/WindowPopoversModel.h"
#include "support/LocalHttpServer.h"
#include "support/PublishedFieldWriter.h"
#include "support/TestEnvironment.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/DrawnLooks.h"
#include "uisupport/WidgetSearch.h"
#include "views/InterfaceStyle.h"
#include "views/palette/PaletteBrandMark.h"
#include "views/spaces/SpaceComposerView.h"
#include "views/window/ContentView.h"

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/columnview.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/text.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The tests ask for `appearance` on the Space setup model, then wait until the window carries
// `cssClass` before they measure anything. The same class also names the trace and the kept
// screenshots, so a failure says which scheme it came from.
struct Scheme {
    SpaceThemeAppearance appearance;
    const char* cssClass;
};
// The order counts: the case tables pick by index, light at 0 and dark at 1. Swapping the two
// would pair each scheme with the other's expected numbers, such as the backdrop's share of black.
constexpr Scheme schemes[] = {{SpaceThemeAppearance::light, "orvane-light"},
                              {SpaceThemeAppearance::dark, "orvane-dark"}};

std::array<double, 3> rgbOf(const Gdk::RGBA& colour) {
    // The alpha is dropped, so the result is what the eye sees only for a colour that is drawn
    // opaque.
    return {colour.get_red(), colour.get_green(), colour.get_blue()};
}

// A widget's style colour, its alpha laid over `ground`.
std::array<double, 3> drawnColour(const Gdk::RGBA& colour, const std::array<double, 3>& ground) {
    const double a = colour.get_alpha();
    return {colour.get_red() * a + ground[0] * (1 - a), colour.get_green() * a + ground[1] * (1 - a),
            colour.get_blue() * a + ground[2] * (1 - a)};
}

Gdk::RGBA colourOf(Gtk::Widget& widget) {
    return widget.get_style_context()->get_color();
}

// Gives the box of `widget` in the coordinates of `target`. Passing the widget as its own target
// leaves just its size of interest; passing an ancestor gives a place that can be compared with
// other widgets or read from a shot of that ancestor.
graphene_rect_t boundsOf(Gtk::Widget& widget, Gtk::Widget& target) {
    // Starts as an empty box at the origin, so a rectangle that is not filled in reads as width 0
    // and fails the size checks instead of holding stray values.
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, 0, 0);
    boundsIn(widget, target, bounds);
    return bounds;
}

// A widget's width with its border and padding.
double widthOf(Gtk::Widget& widget) {
    return boundsOf(widget, widget).size.width;
}

// A shot of `widget` taken once it has drawn, on a loaded machine too.
Shot settledShot(Gtk::Widget& widget) {
    // Lives outside the condition so that the last shot taken is the one returned. After five
    // seconds without a drawn one it goes back with no texture, which is why callers assert
    // `texture` before reading pixels.
    Shot shot;
    runMainLoopUntil(
        [&] {
            // Pending layout and frames get their turn before each attempt, so a change made just
            // before the call has time to reach the screen. It also means that a settled shot
            // costs at least this long.
            runMainLoopFor(0.2);
            return bool((shot = drawnShot(widget)).texture);
        },
        5);
    return shot;
}

// Adds nothing to the environment fixture but a suite name of its own.
class SurfaceLooksTest : public EnvironmentTest {};

} // namespace

// The palette's backdrop darkens the window by the scheme's share; the
// YouTube provider shows its red play tile; the theme panel pages with two
// mirrored chevrons; the composer's name field takes the previewed theme's
// text colour and draws no frame of its own while it has the focus.
TEST_F(SurfaceLooksTest, PaletteThemePanelAndComposerField) {
    skipFirstRun(env);
    LocalHttpServer server;
    // A plain white page is the ground that the backdrop is measured on: whatever it lacks of full
    // white while the palette is open is the backdrop's doing.
    server.serve("/white",
                 "<html><head><title>White</title></head><body style='background:#fff'></body></html>");
    ContentWindow shown(1100, 700);
    Gtk::Window& window = shown.window();
    views::ContentView& content = shown.content();
    ASSERT_TRUE(shown.waitUntilShown());
    BrowserStore& store = content.store();
    BrowserWindowModel& owners = content.windowModel();
    const BrowserTab tab = store.newTab(*Url::parse(server.url("/white")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(content, tab.id); }, 20));
    auto* sidebar = findNamed(content, "sidebar");
    ASSERT_TRUE(sidebar);

    // `backdrop` is the share of black laid over the page while the palette is open: white should
    // fall to 0.94 in the light scheme and to 0.88 in the dark one.
    struct Case {
        Scheme scheme;
        double backdrop;
    };
    for (const Case& c : {Case{schemes[0], 0.06}, Case{schemes[1], 0.12}}) {
        SCOPED_TRACE(c.scheme.cssClass);
        owners.spaceSetup().previewSpaceThemeAppearance(c.scheme.appearance);
        // The class arrives through the main loop after the model changes, so measuring without
        // this wait could still catch the previous scheme.
        ASSERT_TRUE(runMainLoopUntil([&] { return window.has_css_class(c.scheme.cssClass); }, 5));
        // A white spot of the page, clear of the palette's card, once the
        // page has settled in the new scheme.
        const int px = window.get_width() - 40, py = window.get_height() - 30;
        // Each poll takes a fresh shot. The limit is a little under 1 to allow for rounding, yet
        // far above the 0.94 that the lighter backdrop would leave, so a spot that is already
        // darkened cannot pass as the bare page.
        ASSERT_TRUE(runMainLoopUntil([&] { return settledShot(window).rgb(px, py)[1] > 0.995; }, 5));
        owners.palette().openCommandPalette();
        Gtk::Widget* palette = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (palette = findNamed(content, "command-palette")) && palette->get_mapped(); }, 5));
        auto* field = dynamic_cast<Gtk::Text*>(findNamed(*palette, "command-palette-field"));
        ASSERT_TRUE(field);
        // Set straight into the text widget, as if typed. The suggestions follow later, so the
        // mark is polled for below and not looked up at once.
        field->set_text("you");
        views::PaletteBrandMark* youtube = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                // Searched anew on each poll because the rows can be rebuilt as suggestions come
                // in; a mark kept from an earlier pass might no longer be shown.
                for (auto* mark : mappedDescendants<views::PaletteBrandMark>(*palette))
                    if (mark->kind() == views::PaletteBrandMark::Kind::youtube)
                        youtube = mark;
                return youtube != nullptr;
            },
            5))
            << "the YouTube row draws its own mark";
        runMainLoopFor(0.4); // past the palette's fade
        // Taken with the palette open and kept until after it is dismissed: the tile is read from
        // it now, and the backdrop is worked out later from this shot and one without the palette.
        Shot shot = settledShot(window);
        ASSERT_TRUE(shot.texture);
        keepScreenshot(shot, std::string("surface-palette-") + c.scheme.cssClass + ".png");

        // The red tile, 0.95 by 0.68 of the 24-point icon, white triangle in it.
        const graphene_rect_t mark = boundsOf(*youtube, window);
        EXPECT_EQ(mark.size.width, 24);
        const int cy = int(mark.origin.y + mark.size.height / 2);
        // The tile is 0.95 * 24 = 22.8 wide and so begins about 0.6 in. Three points from the left
        // at mid height is inside the red and still well clear of the white triangle in the
        // middle.
        const auto red = shot.rgb(int(mark.origin.x + 3), cy);
        EXPECT_GT(red[0], 0.9);
        EXPECT_LT(red[1], 0.15);
        EXPECT_LT(red[2], 0.15);
        int redRows = 0;
        // Walks down one column near the left side of the tile and counts its red rows. 24 * 0.68
        // is 16.32, so with the tolerance 15, 16 or 17 rows pass; the colour limits are looser
        // than above because the edge rows are blended with what lies behind.
        for (int y = int(mark.origin.y); y < int(mark.origin.y + mark.size.height); ++y) {
            const auto p = shot.rgb(int(mark.origin.x + 5), y);
            redRows += p[0] > 0.8 && p[1] < 0.3 && p[2] < 0.3;
        }
        EXPECT_NEAR(redRows, 24 * 0.68, 1.6);
        // Green tells the two colours apart: the tile keeps it under 0.15, white has it near 1.
        const auto play = shot.rgb(int(mark.origin.x + mark.size.width / 2), cy);
        EXPECT_GT(play[1], 0.8) << "the white play symbol in the middle";
        owners.palette().dismissCommandPalette();
        // Passes whether the closed palette is taken out of the tree or stays in it unmapped.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return !findNamed(content, "command-palette") ||
                       !findNamed(content, "command-palette")->get_mapped();
            },
            5));
        // Lets the closing fade run out; a shot in the middle of it would still hold part of the
        // backdrop and make the measured share too small.
        runMainLoopFor(0.4);
        Shot without = settledShot(window);
        ASSERT_TRUE(without.texture);
        // Black laid over with share a leaves was * (1 - a), so 1 - now / was gives a back. With
        // 1.0 before and 0.94 under the palette that is 0.06. Dividing by the measured white keeps
        // a page that is slightly off full white from shifting the result.
        const double was = without.rgb(px, py)[1], now = shot.rgb(px, py)[1];
        ASSERT_GT(was, 0.9) << "the page is white there";
        EXPECT_NEAR(1 - now / was, c.backdrop, 0.01) << "the backdrop's share of black";

        // The composer of a new Space and its theme panel.
        owners.spaceSetup().beginSpaceCreation();
        Gtk::Widget* composer = nullptr;
        ASSERT_TRUE(
            runMainLoopUntil([&] { return (composer = firstNamedLike(*sidebar, "space-composer")); }, 5));
        // The scheme is chosen on the composer's own model as well as in the window preview above.
        // The cast is to a reference, so a widget of another type throws here and fails the test
        // instead of going on with a null pointer.
        dynamic_cast<views::SpaceComposerView&>(*composer).composer().selectAppearance(c.scheme.appearance);
        auto* name = dynamic_cast<Gtk::Entry*>(firstNamedLike(*composer, "space-name-field"));
        auto* icon = firstNamedLike(*composer, "space-icon-button");
        ASSERT_TRUE(name && icon);
        name->set_text("Work");
        // Before the first layout every size and place reads as 0, so the row is measured only
        // once the icon button has a width.
        ASSERT_TRUE(runMainLoopUntil([&] { return icon->get_width() > 0; }, 5));
        EXPECT_EQ(widthOf(*icon), 26) << "the icon button keeps the preview's size";
        // Measured from the icon button's left edge: its 26 points and a gap of 10 put the field
        // at 36.
        EXPECT_EQ(boundsOf(*name, *icon).origin.x, 26 + 10) << "the name field takes the rest of the row";
        auto* themeButton = dynamic_cast<Gtk::Button*>(firstNamedLike(*composer, "space-theme-button"));
        ASSERT_TRUE(themeButton);
        // Emitting the signal runs the button's own handlers without a pointer event, so the test
        // does not depend on where the button is on screen.
        g_signal_emit_by_name(themeButton->gobj(), "clicked");
        Gtk::Widget* previous = nullptr;
        Gtk::Widget* next = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                // Looked up under the composer, since a popover stays a descendant of the widget
                // it belongs to even though it is drawn on a surface of its own.
                previous = firstNamedLike(*composer, "space-theme-previous-colors");
                next = firstNamedLike(*composer, "space-theme-more-colors");
                return previous && next;
            },
            5));
        // The popover's own surface is what has to be shot, and the buttons' boxes must be in its
        // coordinates to match the pixels of that shot.
        auto* panel = previous->get_ancestor(GTK_TYPE_POPOVER);
        ASSERT_TRUE(panel);
        Shot panelShot = settledShot(*panel);
        ASSERT_TRUE(panelShot.texture);
        keepScreenshot(panelShot, std::string("surface-theme-panel-") + c.scheme.cssClass + ".png");
        // Both page buttons draw one chevron, mirrored: as wide as each other,
        // half as wide as tall (an arrow is as wide as tall).
        graphene_rect_t inks[2];
        int index = 0;
        for (Gtk::Widget* button : {previous, next}) {
            const graphene_rect_t r = boundsOf(*button, *panel);
            EXPECT_EQ(r.size.width, 22);
            EXPECT_EQ(r.size.height, 24);
            // The ground is read from the button's top left corner, 3 by 3 points, where the
            // chevron in the middle does not reach. Reading it for each button lets the ink be
            // judged against the fill that is really behind it.
            const auto ground = backgroundIn(panelShot, GRAPHENE_RECT_INIT(r.origin.x, r.origin.y, 3, 3));
            inks[index++] = inkBox(panelShot, r, ground, 0.03);
        }
        // An ink box 10 high must be less than 7 wide: a chevron about 5 wide passes, an arrow
        // about 10 wide does not. The least height comes first, as an empty box would say nothing
        // about the shape.
        for (const auto& ink : inks) {
            EXPECT_GT(ink.size.height, 6);
            EXPECT_LT(ink.size.width, ink.size.height * 0.7) << "a chevron, not an arrow";
        }
        EXPECT_NEAR(inks[0].size.width, inks[1].size.width, 1);
        EXPECT_NEAR(inks[0].size.height, inks[1].size.height, 2) << "the dimmed one's tips fade";

        // A colour chosen: the name takes the preview's text colour.
        auto* swatch = firstNamedLike(*panel, "space-theme-swatch-");
        ASSERT_TRUE(swatch);
        g_signal_emit_by_name(swatch->gobj(), "clicked");
        dynamic_cast<Gtk::Popover&>(*panel).popdown();
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return composer->has_css_class("theme-preview-dark") ||
                       composer->has_css_class("theme-preview-light");
            },
            5));
        // The class names the text, not the theme: `theme-preview-dark` goes with black text at
        // 0.82, `theme-preview-light` with white text at 0.88.
        const bool darkText = composer->has_css_class("theme-preview-dark");
        // A GTK entry keeps its text in an inner text widget. That one carries the drawn colour
        // and takes the keyboard focus, so both are asked of it and not of the entry.
        auto* text = dynamic_cast<Gtk::Text*>(name->get_first_child());
        ASSERT_TRUE(text);
        const Gdk::RGBA expected(darkText ? "rgba(0,0,0,0.82)" : "rgba(255,255,255,0.88)");
        const Gdk::RGBA seen = colourOf(*text);
        // The expected colours are black and white, so red is enough to tell them apart; the alpha
        // is compared on its own because it differs between the two.
        EXPECT_NEAR(seen.get_red(), expected.get_red(), 0.01);
        EXPECT_NEAR(seen.get_alpha(), expected.get_alpha(), 0.01);
        name->grab_focus();
        ASSERT_TRUE(runMainLoopUntil([&] { return text->has_focus(); }, 5));
        // A GTK entry selects its whole text when it takes the focus. Collapsing the selection to
        // the start removes the highlight and puts the caret at the left, away from the strip at
        // the right end that is searched for a frame.
        text->select_region(0, 0);
        // As after a key press: the frame GTK draws for the keyboard's focus shows.
        window.set_focus_visible(true);
        Shot fieldShot = settledShot(window);
        ASSERT_TRUE(fieldShot.texture);
        keepScreenshot(fieldShot, std::string("surface-composer-field-") + c.scheme.cssClass + ".png");
        // Past the typed name, up to the field's edge: only the row's own fill.
        const graphene_rect_t entry = boundsOf(*name, window);
        // The row's fill is taken from the field's last 30 points, which the short name "Work"
        // does not reach.
        const auto rowFill =
            backgroundIn(fieldShot, GRAPHENE_RECT_INIT(entry.origin.x + entry.size.width - 30, entry.origin.y,
                                                       30, entry.size.height));
        // Searches a strip from 40 points before the field's right edge to 1 past it, and 1 point
        // above and below. For a field 200 wide that is x 160 to 201, so the right side of a
        // frame, or its top and bottom lines, would show up as ink.
        const graphene_rect_t frame =
            inkBox(fieldShot,
                   GRAPHENE_RECT_INIT(entry.origin.x + entry.size.width - 40, entry.origin.y - 1, 41,
                                      entry.size.height + 2),
                   rowFill, 0.04);
        EXPECT_EQ(frame.size.width, 0) << "no focus frame around the focused name field";
        // The composer has to be gone before the next scheme begins a new one, or the search by
        // name could return the old widget.
        owners.spaceSetup().dismissSpaceSetup();
        ASSERT_TRUE(runMainLoopUntil([&] { return !firstNamedLike(*sidebar, "space-composer"); }, 5));
    }
    owners.spaceSetup().clearSpaceThemePreview();
    // After the destroy the main loop runs a little longer, so what the closing window left
    // pending is handled while the server and the environment still exist.
    shown.destroy();
    runMainLoopFor(0.3);
}

namespace {

// The column titles of a table, left to right.
std::vector<Gtk::Widget*> columnTitles(Gtk::Widget& table) {
    // The header is a child of the column view that is recognised by its CSS name, and its
    // children are the titles in column order. A table without a header gives an empty list, which
    // the caller's check on the number of titles catches.
    for (auto* child = table.get_first_child(); child; child = child->get_next_sibling())
        if (std::string(gtk_widget_get_css_name(child->gobj())) == "header") {
            std::vector<Gtk::Widget*> titles;
            for (auto* title = child->get_first_child(); title; title = title->get_next_sibling())
                titles.push_back(title);
            return titles;
        }
    return {};
}

// The shown popover, dialog or window whose widget of that name is mapped.
Gtk::Widget* shownToplevelNamed(const std::string& name) {
    // Goes through all open windows, so the widget is found whether it sits in a popover of the
    // browser window or in a window of its own. One that exists but is not mapped counts as
    // absent, which lets the same call wait for something to close.
    for (auto* toplevel : Gtk::Window::list_toplevels())
        if (auto* found = findNamed(*toplevel, name); found && found->get_mapped())
            return found;
    return nullptr;
}

} // namespace

// History's two columns share the width out from their least and ideal
// widths, beside a 180-point search field; the site information popover is
// 340 wide with its details wrapped and nothing selected; the privacy
// report's shield is in the accent colour and its counts sit in capsules.
TEST_F(SurfaceLooksTest, HistorySiteInformationAndPrivacyReport) {
    skipFirstRun(env);
    LocalHttpServer server;
    server.serve("/one", "<html><head><title>First Page</title></head><body>1</body></html>");
    server.serve("/two", "<html><head><title>Second Page</title></head><body>2</body></html>");

    // `roomForIdeals` says which rule the History columns are held to. Their ideal widths are 560
    // and 760, 1320 together: a 900-point window cannot hold them, while the 1600-point one is
    // expected to, even beside the sidebar.
    struct Case {
        Scheme scheme;
        int windowWidth;
        bool roomForIdeals;
    };
    for (const Case& c : {Case{schemes[0], 900, false}, Case{schemes[1], 1600, true}}) {
        SCOPED_TRACE(std::string(c.scheme.cssClass) + " " + std::to_string(c.windowWidth));
        ContentWindow shown(c.windowWidth, 760);
        Gtk::Window& window = shown.window();
        views::ContentView& content = shown.content();
        ASSERT_TRUE(shown.waitUntilShown());
        BrowserStore& store = content.store();
        BrowserWindowModel& owners = content.windowModel();
        owners.spaceSetup().previewSpaceThemeAppearance(c.scheme.appearance);
        ASSERT_TRUE(runMainLoopUntil([&] { return window.has_css_class(c.scheme.cssClass); }, 5));
        // Both pages are loaded one after the other, so the second is the active one when the
        // popover opens, and History has visits to list.
        for (const char* path : {"/one", "/two"}) {
            const BrowserTab tab = store.newTab(*Url::parse(server.url(path)));
            ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(content, tab.id); }, 20));
        }

        // The site information popover of the page shown.
        owners.popovers().setSiteInfoPopoverPresented(true);
        Gtk::Widget* siteInfo = nullptr;
        // The pointer is set inside the condition and stays null until the popover is mapped, so a
        // non-null result means that it is on screen.
        ASSERT_TRUE(
            runMainLoopUntil([&] { return (siteInfo = shownToplevelNamed("site-info-popover")); }, 5));
        auto& popover = dynamic_cast<Gtk::Popover&>(*siteInfo);
        Shot popoverShot = settledShot(popover);
        ASSERT_TRUE(popoverShot.texture);
        keepScreenshot(popoverShot, std::string("surface-site-info-") + c.scheme.cssClass + ".png");
        Gtk::Widget* root = popover.get_child();
        ASSERT_TRUE(root);
        // A GTK widget's bounds leave out its margins, so they are added back to get the full
        // width of the popover's content.
        EXPECT_EQ(boundsOf(*root, popover).size.width + root->get_margin_start() + root->get_margin_end(),
                  340);
        auto* host = dynamic_cast<Gtk::Label*>(findNamed(popover, "site-info-host"));
        ASSERT_TRUE(host);
        // GTK can select all the text of a selectable label when it takes the focus on opening.
        // The call returns false when nothing is selected; the two positions are needed just for
        // its signature.
        int start = 0, end = 0;
        EXPECT_FALSE(host->get_selection_bounds(start, end)) << "the host line opens unselected";
        Gtk::Label* detail = nullptr;
        // Of the labels in the connection row the detail is recognised by its wrapping, not by its
        // text, so a change of wording does not break the lookup.
        for (auto* label : mappedDescendants<Gtk::Label>(*findNamed(popover, "site-info-connection")))
            if (label->get_wrap())
                detail = label;
        ASSERT_TRUE(detail);
        EXPECT_GT(detail->get_layout()->get_line_count(), 1) << "the detail wraps: " << detail->get_text();
        // Comes to 284: the popover's 340 less 16 on either side, and less the 16 and 8 taken up
        // beside the text. A label that shrank to its text, or pushed the popover wider, would
        // miss it.
        EXPECT_EQ(widthOf(*detail), 340 - 2 * 16 - 16 - 8) << "at the popover's width, beside the symbol";
        // A contrast of 4.5 to 1 is what WCAG asks of normal text at level AA. The text of the
        // failing label is printed, so it can be found without the screenshot.
        for (const auto& text : textContrasts(popover, popover, popoverShot))
            EXPECT_GE(text.ratio, 4.5) << "\"" << text.text << "\"";

        // The privacy report, from the popover's button.
        auto* report = dynamic_cast<Gtk::Button*>(findNamed(popover, "site-info-privacy-report"));
        ASSERT_TRUE(report);
        g_signal_emit_by_name(report->gobj(), "clicked");
        Gtk::Widget* sheet = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (sheet = shownToplevelNamed("privacy-report")); }, 5));
        // The report is looked up among all toplevels and has to carry the scheme's class itself;
        // otherwise it could be styled for the other scheme than the window it came from.
        EXPECT_TRUE(sheet->has_css_class(c.scheme.cssClass));
        Shot reportShot = settledShot(*sheet);
        ASSERT_TRUE(reportShot.texture);
        keepScreenshot(reportShot, std::string("surface-privacy-report-") + c.scheme.cssClass + ".png");
        auto* shield = findNamed(*sheet, "privacy-report-symbol");
        ASSERT_TRUE(shield);
        // Asked for the scheme of the sheet itself, so the expected colour is the one that its own
        // styling uses.
        const Gdk::RGBA accent =
            views::InterfaceStyle::color(views::InterfaceStyle::schemeOf(*sheet), "accent");
        const graphene_rect_t shieldBox = boundsOf(*shield, *sheet);
        const auto sheetGround = backgroundIn(reportShot, shieldBox);
        const graphene_rect_t ink = inkBox(reportShot, shieldBox, sheetGround);
        // Needed before the search below: with an empty ink box the loops would not run at all,
        // and `closest` would stay at 99.
        ASSERT_GT(ink.size.width, 4);
        // The strongest ink of the glyph is the accent colour.
        double closest = 99;
        for (int y = int(ink.origin.y); y < int(ink.origin.y + ink.size.height); ++y)
            for (int x = int(ink.origin.x); x < int(ink.origin.x + ink.size.width); ++x)
                closest = std::min(closest, contrast(reportShot.rgb(x, y), rgbOf(accent)));
        EXPECT_LT(closest, 1.15) << "the shield is drawn in the accent colour";
        for (const char* id : {"ad-delivery", "ad-verification", "analytics", "session-recording"}) {
            auto* count = findNamed(*sheet, std::string("privacy-report-count-") + id);
            ASSERT_TRUE(count) << id;
            const graphene_rect_t r = boundsOf(*count, *sheet);
            // One sample 2 points inside the left edge and one 3 points outside it, both at mid
            // height where a rounded end reaches furthest out. The limit of 1.04 is low because it
            // asks just that the capsule can be told from the sheet.
            const auto inside = reportShot.rgb(int(r.origin.x + 2), int(r.origin.y + r.size.height / 2));
            const auto outside = reportShot.rgb(int(r.origin.x - 3), int(r.origin.y + r.size.height / 2));
            EXPECT_GT(contrast(inside, outside), 1.04) << id << ": the count sits on its capsule";
            // With rounded ends the corner of the box shows the sheet and not the capsule, so it
            // differs less from the outside than the inside does. A square capsule would make the
            // two contrasts equal and fail.
            const auto corner = reportShot.rgb(int(r.origin.x), int(r.origin.y));
            EXPECT_LT(contrast(corner, outside), contrast(inside, outside)) << id << ": rounded ends";
        }
        owners.popovers().setPrivacyReportPresented(false);
        // The report must be off screen before History is measured and shot in the window.
        ASSERT_TRUE(runMainLoopUntil([&] { return !shownToplevelNamed("privacy-report"); }, 5));

        // History, in the window's width.
        content.showHistory();
        Gtk::Widget* view = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (view = findNamed(content, "history-view")) && view->get_mapped(); }, 5));
        Gtk::Widget* table = findNamed(*view, "history-table");
        ASSERT_TRUE(table);
        // The table can be mapped before its rows are filled in. Waiting for the page visited last
        // makes sure that the shot holds real rows.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                for (auto* label : mappedDescendants<Gtk::Label>(*table))
                    if (label->get_text() == "Second Page")
                        return true;
                return false;
            },
            10));
        runMainLoopFor(0.3);
        Shot historyShot = settledShot(window);
        ASSERT_TRUE(historyShot.texture);
        keepScreenshot(historyShot, std::string("surface-history-") + c.scheme.cssClass + ".png");
        auto titles = columnTitles(*table);
        ASSERT_EQ(titles.size(), 2u);
        // The titles are laid out as wide as their columns, so their boxes give the column widths
        // without touching a row.
        const int website = int(boundsOf(*titles[0], *table).size.width);
        const int address = int(boundsOf(*titles[1], *table).size.width);
        const int width = int(boundsOf(*table, *table).size.width);
        // With room for both ideals each column reaches at least its own and may grow further.
        // Without it each stays between its least and its ideal width: 260 to 560 for the website,
        // 240 to 760 for the address.
        if (c.roomForIdeals) {
            EXPECT_GE(website, 560);
            EXPECT_GE(address, 760);
        } else {
            EXPECT_GE(website, 260);
            EXPECT_LE(website, 560);
            EXPECT_GE(address, 240);
            EXPECT_LE(address, 760);
        }
        // Widths are cut to whole points, so the sum can fall one short: 300.5 and 339.5 fill a
        // table of 640 but add up to 639 here.
        EXPECT_NEAR(website + address, width, 1) << "the columns fill the table";
        auto* search = findNamed(*view, "history-search-field");
        ASSERT_TRUE(search);
        EXPECT_EQ(boundsOf(*search, *search).size.width, 180);
        for (const auto& text : textContrasts(window, *view, historyShot))
            EXPECT_GE(text.ratio, 4.5) << "\"" << text.text << "\"";
        owners.spaceSetup().clearSpaceThemePreview();
        shown.destroy();
        runMainLoopFor(0.3);
    }
}

namespace {

// The stored progress of onboarding. The test removes these before its windows are made, so that
// none of them starts from an earlier answer, and again at the end, so that no progress is left
// behind.
const char* const onboardingKeys[] = {"Orvane.InitialOnboarding.Step", "Orvane.InitialOnboarding.Completed",
                                      "Orvane.InitialOnboarding.TourCompleted",
                                      "Orvane.HasCompletedAccountChoice"};

} // namespace

// The onboarding cards keep to their limits whatever their rows hold: the
// import card within 1080 with its 430-point column (every browser on it),
// the Space step's column as wide as its limit allows so its title keeps to
// one line, and the account column 310 wide.
TEST_F(SurfaceLooksTest, OnboardingCardsKeepTheirWidths) {
    for (const char* key : onboardingKeys)
        Preferences::standard().remove(key);
    // Set here because this test does not call `skipFirstRun`: the first run's cards are what it
    // measures.
    env.setVariable("ORVANE_UI_TESTING", "1");
    // Zir's data found here: four browsers to offer, more than a narrow column holds in a row.
    writeFile(env.home() / "Library/Application Support/Zir/StorableSidebar.json", "{}");
    // A 900 by 600 window's import card is wider than 836: its preview's
    // row of browsers asks for more.
    struct Case {
        Scheme scheme;
        int width, height;
        std::optional<std::pair<int, int>> importCard;
    };
    for (const Case& c :
         {Case{schemes[0], 1280, 800, std::pair{1080, 680}}, Case{schemes[1], 900, 600, std::nullopt}}) {
        SCOPED_TRACE(std::string(c.scheme.cssClass) + " " + std::to_string(c.width));
        ContentWindow shown(c.width, c.height);
        Gtk::Window& window = shown.window();
        views::ContentView& content = shown.content();
        ASSERT_TRUE(shown.waitUntilShown());
        OnboardingModel& onboarding = content.windowModel().onboarding();
        content.windowModel().spaceSetup().previewSpaceThemeAppearance(c.scheme.appearance);
        ASSERT_TRUE(runMainLoopUntil([&] { return window.has_css_class(c.scheme.cssClass); }, 5));

        auto stepShown = [&](InitialOnboardingStep step, const std::string& identifier) {
            // Jumps straight to the step without storing it, so the steps can be shown in any
            // order and leave no saved progress.
            onboarding.setInitialOnboardingStep(step, OnboardingModel::StepStorage::notStored);
            Gtk::Widget* screen = nullptr;
            // An expectation and not an assertion, since a lambda that returns a value cannot
            // contain gtest's fatal checks. The caller asserts the returned pointer instead, which
            // is null when nothing of that name was found.
            EXPECT_TRUE(runMainLoopUntil(
                [&] { return (screen = findNamed(content, identifier)) && screen->get_mapped(); }, 5))
                << identifier;
            runMainLoopFor(0.3);
            return screen;
        };
        // Every text legible but the progress, which the tertiary colour
        // draws, and a disabled button's.
        auto expectLegible = [&](Gtk::Widget& screen, const std::string& name) {
            Shot shot = settledShot(window);
            // Ends just this lambda when it fails; the test goes on with the next step and is
            // still reported as failed.
            ASSERT_TRUE(shot.texture);
            keepScreenshot(shot, "surface-onboarding-" + name + "-" + c.scheme.cssClass + ".png");
            for (const auto& text : textContrasts(window, screen, shot))
                if (text.label->get_name() != "onboarding-progress" && text.label->is_sensitive())
                    EXPECT_GE(text.ratio, 4.5) << name << ": \"" << text.text << "\"";
        };

        Gtk::Widget* screen = stepShown(InitialOnboardingStep::importData, "initial-onboarding-importData");
        ASSERT_TRUE(screen);
        auto* card = findNamed(*screen, "onboarding-card");
        auto* rail = findNamed(*screen, "onboarding-setup-rail");
        auto* picker = findNamed(*screen, "migration-browser-picker");
        ASSERT_TRUE(card && rail && picker);
        if (c.importCard) {
            EXPECT_EQ(widthOf(*card), c.importCard->first);
            EXPECT_EQ(boundsOf(*card, *card).size.height, c.importCard->second);
        }
        // The column with its margins is 0.4 of the card, held between 330 and 430. For the 1080
        // card 0.4 gives 432, which is cut to 430; a card of 836 would give 334.4, within the
        // limits. The real card width is used, so the rule holds in both windows.
        EXPECT_NEAR(widthOf(*rail) + rail->get_margin_start() + rail->get_margin_end(),
                    std::clamp(0.4 * widthOf(*card), 330.0, 430.0), 1);
        std::size_t offered = 0;
        // The picker's own name begins with the same words as its options, so it is left out by
        // address; counting it would give five.
        for (auto* option : mappedDescendants<Gtk::Widget>(*picker))
            if (option->get_name().raw().rfind("migration-browser-", 0) == 0 && option != picker) {
                ++offered;
                // Measured in the column's coordinates: an option that starts below 0 or ends past
                // the column's width sticks out, which is what a row of browsers that does not
                // wrap would do.
                const graphene_rect_t box = boundsOf(*option, *rail);
                EXPECT_GE(box.origin.x, 0) << option->get_name();
                EXPECT_LE(box.origin.x + box.size.width, widthOf(*rail))
                    << option->get_name() << " in the column";
            }
        EXPECT_EQ(offered, 4u) << "Chrome, Chromium and Firefox, and Zir found here";
        expectLegible(*screen, "import");

        screen = stepShown(InitialOnboardingStep::space, "initial-onboarding-space");
        ASSERT_TRUE(screen);
        auto* limit = findNamed(*screen, "onboarding-space-preview-column");
        auto* previewRail = findNamed(*screen, "onboarding-preview-rail");
        // The named widget just sets the limit; the column that is measured is its first child.
        // Both have to be there before the reference below is taken.
        ASSERT_TRUE(limit && limit->get_first_child() && previewRail);
        Gtk::Widget& column = *limit->get_first_child();
        // What the rail leaves after 36 points on either side. A rail of 600 leaves 528, so the
        // column stops at 430; a rail of 450 leaves 378, and the column takes all of it.
        const double room = widthOf(*previewRail) - 2 * 36;
        EXPECT_EQ(widthOf(column), std::min(430.0, room));
        EXPECT_NEAR(boundsOf(column, *previewRail).origin.x, (widthOf(*previewRail) - widthOf(column)) / 2, 1)
            << "the column in the middle of the rail";
        Gtk::Label* title = nullptr;
        for (auto* label : mappedDescendants<Gtk::Label>(column))
            if (label->get_text() == "Give everything its place")
                title = label;
        ASSERT_TRUE(title);
        // Asks the laid out text for its lines, so a title that wraps in the narrower window is
        // caught whatever its height.
        EXPECT_EQ(title->get_layout()->get_line_count(), 1) << "the title keeps to one line";
        auto* spaces = findNamed(column, "onboarding-space-preview");
        ASSERT_TRUE(spaces);
        // The card stops at 360 in a column of 430, and in a column of 340 it is to fill the whole
        // 340.
        EXPECT_EQ(widthOf(*spaces), std::min(360.0, widthOf(column))) << "the example card up to its limit";
        for (auto* row : mappedDescendants<Gtk::Widget>(*spaces))
            if (row->get_name() == "onboarding-example-space") {
                EXPECT_EQ(widthOf(*row->get_first_child()), 30) << "the icon tile";
                EXPECT_EQ(boundsOf(*row, *row).size.height, 58);
            }
        expectLegible(*screen, "space");

        screen = stepShown(InitialOnboardingStep::account, "account-onboarding");
        ASSERT_TRUE(screen);
        auto* signIn = findNamed(*screen, "onboarding-sign-in-apple");
        auto* description = findNamed(*screen, "account-onboarding-description");
        auto* accountCard = findNamed(*screen, "onboarding-card");
        ASSERT_TRUE(signIn && description && accountCard);
        // The button has to fill the 310-point column exactly, while the description below may be
        // narrower, as its lines break where the words allow.
        EXPECT_EQ(widthOf(*signIn), 310) << "the button as wide as the column";
        EXPECT_LE(widthOf(*description), 310);
        // The button stands for the column here, being exactly as wide; its middle is compared
        // with the middle of the card in the card's own coordinates.
        const graphene_rect_t button = boundsOf(*signIn, *accountCard);
        EXPECT_NEAR(button.origin.x + button.size.width / 2, widthOf(*accountCard) / 2, 1)
            << "the column in the middle of the card";
        expectLegible(*screen, "account");
        content.windowModel().spaceSetup().clearSpaceThemePreview();
        shown.destroy();
        runMainLoopFor(0.3);
    }
    for (const char* key : onboardingKeys)
        Preferences::standard().remove(key);
}

namespace {

// A PNG of one colour.
Bytes solidPicture(int width, int height, guint32 rgba) {
    // Made with an alpha channel and 8 bits a channel. `fill` reads the number as red, green,
    // blue, alpha from the top byte down, so 0xd02020ff is an opaque red of 208, 32, 32.
    auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, width, height);
    pixbuf->fill(rgba);
    gchar* buffer = nullptr;
    gsize size = 0;
    pixbuf->save_to_buffer(buffer, size, "png");
    // The bytes are copied out before the buffer, which GLib allocated for the caller, is freed.
    Bytes bytes(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
    return bytes;
}

// Allows 0.01 on each channel, about two and a half steps of 255, for rounding between CSS and
// stored colours. The alpha is compared too, so white at 0.72 does not pass for plain white.
bool sameColour(const Gdk::RGBA& seen, const Gdk::RGBA& expected) {
    return std::abs(seen.get_red() - expected.get_red()) < 0.01 &&
           std::abs(seen.get_green() - expected.get_green()) < 0.01 &&
           std::abs(seen.get_blue() - expected.get_blue()) < 0.01 &&
           std::abs(seen.get_alpha() - expected.get_alpha()) < 0.01;
}

// Used in failure messages. A local variable called `text` would hide it in the assistant test,
// which calls it.
std::string text(const Gdk::RGBA& colour) {
    return colour.to_string();
}

} // namespace

// The assistant's composer: one line of prompt as tall as the send button
// with its text level with it, four lines shown whole without a scroll bar,
// five scrolled, the dictation row straight under the input row; the user's
// bubble up to its 350-point limit, sent chips with their 22-point icons in
// 18-point cells, a reply's image with square corners, the placeholder in a
// bubble in the secondary colour, context chips 46 high and the chosen "@"
// row in white on the accent, in both schemes.
TEST_F(SurfaceLooksTest, AssistantComposerAndMessages) {
    skipFirstRun(env);
    LocalHttpServer server;
    server.serve("/page", "<html><head><title>Harbour timetable</title></head><body>Ferries</body></html>");
    ContentWindow shown(1300, 820);
    Gtk::Window& window = shown.window();
    views::ContentView& content = shown.content();
    ASSERT_TRUE(shown.waitUntilShown());
    BrowserStore& store = content.store();
    BrowserWindowModel& owners = content.windowModel();
    Gtk::Widget* panel = openAssistantBesidePage(content, server.url("/page"));
    ASSERT_TRUE(panel);
    const BrowserTab tab = *store.activeTab();
    KivoSidebarModel& assistant = owners.kivoSidebar();

    // Three messages, each for one look: a question long enough to reach the bubble's width limit
    // and with a chip, an answer with a picture, and a user message with no text and no answer
    // after it, whose bubble shows the placeholder.
    AISidebarMessage question;
    question.role = AISidebarMessageRole::user;
    question.text =
        "When does the first ferry of the winter timetable leave the harbour, and does it stop at "
        "pier seven before it crosses to the island?";
    question.contextChips = {AISidebarContextChip{"current", "Harbour timetable", "127.0.0.1", "globe",
                                                  solidPicture(16, 16, 0x2060d0ff), std::nullopt, false}};
    AISidebarMessage answer;
    answer.role = AISidebarMessageRole::assistant;
    answer.text = "The first ferry leaves at 6:40.";
    // One strong colour up to the edges, so that a corner pixel tells whether the picture or the
    // ground behind it is drawn there.
    answer.responseImageData = solidPicture(200, 100, 0xd02020ff);
    AISidebarMessage unanswered;
    unanswered.role = AISidebarMessageRole::user;
    // Written straight into the model's published field, not sent as prompts, so the panel shows a
    // fixed conversation.
    setField(assistant.messages, std::vector<AISidebarMessage>{question, answer, unanswered});
    // Puts the page's tab into the composer as context; this is the chip whose height is checked
    // further down.
    assistant.addMention(AISidebarContextMention::tab(tab.id));

    auto* field = dynamic_cast<Gtk::TextView*>(findNamed(*panel, "agent-input-field"));
    auto* send = findNamed(*panel, "agent-send-button");
    ASSERT_TRUE(field && send);
    // A text view scrolls by itself and so sits directly in its scrolled window. The height limit,
    // the scroll position and the scroll bar are all read from that parent.
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(field->get_parent());
    ASSERT_TRUE(scroller);
    // The first line's middle, in the window.
    auto firstLineMiddle = [&] {
        int y = 0, height = 0;
        // The line's place comes in buffer coordinates, which know nothing of margins or
        // scrolling. Converting it to the widget's and adding the field's place in the window
        // makes it comparable with the send button's box.
        field->get_line_yrange(field->get_buffer()->begin(), y, height);
        int wx = 0, wy = 0;
        field->buffer_to_window_coords(Gtk::TextWindowType::WIDGET, 0, y, wx, wy);
        return boundsOf(*field, window).origin.y + wy + height / 2.0;
    };
    struct Prompt {
        const char* text;
        int lines;
        bool scrolls;
    };
    double oneLineHeight = 0;
    // One line, the most that is shown whole, and one more than that: the height has to change its
    // rule between the last two.
    for (const Prompt& p : {Prompt{"One line", 1, false}, Prompt{"One\ntwo\nthree\nfour", 4, false},
                            Prompt{"One\ntwo\nthree\nfour\nfive", 5, true}}) {
        SCOPED_TRACE(p.lines);
        assistant.setPrompt(p.text);
        int y = 0, line = 0;
        // Laid out once the field's text fills as many lines as it holds.
        runMainLoopUntil(
            [&] {
                field->get_line_yrange(field->get_buffer()->begin(), y, line);
                const double padding = field->get_top_margin() + field->get_bottom_margin();
                // The adjustment's upper value is the height of the whole text. With lines of 18
                // and margins of 16 in all, four lines should give 88. The result is not asserted:
                // if it is not reached in time, the checks below judge what is on screen.
                return line > 0 && scroller->get_vadjustment()->get_upper() == p.lines * line + padding;
            },
            5);
        runMainLoopFor(0.2);
        const double height = boundsOf(*scroller, window).size.height;
        const double padding = field->get_top_margin() + field->get_bottom_margin();
        if (p.lines == 1) {
            EXPECT_EQ(height, 34) << "as tall as the send button";
            const graphene_rect_t button = boundsOf(*send, window);
            // Compares the middles, so the text must be centred on the button and not just fit
            // within its height.
            EXPECT_NEAR(firstLineMiddle(), button.origin.y + button.size.height / 2, 1)
                << "the text level with the buttons";
            // Kept for the check after the loop, which makes sure that a real line height was
            // measured; with 0 the height formulas would compare little more than margins.
            oneLineHeight = line;
        } else if (!p.scrolls) {
            EXPECT_EQ(height, 4 * line + padding) << "every line shown";
        } else {
            // A limit from above is enough here: five lines and the margins would need the full
            // height, so anything less means that the rest is scrolled.
            EXPECT_LT(height, 5 * line + padding) << "taller than four lines it scrolls";
        }
        auto adjustment = scroller->get_vadjustment();
        // Setting a prompt must not leave the field scrolled down to its end.
        EXPECT_EQ(adjustment->get_value(), 0) << "the first line in view";
        EXPECT_EQ(scroller->get_vscrollbar()->get_mapped(), p.scrolls);
    }
    ASSERT_GT(oneLineHeight, 10);
    // Back to an empty prompt, so the composer has its resting height when the rows under it are
    // measured.
    assistant.setPrompt("");

    // The dictation row straight under the input row.
    auto& speech = assistant.speechController();
    // Setting the status message is what brings the dictation row up. The row is already in the
    // tree before that, which is why it can be looked up at once and only its mapping is waited
    // for.
    setField(speech.statusMessage, std::optional<std::string>("Speech recognition is unavailable."));
    auto* dictation = findNamed(*panel, "agent-dictation-row");
    ASSERT_TRUE(dictation);
    ASSERT_TRUE(runMainLoopUntil([&] { return dictation->get_mapped(); }, 5));
    runMainLoopFor(0.2);
    // The send button's parent is the input row, whose lower edge the dictation row has to follow.
    const graphene_rect_t input = boundsOf(*send->get_parent(), window);
    // The box's own spacing is the one gap allowed between the rows. With the input row at 700, 34
    // high, and a spacing of 8, the dictation row must begin at 742; a margin on the row would
    // push it lower.
    const double chipsSpacing = dynamic_cast<Gtk::Box*>(dictation->get_parent())->get_spacing();
    EXPECT_EQ(boundsOf(*dictation, window).origin.y, input.origin.y + input.size.height + chipsSpacing)
        << "no margin of its own above the dictation row";
    // Taken away again, so the dictation row does not appear in the shots of the two schemes.
    setField(speech.statusMessage, std::optional<std::string>());

    // Both schemes are checked in one window with the same conversation, so each round has to
    // leave the prompt empty and the menu closed for the next.
    for (const Scheme& scheme : schemes) {
        SCOPED_TRACE(scheme.cssClass);
        owners.spaceSetup().previewSpaceThemeAppearance(scheme.appearance);
        ASSERT_TRUE(runMainLoopUntil([&] { return window.has_css_class(scheme.cssClass); }, 5));
        runMainLoopFor(0.4);
        Shot shot = settledShot(window);
        ASSERT_TRUE(shot.texture);
        keepScreenshot(shot, std::string("surface-assistant-") + scheme.cssClass + ".png");
        const auto style = views::InterfaceStyle::schemeOf(*panel);

        // The long question's bubble wraps at its limit; the unanswered one holds the placeholder.
        std::vector<Gtk::Widget*> bubbles;
        // Collected in tree order, so the long question comes first and the unanswered message
        // second. The assistant's answer has no bubble of this name, hence two and not three.
        for (auto* widget : mappedDescendants<Gtk::Widget>(*panel))
            if (widget->get_name() == "user-message-bubble")
                bubbles.push_back(widget);
        ASSERT_EQ(bubbles.size(), 2u);
        EXPECT_EQ(boundsOf(*bubbles[0], window).size.width, 350);
        Gtk::Label* placeholder = nullptr;
        for (auto* label : mappedDescendants<Gtk::Label>(*bubbles[1]))
            if (label->get_text() == "No response.")
                placeholder = label;
        ASSERT_TRUE(placeholder);
        EXPECT_TRUE(
            sameColour(colourOf(*placeholder), views::InterfaceStyle::color(style, "sidebarTextSecondary")))
            << text(colourOf(*placeholder));

        // The sent chip's icon: a 22-point square about an 18-point cell.
        Gtk::Widget* chip = nullptr;
        // Only the question was given a chip, so there is one to find in the conversation.
        for (auto* widget : mappedDescendants<Gtk::Widget>(*panel))
            if (widget->has_css_class("kivo-sent-chip"))
                chip = widget;
        ASSERT_TRUE(chip && chip->get_first_child() && chip->get_first_child()->get_first_child());
        Gtk::Widget& icon = *chip->get_first_child();
        EXPECT_EQ(widthOf(icon), 18);
        EXPECT_EQ(boundsOf(icon, icon).size.height, 18);
        // The icon is larger than its cell and hangs over it evenly: (22 - 18) / 2 = 2 on either
        // side, which puts its left edge at -2 in the cell's coordinates.
        const graphene_rect_t drawn = boundsOf(*icon.get_first_child(), icon);
        EXPECT_EQ(drawn.size.width, 22);
        EXPECT_EQ(drawn.origin.x, -2);

        // The reply's image keeps its corners square.
        Gtk::Widget* image = nullptr;
        for (auto* widget : mappedDescendants<Gtk::Widget>(*panel))
            if (widget->has_css_class("kivo-response-image"))
                image = widget;
        ASSERT_TRUE(image);
        const graphene_rect_t picture = boundsOf(*image, window);
        // The first pixel at the top left and the last one at the bottom right; 1 is taken off
        // because the far edge itself already lies outside the picture.
        for (auto [x, y] :
             {std::pair{picture.origin.x, picture.origin.y},
              {picture.origin.x + picture.size.width - 1, picture.origin.y + picture.size.height - 1}}) {
            // The picture's red is 208 / 255 = 0.82 and its green 32 / 255 = 0.13, so the limits
            // leave room for scaling. A rounded corner would show the ground behind the picture
            // instead.
            const auto corner = shot.rgb(int(x), int(y));
            EXPECT_GT(corner[0], 0.7);
            EXPECT_LT(corner[1], 0.25) << "a red corner at " << x << ", " << y;
        }

        // The composer's context chip, 46 high.
        Gtk::Widget* face = nullptr;
        for (auto* widget : mappedDescendants<Gtk::Widget>(*panel))
            if (widget->has_css_class("kivo-context-chip"))
                face = widget;
        ASSERT_TRUE(face);
        EXPECT_EQ(boundsOf(*face, *face).size.height, 46);

        // The "@" menu, its first row chosen: white on the accent.
        assistant.setPrompt("Compare @");
        Gtk::Widget* menu = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (menu = findNamed(content, "agent-mention-menu")) && menu->is_drawable(); }, 5));
        runMainLoopFor(0.3);
        Gtk::Widget* chosen = nullptr;
        // The chosen row is recognised by its checked state. The flags are a set, so the one bit
        // is masked out before the comparison; hover or focus flags on the same row do not matter.
        for (auto* widget : mappedDescendants<Gtk::Widget>(*menu))
            if (widget->has_css_class("kivo-mention-row") &&
                (widget->get_state_flags() & Gtk::StateFlags::CHECKED) == Gtk::StateFlags::CHECKED)
                chosen = widget;
        ASSERT_TRUE(chosen);
        // The title is to be plain white and every other label in the row white at 0.72. Both are
        // colours of the style, read before blending with the accent behind them.
        for (auto* label : mappedDescendants<Gtk::Label>(*chosen)) {
            const bool title = label->has_css_class("kivo-row-title");
            const Gdk::RGBA expected(title ? "white" : "rgba(255,255,255,0.72)");
            EXPECT_TRUE(sameColour(colourOf(*label), expected))
                << label->get_text() << " " << text(colourOf(*label));
        }
        // Emptying the prompt closes the menu. Waiting for that keeps it out of the next scheme's
        // shot.
        assistant.setPrompt("");
        ASSERT_TRUE(runMainLoopUntil([&] { return !assistant.isMentionMenuPresented(); }, 5));
    }
    owners.spaceSetup().clearSpaceThemePreview();
    shown.destroy();
    runMainLoopFor(0.3);
}

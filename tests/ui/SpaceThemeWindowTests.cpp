// Space themes in the program's first window: the theme editor driven by
// real pointer clicks on the X server, and the window backdrop it previews.

#include "app/OrvaneApplication.h"
#include "platform/Preferences.h"
#include "stores/BrowserStore.h"
#include "stores/SpaceSetupModel.h"
#include "stores/WindowBackdropModel.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/FindWidget.h"
#include "uisupport/TextResolution.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowScreenshot.h"
#include "views/InterfaceStyle.h"
#include "views/spaces/SpaceIconPicker.h"
#include "views/spaces/SpaceThemeDrawing.h"
#include "views/window/ContentView.h"
#include "views/window/overlays/SpaceSetupCanvas.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The colour a backdrop pixel has under a plain tint: base, then the tint.
std::array<int, 3> tinted(const Gdk::RGBA& base, double r, double g, double b, double alpha) {
    auto mix = [alpha](double under, double over) {
        return int(std::lround((under * (1 - alpha) + over * alpha) * 255));
    };
    return {mix(base.get_red(), r), mix(base.get_green(), g), mix(base.get_blue(), b)};
}

bool near(std::array<int, 3> seen, std::array<int, 3> expected, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(seen[i] - expected[i]) > tolerance)
            return false;
    return true;
}

// The content's pixel at a point of an empty stretch of the sidebar, where
// only the backdrop is drawn.
std::array<int, 3> backdropPixel(Gtk::Window& window, Gtk::Widget& content, double down) {
    const int width = content.get_width(), height = content.get_height();
    if (width <= 120 || height <= 0 || !window.get_realized())
        return {-1, -1, -1};
    auto shot = screenshot(content, 1);
    return shot ? pixel(shot, 120, int(height * down)) : std::array<int, 3>{-1, -1, -1};
}

// The backdrop pixel once the window has drawn the expected colour, or the
// last one seen when the bounded wait runs out.
std::array<int, 3> awaitBackdrop(Gtk::Window& window, Gtk::Widget& content, double down,
                                 std::array<int, 3> expected, int tolerance) {
    std::array<int, 3> seen{};
    runMainLoopUntil(
        [&] {
            seen = backdropPixel(window, content, down);
            return near(seen, expected, tolerance);
        },
        5);
    return seen;
}

class SpaceThemeWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        if (!hasXdotool())
            GTEST_SKIP() << "xdotool sends the clicks";
        skipFirstRun(env);
        openWindow();
    }

    Gtk::Widget& shown(const std::string& name) {
        Gtk::Widget* found = named(name, 10);
        if (!found)
            ADD_FAILURE() << name << " is not shown";
        // Let it settle where it is shown before it is aimed at.
        runMainLoopFor(0.2);
        return found ? *found : *window;
    }
};

} // namespace

TEST_F(SpaceThemeWindowTest, ThemeEditorPreviewsTheEditAndTheNewSpaceKeepsIt) {
    BrowserStore& store = content->store();
    BrowserWindowModel& owners = content->windowModel();
    owners.spaceSetup().beginSpaceCreation();
    // The icon picker: the Symbols tab searched for " star ", then a cell chosen.
    click(shown("space-icon-button"));
    auto* picker = dynamic_cast<views::SpaceIconPicker*>(&shown("space-icon-picker"));
    ASSERT_TRUE(picker);
    click(shown("space-icon-tab-symbols"));
    dynamic_cast<Gtk::Entry&>(shown("space-icon-search")).set_text(" star ");
    std::vector<std::string> found;
    for (const auto& option : picker->shownOptions())
        found.push_back(option.symbolName);
    EXPECT_EQ(found, (std::vector<std::string>{"star", "star.fill", "moon.stars", "wand.and.stars"}));
    click(shown("space-icon-star.fill"));
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return !findNamed(*window, "space-icon-picker") ||
                   !findNamed(*window, "space-icon-picker")->get_mapped();
        },
        5));

    click(shown("space-theme-button"));
    Gtk::Widget& panel = shown("space-theme-panel");
    ASSERT_TRUE(panel.get_mapped());
    // Opening reports the theme: no colour yet, so the preview holds none.
    EXPECT_TRUE(owners.spaceSetup().isSpaceThemeColorPreviewActive());
    EXPECT_TRUE(owners.spaceSetup().activeThemeColorHexes().empty());

    click(shown("space-theme-swatch-74E0AA"));
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return owners.spaceSetup().activeThemeColorHexes() == std::vector<std::string>{"#74E0AA"}; },
        5));
    click(shown("space-theme-add-color"));
    EXPECT_EQ(owners.spaceSetup().activeThemeColorHexes(), (std::vector<std::string>{"#74E0AA", "#E0A84F"}));
    // Right of the dial's centre is step 4 of 15.
    Gtk::Widget& dial = shown("space-theme-texture");
    click(dial, std::pair{dial.get_width() - 4.0, dial.get_height() / 2.0});
    EXPECT_NEAR(owners.spaceSetup().activeThemeTexture(), 4.0 / 15, 1e-9);

    // The setup backdrop lays the primary colour over the base at 0.74.
    runMainLoopFor(0.3);
    const Gdk::RGBA base =
        views::InterfaceStyle::color(views::InterfaceStyle::schemeOf(*content), "workspaceBackground");
    // Between the composer's theme row and its buttons; the themed glows
    // and the readability overlay lie faintly over the tint.
    const auto expected = tinted(base, 0x74 / 255.0, 0xE0 / 255.0, 0xAA / 255.0, 0.74);
    const auto seen = awaitBackdrop(*window, *content, 0.6, expected, 24);
    EXPECT_TRUE(near(seen, expected, 24)) << seen[0] << "," << seen[1] << "," << seen[2];
    EXPECT_GT(seen[1], seen[0] + 40) << "the green tint shows";

    // Saving keeps the theme with the new Space, which the window then shows.
    ASSERT_EQ(std::system("xdotool key --clearmodifiers Escape >/dev/null 2>&1"), 0);
    runMainLoopFor(0.3);
    auto* name = dynamic_cast<Gtk::Entry*>(&shown("space-name-field"));
    ASSERT_TRUE(name);
    name->set_text("Garden");
    click(shown("space-primary-button"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !owners.spaceSetup().isSpaceSetupPresented(); }, 5));
    const BrowserSpace& made = store.spaces().back();
    EXPECT_EQ(made.name, "Garden");
    EXPECT_EQ(made.themeColorHex, std::optional<std::string>("#74E0AA"));
    EXPECT_EQ(made.themeAuxiliaryColorHexes, std::vector<std::string>{"#E0A84F"});
    EXPECT_NEAR(made.themeTexture, 4.0 / 15, 1e-9);
    EXPECT_EQ(made.symbolName, "star.fill");
}

// The composer edits the Space on screen: another Space shown by its keys
// ends the edit, as a pick in the strip does, so the edit's preview never
// shows over another Space and a Save never changes one not on screen.
TEST_F(SpaceThemeWindowTest, ShowingAnotherSpaceByItsKeysEndsTheEdit) {
    BrowserStore& store = content->store();
    SpaceSetupModel& setup = content->windowModel().spaceSetup();
    const Uuid first = store.activeSpaceID();
    const BrowserSpace other = store.createSpace({.name = "Other", .themeColorHex = "#5CA8D8"});
    ASSERT_EQ(store.spaces().size(), 2u);
    for (const char* keys : {"alt+1", "shift+ctrl+Page_Up"}) {
        SCOPED_TRACE(keys);
        setup.beginSpaceEditing(other.id);
        shown("space-primary-button");
        setup.previewSpaceThemeColors(std::string("#DA6A72"), {});
        ASSERT_EQ(setup.activeThemeColorHexes(), std::vector<std::string>{"#DA6A72"});
        xdotool(std::string("key --clearmodifiers ") + keys);
        EXPECT_TRUE(runMainLoopUntil([&] { return store.activeSpaceID() == first; }, 5));
        EXPECT_TRUE(runMainLoopUntil([&] { return !setup.isSpaceSetupPresented(); }, 5));
        EXPECT_FALSE(setup.editingSpaceID().has_value());
        EXPECT_FALSE(setup.isSpaceThemeColorPreviewActive());
        EXPECT_NE(setup.activeThemeColorHexes(), std::vector<std::string>{"#DA6A72"});
        EXPECT_EQ(store.space(other.id)->themeColorHex, std::optional<std::string>("#5CA8D8"));
    }
}

// The card in place of a page wears the colour the window shows: the theme
// being chosen for a new Space, the one previewed in an edit, and a Space's
// new theme once it is saved, not the colour it had when the card was made.
TEST_F(SpaceThemeWindowTest, TheCardInPlaceOfAPageFollowsTheThemeOnScreen) {
    BrowserStore& store = content->store();
    SpaceSetupModel& setup = content->windowModel().spaceSetup();
    // A Space of its own has no tab yet: the card shows in place of a page.
    const Uuid space = store.createSpace({.name = "Red", .themeColorHex = "#DA6A72"}).id;
    ASSERT_EQ(store.activeSpaceID(), space);
    ASSERT_FALSE(store.activeTab().has_value());
    auto canvasHexes = [&] {
        auto* canvas = dynamic_cast<views::SpaceSetupCanvas*>(findNamed(*content, "space-setup-canvas"));
        return canvas && canvas->get_mapped() ? canvas->hexes() : std::vector<std::string>{"none shown"};
    };
    auto cardShows = [&](std::vector<std::string> expected) {
        return runMainLoopUntil([&] { return canvasHexes() == expected; }, 5);
    };
    EXPECT_TRUE(cardShows({"#DA6A72"})) << canvasHexes().front();

    // A new Space starts without a colour; the one clicked in the panel shows.
    setup.beginSpaceCreation();
    EXPECT_TRUE(cardShows({})) << canvasHexes().front();
    click(shown("space-theme-button"));
    click(shown("space-theme-swatch-74E0AA"));
    EXPECT_TRUE(cardShows({"#74E0AA"})) << canvasHexes().front();
    ASSERT_EQ(std::system("xdotool key --clearmodifiers Escape >/dev/null 2>&1"), 0);
    runMainLoopFor(0.3);
    click(shown("space-cancel-button"));
    EXPECT_TRUE(cardShows({"#DA6A72"})) << canvasHexes().front();

    // An edit previews on the card and its Save stays there.
    setup.beginSpaceEditing(space);
    shown("space-primary-button");
    setup.previewSpaceThemeColors(std::string("#9B7BE5"), {"#5CA8D8"});
    EXPECT_TRUE(cardShows({"#9B7BE5", "#5CA8D8"})) << canvasHexes().front();
    setup.saveEditedSpace(
        {.name = "Violet", .themeColorHex = "#9B7BE5", .themeAuxiliaryColorHexes = {"#5CA8D8"}});
    setup.clearSpaceThemePreview();
    EXPECT_TRUE(cardShows({"#9B7BE5", "#5CA8D8"})) << canvasHexes().front();
}

// The composer lives in the sidebar: opening it with the sidebar hidden (the
// palette's Create Space, after Ctrl+S) brings the sidebar out with it,
// instead of leaving a window with an empty card and nothing to type into.
TEST_F(SpaceThemeWindowTest, TheComposerOpenedWithTheSidebarHiddenIsShown) {
    SpaceSetupModel& setup = content->windowModel().spaceSetup();
    xdotool("key --clearmodifiers ctrl+s");
    ASSERT_TRUE(runMainLoopUntil([&] { return !content->state().isSidebarVisible; }, 5));
    setup.beginSpaceCreation();
    ASSERT_TRUE(setup.isSpaceSetupPresented());
    EXPECT_TRUE(runMainLoopUntil([&] { return content->state().isSidebarVisible; }, 5));
    auto* name = dynamic_cast<Gtk::Entry*>(named("space-name-field", 10));
    ASSERT_TRUE(name);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return name->get_mapped() && window->get_focus() && window->get_focus()->is_ancestor(*name); },
        5));
    // Typed keys reach the name, and the new Space is made from it.
    xdotool("type --delay 30 Garden");
    EXPECT_TRUE(runMainLoopUntil([&] { return name->get_text() == "Garden"; }, 5)) << name->get_text();
    click(shown("space-primary-button"));
    EXPECT_TRUE(runMainLoopUntil([&] { return !setup.isSpaceSetupPresented(); }, 5));
    EXPECT_EQ(content->store().spaces().back().name, "Garden");
}

// The composer's text takes the desktop's text size (its large text), as the
// sidebar around it does: twice the resolution, a taller title and name.
TEST_F(SpaceThemeWindowTest, TheComposersTextGrowsWithTheDesktopsTextSize) {
    ScopedTextResolution resolution(1);
    content->windowModel().spaceSetup().beginSpaceCreation();
    auto& name = shown("space-name-field");
    auto* title = findWidget<Gtk::Label>(*content, [](Gtk::Label& label) {
        return label.has_css_class("space-composer-title") && label.get_mapped();
    });
    ASSERT_TRUE(title);
    const int nameHeight = naturalHeight(name);
    const int titleHeight = naturalHeight(*title);
    ASSERT_GT(titleHeight, 0);

    resolution.set(2);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return naturalHeight(name) >= nameHeight + 8 && naturalHeight(*title) >= titleHeight + 10; },
        5))
        << "the name field stayed " << naturalHeight(name) << " pixels high, from " << nameHeight << "; \""
        << title->get_text() << "\" " << naturalHeight(*title) << ", from " << titleHeight;
    // The larger title stays inside the sidebar instead of widening the composer over the page.
    auto& sidebar = *findNamed(*content, "sidebar-view");
    runMainLoopFor(0.2);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(title->gobj()), sidebar.gobj(), &bounds));
    EXPECT_LE(bounds.origin.x + bounds.size.width, sidebar.get_width() + 0.5)
        << "\"" << title->get_text() << "\" reaches " << bounds.origin.x + bounds.size.width
        << " in a sidebar " << sidebar.get_width() << " wide";
}

// A panel button pressed from the keyboard that its own press disables (the
// last page, the last colour slot, the last colour) hands the focus to its
// counterpart, so the next key still works in the panel.
TEST_F(SpaceThemeWindowTest, AButtonItsPressDisablesHandsTheKeyboardFocusOn) {
    content->windowModel().spaceSetup().beginSpaceCreation();
    click(shown("space-theme-button"));
    shown("space-theme-panel");
    auto focused = [&]() -> std::string {
        return window->get_focus() ? window->get_focus()->get_name().raw() : std::string("none");
    };
    auto press = [&](const std::string& name) {
        shown(name).grab_focus();
        EXPECT_TRUE(runMainLoopUntil([&] { return focused() == name; }, 5)) << focused();
        xdotool("key --clearmodifiers space");
    };
    auto focusMovesTo = [&](const std::string& name) {
        return runMainLoopUntil([&] { return focused() == name; }, 5);
    };
    // More Colors on the first page leads to the last: Previous Colors takes the focus.
    press("space-theme-more-colors");
    EXPECT_TRUE(focusMovesTo("space-theme-previous-colors")) << focused();
    xdotool("key --clearmodifiers space");
    EXPECT_TRUE(focusMovesTo("space-theme-more-colors")) << focused();
    // Add Color three times: a colour, then two more, and the Add button is spent.
    press("space-theme-add-color");
    for (int i = 0; i < 2; ++i) {
        runMainLoopFor(0.2);
        xdotool("key --clearmodifiers space");
    }
    EXPECT_TRUE(focusMovesTo("space-theme-remove-color")) << focused();
    // Remove Color down to none: Add Color takes the focus.
    for (int i = 0; i < 3; ++i) {
        runMainLoopFor(0.2);
        xdotool("key --clearmodifiers space");
    }
    EXPECT_TRUE(focusMovesTo("space-theme-add-color")) << focused();
    EXPECT_TRUE(content->windowModel().spaceSetup().activeThemeColorHexes().empty());
}

// The icon picker opens ready to search: what is typed right after the click
// filters its grid instead of going nowhere.
TEST_F(SpaceThemeWindowTest, TheIconPickerTakesTypedTextAsItsSearch) {
    content->windowModel().spaceSetup().beginSpaceCreation();
    click(shown("space-icon-button"));
    auto* picker = dynamic_cast<views::SpaceIconPicker*>(&shown("space-icon-picker"));
    ASSERT_TRUE(picker);
    xdotool("type --delay 40 coffee");
    auto shownSymbols = [&] {
        std::vector<std::string> found;
        for (const auto& option : picker->shownOptions())
            found.push_back(option.symbolName);
        return found;
    };
    const std::vector<std::string> coffee{"emoji:\u2615\uFE0F"};
    EXPECT_TRUE(runMainLoopUntil([&] { return shownSymbols() == coffee; }, 5)) << shownSymbols().size();
    auto* search = dynamic_cast<Gtk::Entry*>(&shown("space-icon-search"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->get_text(), "coffee");
}

// An icon is chosen from the keyboard as by a click: Tab to the one found,
// then Return.
TEST_F(SpaceThemeWindowTest, AnIconFoundIsChosenFromTheKeyboard) {
    SpaceSetupModel& setup = content->windowModel().spaceSetup();
    setup.beginSpaceCreation();
    click(shown("space-icon-button"));
    auto* search = dynamic_cast<Gtk::Entry*>(&shown("space-icon-search"));
    ASSERT_TRUE(search);
    search->grab_focus();
    search->set_text("coffee");
    runMainLoopFor(0.3);
    xdotool("key --clearmodifiers Tab");
    runMainLoopFor(0.3);
    xdotool("key --clearmodifiers Return");
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            auto* picker = findNamed(*window, "space-icon-picker");
            return !picker || !picker->get_mapped();
        },
        5));
    auto* name = dynamic_cast<Gtk::Entry*>(&shown("space-name-field"));
    ASSERT_TRUE(name);
    name->set_text("Cafe");
    click(shown("space-primary-button"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !setup.isSpaceSetupPresented(); }, 5));
    EXPECT_EQ(content->store().spaces().back().symbolName, "emoji:\u2615\uFE0F");
}

// The icon picker's segments show which one is chosen: each had the look of
// an unchosen one, so nothing told Emojis, Symbols or Icons apart but the grid.
TEST_F(SpaceThemeWindowTest, TheIconPickersChosenSegmentLooksChosen) {
    content->windowModel().spaceSetup().beginSpaceCreation();
    click(shown("space-icon-button"));
    shown("space-icon-picker");
    click(shown("space-icon-tab-symbols"));
    // The pointer rests away from the segments, so none shows a hover.
    xdotool("mousemove 5 5");
    auto* symbols = dynamic_cast<Gtk::ToggleButton*>(&shown("space-icon-tab-symbols"));
    ASSERT_TRUE(symbols);
    ASSERT_TRUE(runMainLoopUntil([&] { return symbols->get_active(); }, 5));
    runMainLoopFor(0.3);
    auto fill = [&](const char* name) {
        auto shot = screenshot(shown(name), 5);
        return shot ? pixel(shot, 6, shot->get_height() / 2) : std::array<int, 3>{-1, -1, -1};
    };
    const auto chosen = fill("space-icon-tab-symbols");
    const auto other = fill("space-icon-tab-emojis");
    ASSERT_NE(chosen[0], -1);
    ASSERT_NE(other[0], -1);
    EXPECT_EQ(other, fill("space-icon-tab-icons"));
    EXPECT_FALSE(near(chosen, other, 6)) << "the chosen segment is drawn as the others are";
}

// A Space's symbol stays visible in the composer over the colour behind it:
// a new Space's colour fills the sidebar behind the form, and an edited
// one's tint lies there, so a symbol drawn in that colour all but vanished.
// It takes the form's text colour where its own would not stand out.
TEST_F(SpaceThemeWindowTest, TheSymbolStaysVisibleOverTheSpacesColour) {
    // WCAG contrast of two pixels.
    auto luminance = [](std::array<int, 3> rgb) {
        double sum = 0;
        const double weights[3] = {0.2126, 0.7152, 0.0722};
        for (int i = 0; i < 3; ++i) {
            const double c = rgb[i] / 255.0;
            sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    auto contrast = [&](std::array<int, 3> a, std::array<int, 3> b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // The strongest contrast within the icon button against its corner.
    auto iconContrast = [&]() -> double {
        Gtk::Widget& icon = shown("space-icon-button");
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(icon.gobj(), GTK_WIDGET(content->gobj()), &bounds))
            return 0;
        auto shot = screenshot(*content, 5);
        if (!shot)
            return 0;
        // One download for the whole picture: memory order B, G, R, A.
        const int width = shot->get_width();
        std::vector<guchar> data(static_cast<std::size_t>(width * shot->get_height() * 4));
        shot->download(data.data(), static_cast<gsize>(width * 4));
        auto at = [&](int x, int y) {
            const guchar* p = &data[static_cast<std::size_t>((y * width + x) * 4)];
            return std::array<int, 3>{p[2], p[1], p[0]};
        };
        const int left = int(bounds.origin.x), top = int(bounds.origin.y);
        const auto behind = at(left + 1, top + 1);
        double strongest = 1;
        for (int y = top; y < top + int(bounds.size.height); ++y)
            for (int x = left; x < left + int(bounds.size.width); ++x)
                strongest = std::max(strongest, contrast(at(x, y), behind));
        return strongest;
    };
    SpaceSetupModel& setup = content->windowModel().spaceSetup();
    // A new Space: the star from the picker, then a colour from the panel.
    for (const char* swatch : {"007AFF", "74E0AA"}) {
        SCOPED_TRACE(swatch);
        setup.beginSpaceCreation();
        click(shown("space-icon-button"));
        shown("space-icon-picker");
        click(shown("space-icon-tab-symbols"));
        click(shown("space-icon-star"));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto* picker = findNamed(*window, "space-icon-picker");
                return !picker || !picker->get_mapped();
            },
            5));
        click(shown("space-theme-button"));
        click(shown(std::string("space-theme-swatch-") + swatch));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return setup.activeThemeColorHexes() == std::vector<std::string>{std::string("#") + swatch};
            },
            5));
        xdotool("key --clearmodifiers Escape");
        runMainLoopFor(0.4);
        const double seen = iconContrast();
        EXPECT_GE(seen, 3.0) << "the star stands out from its row by only " << seen << ":1";
        click(shown("space-cancel-button"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !setup.isSpaceSetupPresented(); }, 5));
    }
    // An edited Space of a light colour, at its strongest tint.
    const BrowserSpace mint = content->store().createSpace(
        {.name = "Mint", .symbolName = "star", .themeColorHex = "#74E0AA", .themeOpacity = 0.9});
    setup.beginSpaceEditing(mint.id);
    shown("space-primary-button");
    runMainLoopFor(0.4);
    const double seen = iconContrast();
    EXPECT_GE(seen, 3.0) << "the edited Space's star stands out by only " << seen << ":1";
}

class SpaceBackdropTest : public EnvironmentTest {};

TEST_F(SpaceBackdropTest, DrawsTheSpaceTintAndThePrivateGrey) {
    skipFirstRun(env);
    struct Case {
        bool isPrivate;
        double r, g, b, alpha;
    };
    // A red Space at opacity 0.8 has tint opacity 0.475; a private window is
    // grey at 0.1 whatever its Space.
    const BrowserStore::SpaceDesign red{.name = "Red", .themeColorHex = "#FF0000", .themeOpacity = 0.8};
    for (const auto& c : std::vector<Case>{{false, 1, 0, 0, 0.475}, {true, 0.62, 0.62, 0.64, 0.1}}) {
        SCOPED_TRACE(c.isPrivate ? "private" : "normal");
        ContentWindow shown(1000, 640, c.isPrivate);
        ASSERT_TRUE(shown.waitUntilShown());
        BrowserStore& store = shown.content().store();
        BrowserWindowModel& owners = shown.content().windowModel();
        store.updateSpace(store.activeSpaceID(), red);
        ASSERT_EQ(owners.spaceSetup().activeThemeColorHexes(), std::vector<std::string>{"#FF0000"});
        const Gdk::RGBA base = views::InterfaceStyle::color(views::InterfaceStyle::schemeOf(shown.content()),
                                                            "workspaceBackground");
        // Below the sidebar's tab list.
        const auto expected = tinted(base, c.r, c.g, c.b, c.alpha);
        const auto seen = awaitBackdrop(shown.window(), shown.content(), 0.8, expected, 3);
        EXPECT_TRUE(near(seen, expected, 3)) << seen[0] << "," << seen[1] << "," << seen[2];
    }
}

namespace {

// The picture of a drawing, as the window's cairo renderer draws it:
// premultiplied bytes in cairo's order (blue, green, red, alpha).
std::vector<guint8> rendered(const std::function<void(GtkSnapshot*)>& draw, int width, int height) {
    GtkSnapshot* snapshot = gtk_snapshot_new();
    draw(snapshot);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    std::vector<guint8> pixels(std::size_t(width) * std::size_t(height) * 4, 0);
    if (!node)
        return pixels;
    GskRenderer* renderer = gsk_cairo_renderer_new();
    gsk_renderer_realize(renderer, nullptr, nullptr);
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gdk_texture_download(texture, pixels.data(), std::size_t(width) * 4);
    g_object_unref(texture);
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
    gsk_render_node_unref(node);
    return pixels;
}

// The grid as written down: every dot in one path, filled once, the opacity
// laid on the finished grid.
void dotsAsOnePath(GtkSnapshot* snapshot, int width, int height, double opacity, double spacing,
                   double dotSize, const Gdk::RGBA& color) {
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    gtk_snapshot_push_opacity(snapshot, opacity);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    const double r = dotSize / 2;
    for (double x = 6; x < width; x += spacing)
        for (double y = 6; y < height; y += spacing) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + r, y + r, r, 0, 2 * std::numbers::pi);
        }
    gdk_cairo_set_source_rgba(cr, color.gobj());
    cairo_fill(cr);
    cairo_destroy(cr);
    gtk_snapshot_pop(snapshot);
}

int largestDifference(const std::vector<guint8>& a, const std::vector<guint8>& b) {
    int largest = a.size() == b.size() ? 0 : 255;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

} // namespace

// The dot texture is drawn as one cell repeated, and over the window's plain
// tint without a blend of the whole window: the picture is the grid of every
// dot the texture is, laid in overlay mode.
TEST(SpaceTextureDrawingTest, TheTextureDrawsTheGridItDescribes) {
    TestEnvironment env;
    const int width = 301, height = 187;
    const Gdk::RGBA dark("#1E1E22"), light("rgba(245, 245, 250, 0.9)");
    struct Grid {
        double opacity, spacing, dotSize;
    };
    // The backdrops', the colour field's and the texture dial's grids.
    for (const auto& grid : {Grid{0.145, 5, 1.2}, Grid{0.31, 6, 1.7}, Grid{0.2, 4, 1.1}, Grid{1, 5, 1.2}}) {
        SCOPED_TRACE(grid.spacing);
        const auto drawn = rendered(
            [&](GtkSnapshot* s) {
                views::SpaceThemeDrawing::dotPattern(s, width, height, grid.opacity, grid.spacing,
                                                     grid.dotSize, dark);
            },
            width, height);
        const auto expected = rendered(
            [&](GtkSnapshot* s) {
                dotsAsOnePath(s, width, height, grid.opacity, grid.spacing, grid.dotSize, dark);
            },
            width, height);
        EXPECT_LE(largestDifference(drawn, expected), 1);
        EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [](guint8 v) { return v > 0; }), width * 4);
    }

    // A textured Space's window, light and dark: the tint over the base, the
    // grid in overlay mode over it.
    struct Window {
        Gdk::RGBA base, foreground;
    };
    for (const auto& window : {Window{Gdk::RGBA("#EDEAF2"), dark}, Window{Gdk::RGBA("#26242B"), light}}) {
        WindowBackdropModel model;
        model.tint = BackdropTint{{0.85, 0.35, 0.4}, 0.3};
        model.dotOpacity = 0.145;
        const auto drawn = rendered(
            [&](GtkSnapshot* s) {
                views::SpaceThemeDrawing::windowBackdrop(s, width, height, model, window.base,
                                                         window.foreground);
            },
            width, height);
        WindowBackdropModel untextured = model;
        untextured.dotOpacity = 0;
        const auto expected = rendered(
            [&](GtkSnapshot* s) {
                gtk_snapshot_push_blend(s, GSK_BLEND_MODE_OVERLAY);
                views::SpaceThemeDrawing::windowBackdrop(s, width, height, untextured, window.base,
                                                         window.foreground);
                gtk_snapshot_pop(s);
                dotsAsOnePath(s, width, height, model.dotOpacity, 5, 1.2, window.foreground);
                gtk_snapshot_pop(s);
            },
            width, height);
        EXPECT_LE(largestDifference(drawn, expected), 2);
        const auto plain = rendered(
            [&](GtkSnapshot* s) {
                views::SpaceThemeDrawing::windowBackdrop(s, width, height, untextured, window.base,
                                                         window.foreground);
            },
            width, height);
        EXPECT_GT(largestDifference(drawn, plain), 3) << "the texture shows";
    }
}

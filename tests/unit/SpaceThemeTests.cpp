/*
 * Checks the theme of a Space from colour arithmetic up to the window backdrop and the editing
 * panel. The first tests feed fixed numbers to the palette, colour field, control geometry, icon
 * search, transition and tint code. The later ones run on a real store: WindowBackdropModel is
 * built anew from the store, the setup model and the current transition, and the theme panel edits
 * through a composer whose previews arrive in that same setup model. Many expected values are
 * worked out by hand, so a changed constant in the theme code shows up here as a changed number.
 */
#include "stores/SpaceSetupModel.h"
#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include "models/SpaceIconOptions.h"
#include "models/SpaceThemeGeometry.h"
#include "models/SpaceThemePalette.h"
#include "models/SpaceThemeReadability.h"
#include "stores/BrowserStore.h"
#include "stores/SpaceChromeTransition.h"
#include "stores/SpaceComposer.h"
#include "stores/SpaceThemePanelModel.h"
#include "stores/WindowBackdropModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Used by the tests that build a store; the others run without the test environment.
class SpaceThemeTest : public EnvironmentTest {};

using Hexes = std::vector<std::string>;

// Empty texts are dropped first. A single colour then stays in the middle between two shifted
// variants, two colours keep the ends with a derived one between them, and from three on the first
// three pass through. Given colours keep their exact text, so "#007aff" stays in lower case while
// its variants are in upper case. Variants of an unreadable colour come from the fallback.
TEST(SpaceThemePalette, ResolvesOneToThreeColoursIntoThree) {
    struct Case {
        Hexes input;
        std::optional<Hexes> expected;
    };
    // sRGB is the device-independent space here, so a colour's derived
    // variants are plain HSB shifts of it.
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{"", ""}, std::nullopt},
        {{"", "#007AFF"}, Hexes{"#0F95FA", "#007AFF", "#4265EB"}},
        {{"#007aff"}, Hexes{"#0F95FA", "#007aff", "#4265EB"}},
        {{"#FF0000"}, Hexes{"#FA0F24", "#FF0000", "#EB6F42"}},
        // A grey gets the floor saturation at hue 0; black the floor brightness.
        {{"#808080"}, Hexes{"#8A7476", "#808080", "#766863"}},
        {{"#000000"}, Hexes{"#3D3334", "#000000", "#3D3633"}},
        {{"#FFFFFF"}, Hexes{"#FAD2D6", "#FFFFFF", "#EBCFC5"}},
        {{"zz"}, Hexes{"#007AFF", "zz", "#007AFF"}},
        {{"#007AFF", "#112233"}, Hexes{"#007AFF", "#5C46FA", "#112233"}},
        {{"a", "b", "c", "d"}, Hexes{"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        EXPECT_EQ(SpaceThemePalette::resolvedHexes(c.input), c.expected);
    }
}

// The arguments after the colour are an offset for the hue and factors for saturation and
// brightness, so 0, 1, 1 is the neutral shift.
TEST(SpaceThemePalette, ShiftParsesLikeTheOtherReadersAndWrapsTheHue) {
    // Within the saturation and brightness bounds a neutral shift keeps the colour.
    for (const char* same : {"4a7ab0", "#4A7AB0", "##4a7AB0#"})
        EXPECT_EQ(SpaceThemePalette::shiftedHex(same, 0, 1, 1), "#4A7AB0") << same;
    // Outside them it does not: full saturation is capped at 0.94.
    EXPECT_EQ(SpaceThemePalette::shiftedHex("#007AFF", 0, 1, 1), "#0F7FFA");
    // A leading space, five digits and seven digits all fail, since six hex characters must be
    // left once the hash marks are gone.
    for (const char* unreadable : {" #007AFF", "#07AFF", "#007AFF0"})
        EXPECT_FALSE(parseSpaceHex(unreadable).has_value()) << unreadable;
    // Hue 0.99 + 0.045 wraps to 0.035; 0.005 - 0.015 to 0.99.
    const std::string nearRed = formatSpaceHex(rgbFromHsb({0.99, 0.8, 0.8}));
    // The tolerance covers the rounding to 8-bit channels, which happens once when the test colour
    // is written as hex and again in the shifted result.
    EXPECT_NEAR(hsbFromRgb(*parseSpaceHex(SpaceThemePalette::shiftedHex(nearRed, 0.045, 1, 1))).hue, 0.035,
                0.003);
    const std::string red = formatSpaceHex(rgbFromHsb({0.005, 0.8, 0.8}));
    EXPECT_NEAR(hsbFromRgb(*parseSpaceHex(SpaceThemePalette::shiftedHex(red, -0.015, 1, 1))).hue, 0.99,
                0.003);
}

TEST(SpaceThemePalette, ReadabilityMeasuresTheResolvedPalette) {
    // A single dark colour resolves with a lighter first variant; the resolved
    // palette, not the lone colour, decides the overlay.
    const Hexes one{"#1A237E"};
    // Dereferencing is allowed here because a list with a non-empty colour does resolve to a
    // palette.
    EXPECT_EQ(SpaceThemeReadability::resolved(one),
              SpaceThemeReadability::resolvedForPalette(*SpaceThemePalette::resolvedHexes(one)));
    // Without colours there is no palette to measure, so the default-made result comes back.
    EXPECT_EQ(SpaceThemeReadability::resolved({}), SpaceThemeReadability{});
}

TEST(SpaceThemeField, PositionsAndColours) {
    struct Case {
        ThemeDotPosition position;
        const char* hex;
    };
    // The angle round the centre is the hue, running clockwise from red at the right: straight
    // down is 90 degrees, a green, and straight up 270 degrees, a violet. Saturation grows with
    // the distance from the centre, and brightness with the height: the largest channel is FA at
    // the top, C2 in the middle and 86 at the bottom.
    const std::vector<Case> cases = {
        {{0.5, 0.5}, "#C28080"},  {{0.92, 0.5}, "#C20808"},  {{0.5, 0.08}, "#820AFA"},
        {{0.5, 0.92}, "#468605"}, {{0.57, 0.55}, "#BBA17B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpaceThemeField::hexForPosition(c.position), c.hex) << c.position.x << "," << c.position.y;

    // The expected positions are rounded to a few decimals, so an exact comparison would fail.
    auto near = [](ThemeDotPosition a, ThemeDotPosition b) {
        return std::abs(a.x - b.x) < 1e-3 && std::abs(a.y - b.y) < 1e-3;
    };
    EXPECT_TRUE(near(SpaceThemeField::positionForHex("#FF0000"), {0.9, 0.5}));
    // The hue is about 211.3 degrees and full saturation sits at radius 0.4, so x = 0.5 - 0.4 *
    // 0.854 = 0.158 and y = 0.5 - 0.4 * 0.520 = 0.292. Radius 0.4 is a little inside the rim at
    // 0.42, and brightness plays no part, so a colour turned into a position and back need not
    // stay the same.
    EXPECT_TRUE(near(SpaceThemeField::positionForHex("#007AFF"), {0.1582, 0.2922}));
    EXPECT_TRUE(near(SpaceThemeField::positionForHex("#808080"), {0.66, 0.5})); // minimum radius 0.16
    EXPECT_EQ(SpaceThemeField::positionForHex("zz"), SpaceThemeField::fallbackPosition);

    struct Clamp {
        ThemeDotPosition in, out;
    };
    // Points outside the circle of radius 0.42 are pulled straight toward the centre. The corner
    // (1, 1) keeps its 45 degrees and ends at 0.5 + 0.42 / sqrt(2) = 0.79698 on both axes. A NaN
    // counts as 0, so it cannot spread into later arithmetic.
    for (const auto& c : std::vector<Clamp>{{{0.5, 0.5}, {0.5, 0.5}},
                                            {{0.9, 0.5}, {0.9, 0.5}},
                                            {{1.0, 0.5}, {0.92, 0.5}},
                                            {{1.0, 1.0}, {0.79698, 0.79698}},
                                            {{0, 0.5}, {0.08, 0.5}},
                                            {{std::nan(""), 0.5}, {0.08, 0.5}}})
        EXPECT_TRUE(near(c.in.clampedToUnitCircle(), c.out)) << c.in.x << "," << c.in.y;
    EXPECT_TRUE(near(ThemeDotPosition::clamped(100, 100, 200, 200), {0.5, 0.5}));
    EXPECT_TRUE(near(ThemeDotPosition::clamped(0, 0, 200, 200), {0.20302, 0.20302}));
    EXPECT_TRUE(near(ThemeDotPosition::clamped(230, 100, 200, 200), {0.92, 0.5}));
    // The circle is measured by the shorter side: 0.42 * 200 = 84 points, which is 84 / 300 = 0.28
    // of the width, hence 0.78.
    EXPECT_TRUE(near(ThemeDotPosition::clamped(300, 100, 300, 200), {0.78, 0.5}));

    // Opacity is first held between 0.3 and 0.9 and then mapped in a straight line to 0.2 up to
    // 0.82, so 0.6 lies halfway at 0.51.
    for (auto [opacity, intensity] : std::vector<std::pair<double, double>>{
             {0.1, 0.2}, {0.3, 0.2}, {0.6, 0.51}, {0.9, 0.82}, {1.2, 0.82}})
        EXPECT_NEAR(SpaceThemeField::fieldIntensity(opacity), intensity, 1e-9) << opacity;
}

TEST(SpaceThemeControls, TextureDialAndWaveSliderGeometry) {
    using namespace ThemeTextureDialGeometry;
    const int n = 16;
    struct Hit {
        double x, y;
        double value;
    };
    const ThemePoint lastDot = pointForStep(15, 21.7, 62, 62, n);
    // The value is the clockwise share of a full turn from the top, rounded to fifteenths.
    // Pointing right is 0.25 * 15 = 3.75, so step 4. The dots are 360 / 16 = 22.5 degrees apart,
    // so the last one sits at 337.5 degrees, a share of 0.9375, and 0.9375 * 15 = 14.06 gives step
    // 14.
    for (const auto& hit : std::vector<Hit>{{31, 31, 4.0 / 15}, // the centre counts as pointing right
                                            {60, 31, 4.0 / 15}, // right of the centre
                                            {31, 60, 8.0 / 15}, // below: 7.5 rounds up
                                            {31, 2, 0},         // above
                                            {lastDot.x, lastDot.y, 14.0 / 15}})
        EXPECT_NEAR(steppedValue(dialValue(hit.x, hit.y, 62, 62), n), hit.value, 1e-9)
            << hit.x << "," << hit.y;
    EXPECT_EQ(textureStep(0.5, n), 8);
    EXPECT_EQ(textureStep(0.02, n), 0);
    // A NaN must end at step 0, as converting it to an integer is undefined in C++.
    EXPECT_EQ(textureStep(std::nan(""), n), 0);
    EXPECT_DOUBLE_EQ(rotationDegrees(15, n), 337.5);

    using namespace ThemeWaveSliderGeometry;
    EXPECT_DOUBLE_EQ(normalizedValue(0.6, 0.3, 0.9), 0.5);
    EXPECT_DOUBLE_EQ(normalizedValue(std::nan(""), 0.3, 0.9), 0);
    // The knob's centre keeps 13 points from both ends, so at a width of 218 it travels from 13 to
    // 205.
    EXPECT_DOUBLE_EQ(knobCenterX(0, 218), 13);
    EXPECT_DOUBLE_EQ(knobCenterX(1, 218), 205);
    EXPECT_DOUBLE_EQ(knobCenterX(1, 20), 14); // a narrow slider still moves by 1
    EXPECT_EQ(knobSize(0.5), (ThemePoint{19, 48}));
    EXPECT_EQ(wavePoints(1, 16, 216, 32, 0).size(), 74u); // start plus 73 samples
    // Drags beyond either end of the slider stop at the limits of the range.
    EXPECT_DOUBLE_EQ(valueForDrag(-40, 218, 0.3, 0.9), 0.3);
    EXPECT_DOUBLE_EQ(valueForDrag(400, 218, 0.3, 0.9), 0.9);

    // 96 is 16 columns times 6 rows, which fits dots at 6, 12 and so on, strictly inside the area:
    // 96 is the last below 100 and 36 the last below 40. No multiple of 6 lies below 6, so the
    // next area stays empty.
    EXPECT_EQ(dotPatternOrigins(100, 40, 6, 1.7).size(), 96u);
    EXPECT_TRUE(dotPatternOrigins(6, 40, 6, 1.7).empty());
    // A spacing of 0 must give no dots, since stepping by nothing would not reach the far edge.
    EXPECT_TRUE(dotPatternOrigins(100, 40, 0, 1.7).empty());
    EXPECT_DOUBLE_EQ(dotPatternOpacity(1.5), 1);
    EXPECT_DOUBLE_EQ(dotPatternOpacity(std::nan("")), 0);

    // Diameters are shares of 1000, the longer side here: 0.95 and 1.05. Centres are shares of
    // each side, so the first is at 0.08 * 400 = 32 and 0.18 * 1000 = 180.
    const auto glows = themeBackdropGlows(400, 1000);
    EXPECT_DOUBLE_EQ(glows[0].diameter, 950);
    EXPECT_EQ(glows[0].center, (ThemePoint{32, 180}));
    EXPECT_DOUBLE_EQ(glows[2].diameter, 1050);
    EXPECT_EQ(glows[2].center, (ThemePoint{384, 520}));
}

TEST(SpaceIconOptions, SearchTrimsAndMatchesTitleThenSymbolName) {
    const auto options = SpaceIconOptions::make();
    // The counts are fixed so that an option added or lost by accident is noticed.
    EXPECT_EQ(options.symbols.size(), 38u);
    EXPECT_EQ(options.icons.size(), 50u);
    EXPECT_EQ(options.emojis.size(), 48u);
    auto names = [&](SpaceIconPickerMode mode, const std::string& query) {
        std::vector<std::string> titles;
        for (const auto& option : options.filtered(mode, query))
            titles.push_back(option.title);
        return titles;
    };
    using T = std::vector<std::string>;
    // "Night" and "Magic" do not contain the query, so they can only be found through their symbol
    // names.
    EXPECT_EQ(names(SpaceIconPickerMode::symbols, " star "), (T{"Star", "Filled Star", "Night", "Magic"}));
    EXPECT_EQ(names(SpaceIconPickerMode::symbols, "GRID"), (T{"Grid", "Squares", "Network"}));
    // Emoji symbol names start with "emoji:", so a lone colon matches every one of them.
    EXPECT_EQ(options.filtered(SpaceIconPickerMode::emojis, ":").size(), 48u);
    // A query of nothing but white space is trimmed to an empty one, which filters nothing out.
    EXPECT_EQ(options.filtered(SpaceIconPickerMode::icons, " \n").size(), 50u);
    EXPECT_TRUE(options.filtered(SpaceIconPickerMode::icons, "zzz").empty());
    EXPECT_EQ(options.emojis[17].symbolName, "emoji:\u2328\uFE0F");
}

TEST(SpaceChromeTransition, WritesDestinationThenFractionAndOnlyChanges) {
    SpaceChromeTransition transition;
    std::vector<std::pair<std::optional<Uuid>, double>> seen;
    // Records the state at each signal, so the steps in between are seen and not just the final
    // values.
    transition.signalChanged().connect(
        [&] { seen.emplace_back(transition.destinationSpaceID(), transition.fraction()); });
    const Uuid id = Uuid::random();
    // Resetting an idle transition changes nothing and so must not signal.
    transition.reset();
    EXPECT_TRUE(seen.empty());
    transition.update(0.4, id);
    transition.update(0.4, id);
    // Two calls with the same values give two signals, both from the first call: one for the
    // destination while the fraction is still 0, and one for the fraction. The entries are indexed
    // next, so a wrong count has to stop the test here.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::optional<Uuid>, double>{id, 0}));
    EXPECT_EQ(seen[1], (std::pair<std::optional<Uuid>, double>{id, 0.4}));
    transition.update(1, id, SpaceChromeTransition::settleSeconds);
    EXPECT_DOUBLE_EQ(transition.animationSeconds(), 0.2);
    transition.reset();
    EXPECT_EQ(transition.destinationSpaceID(), std::nullopt);
    EXPECT_DOUBLE_EQ(transition.animationSeconds(), 0);
}

TEST(WindowBackdropTint, OpacityAverageAndBlend) {
    // The tint grows by 0.76 per unit of opacity from 0.095 at 0.3: 0.5 gives 0.095 + 0.76 * 0.2 =
    // 0.247. It stops at 0.52, which 0.86 would just pass with 0.5206.
    for (auto [opacity, tint] : std::vector<std::pair<double, double>>{
             {0.3, 0.095}, {0.5, 0.247}, {0.8, 0.475}, {0.86, 0.52}, {0.9, 0.52}})
        EXPECT_NEAR(browsingTint({"#FF0000"}, opacity)->opacity, tint, 1e-9) << opacity;
    EXPECT_EQ(browsingTint({"#FF0000", "#0000FF"}, 0.5)->color, (SpaceRgb{0.5, 0, 0.5}));
    // Unreadable colours are left out of the average altogether; dividing by three would give
    // 0.333 instead of 0.5.
    EXPECT_EQ(browsingTint({"#FF0000", "zz", "#0000FF"}, 0.5)->color, (SpaceRgb{0.5, 0, 0.5}));
    EXPECT_FALSE(browsingTint({"zz"}, 0.5).has_value());

    const BackdropTint red{{1, 0, 0}, 0.4}, blue{{0, 0, 1}, 0.2};
    struct Blend {
        std::optional<BackdropTint> current, destination;
        BackdropTint expected;
    };
    // A tint fades out toward a Space without one and in from one.
    for (const auto& c : std::vector<Blend>{{red, std::nullopt, {{1, 0, 0}, 0.3}},
                                            {std::nullopt, red, {{1, 0, 0}, 0.1}},
                                            {red, blue, {{0.75, 0, 0.25}, 0.35}}}) {
        // At a fraction of 0.25, red to blue has the opacity 0.75 * 0.4 + 0.25 * 0.2 = 0.35. When
        // one side has no tint, only the opacity changes and the colour of the other side is kept,
        // so nothing fades through black.
        const auto blended = blendedTint(c.current, c.destination, 0.25);
        ASSERT_TRUE(blended);
        EXPECT_NEAR(blended->color.red, c.expected.color.red, 1e-9);
        EXPECT_NEAR(blended->color.blue, c.expected.color.blue, 1e-9);
        EXPECT_NEAR(blended->opacity, c.expected.opacity, 1e-9);
    }
    EXPECT_FALSE(blendedTint(std::nullopt, std::nullopt, 0.5).has_value());
}

TEST_F(SpaceThemeTest, WindowBackdropFollowsTheStoreAndTheTransition) {
    WorkspaceBuilder w;
    w.space("Red");
    w.space("Plain");
    w.space("Blue");
    w.state.spaces[0].themeColorHex = "#FF0000";
    w.state.spaces[0].themeTexture = 0.5;
    w.state.spaces[2].themeColorHex = "#0000FF";
    w.state.spaces[2].themeTexture = 1;
    w.activate("Red");
    StoreHarness h(w.state);
    auto& store = *h.store;
    auto& setup = h.window->spaceSetup();
    auto& transition = store.chromeTransition();
    // Taken from the tint function at the Space's own opacity, so the expectations hold whatever
    // the default opacity is.
    const double a = browsingTint({"#FF0000"}, w.state.spaces[0].themeOpacity)->opacity;

    auto model = WindowBackdropModel::make(store, setup);
    EXPECT_FALSE(model.usesSetupInterface);
    EXPECT_EQ(model.tint, (BackdropTint{{1, 0, 0}, a}));
    EXPECT_DOUBLE_EQ(model.dotOpacity, 0.085);
    EXPECT_TRUE(model.animatesThemeChanges);

    struct Case {
        const char* what;
        std::optional<Uuid> destination;
        double fraction;
        std::optional<double> tintOpacity;
        double dotOpacity;
    };
    // Dots show at 0.025 + 0.12 * texture, so a texture of 0.5 gives 0.085. A quarter of the way
    // to a Space with texture 0 leaves 0.375, which gives 0.07. At texture 0 the dots vanish
    // instead of staying at 0.025, as the last row shows, where the fraction 1.6 is held at 1.
    const std::vector<Case> cases = {
        {"toward a Space without colour", w.spaceID("Plain"), 0.25, 0.75 * a, 0.025 + 0.12 * 0.375},
        {"announced only", w.spaceID("Plain"), 0, a, 0.085},
        {"toward itself", w.spaceID("Red"), 0.5, a, 0.085},
        {"toward a missing Space", Uuid::random(), 0.5, a, 0.085},
        {"past the end", w.spaceID("Plain"), 1.6, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        transition.update(c.fraction, c.destination);
        model = WindowBackdropModel::make(store, setup);
        // A tint is still there at the far end, with an opacity of 0, so this holds for every row.
        ASSERT_TRUE(model.tint.has_value());
        EXPECT_NEAR(model.tint->opacity, *c.tintOpacity, 1e-9);
        EXPECT_NEAR(model.dotOpacity, c.dotOpacity, 1e-9);
    }
    // A view easing the blend passes its own fraction.
    transition.update(1, w.spaceID("Blue"), SpaceChromeTransition::settleSeconds);
    // The fraction passed in wins over the transition's own, which is already 1 and would give
    // pure blue.
    model = WindowBackdropModel::make(store, setup, 0.5);
    EXPECT_EQ(model.tint->color, (SpaceRgb{0.5, 0, 0.5}));
    transition.reset();

    // Creating a Space: the strong tint of the previewed colour, no transition.
    setup.beginSpaceCreation();
    // Started on purpose while the form is open, so the checks below show that setup ignores a
    // running transition.
    transition.update(0.5, w.spaceID("Blue"));
    setup.previewSpaceThemeColors(std::string("#FFFFFF"), {});
    model = WindowBackdropModel::make(store, setup);
    EXPECT_TRUE(model.usesSetupInterface);
    EXPECT_EQ(model.tint, (BackdropTint{{1, 1, 1}, 0.74}));
    EXPECT_EQ(model.themeHexes, Hexes{"#FFFFFF"});
    EXPECT_NEAR(model.themeIntensity, 0.04 * 0.65, 1e-9);
    EXPECT_FALSE(model.animatesThemeChanges);
}

TEST_F(SpaceThemeTest, PrivateWindowTintIsGreyWhileTheTextureFollowsTheSpace) {
    StoreHarness h(std::nullopt, true);
    auto& store = *h.store;
    auto& setup = h.window->spaceSetup();
    // The first Space is changed next, so an empty list has to stop the test here.
    ASSERT_FALSE(store.spaces().empty());
    // A private window edits no Space; its Space is given the theme directly.
    auto spaces = store.spaces();
    spaces.front().themeColorHex = "#FF0000";
    spaces.front().themeTexture = 1;
    // Writes the published field directly, without going through the store's own editing methods.
    setField(store.spaces, spaces);
    // Makes sure the red did arrive; otherwise the grey tint below could simply mean that no theme
    // was set.
    ASSERT_EQ(setup.activeThemeColorHexes(), Hexes{"#FF0000"});
    const auto model = WindowBackdropModel::make(store, setup);
    EXPECT_EQ(model.tint, (BackdropTint{{0.62, 0.62, 0.64}, 0.1}));
    EXPECT_DOUBLE_EQ(model.dotOpacity, 0.145);
}

// Opens a theme panel on a new Space in a one-Space workspace. The members must stay in this
// order: the composer takes the store's window and the panel takes the composer, and C++ builds
// members in the order of their declaration and destroys them in reverse.
struct PanelHarness {
    explicit PanelHarness(
        std::vector<SpaceThemePanelModel::ColorOption> options = SpaceComposer::themeOptions())
        : composer(*store.window, SpaceComposerMode::create), panel(composer, std::move(options)) {
        store.window->spaceSetup().beginSpaceCreation();
        composer.appear();
        panel.appear();
    }
    // Static because it runs while the store member is being initialised, before the rest of the
    // harness exists.
    static BrowserWindowState workspace() {
        WorkspaceBuilder w;
        w.space("Home");
        w.activate("Home");
        return w.state;
    }
    StoreHarness store{workspace()};
    SpaceComposer composer;
    SpaceThemePanelModel panel;
};

TEST_F(SpaceThemeTest, PalettePagesShowEightAndClampTheLastPage) {
    // Numbers are padded to two digits so that every colour text has the six digits a readable
    // colour needs.
    auto named = [](int count) {
        std::vector<SpaceThemePanelModel::ColorOption> options;
        for (int i = 0; i < count; ++i)
            options.push_back(
                {"C" + std::to_string(i), "#0000" + std::string(i < 10 ? "0" : "") + std::to_string(i)});
        return options;
    };
    struct Case {
        int hostOptions;
        int pages;
        std::vector<std::string> firstOfEachPage;
    };
    // Host options come first and the eight built-in ones, starting with "Mist", follow. Ten host
    // options make 18 entries, so the last page starts at 18 - 8 = 10 and repeats entries 10 to 15
    // of the page before, which keeps eight in view.
    const std::vector<Case> cases = {
        {0, 1, {"Mist"}},
        {8, 2, {"C0", "Mist"}},
        {10, 3, {"C0", "C8", "Mist"}}, // the last page starts at entry 10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostOptions);
        PanelHarness h(named(c.hostOptions));
        auto& panel = h.panel;
        EXPECT_EQ(panel.pageCount(), c.pages);
        EXPECT_FALSE(panel.canPageBack());
        for (int page = 0; page < c.pages; ++page) {
            const auto visible = panel.visiblePaletteOptions();
            EXPECT_EQ(visible.size(), 8u);
            EXPECT_EQ(visible.front().first, c.firstOfEachPage[page]);
            EXPECT_EQ(panel.canPageForward(), page < c.pages - 1);
            // The result tells whether the page changed, so the step tried on the last page
            // returns false.
            EXPECT_EQ(panel.pagePalette(1), page < c.pages - 1);
        }
        // The refused step at the end leaves the direction pointing forward.
        EXPECT_EQ(panel.palettePageDirection(), 1);
        if (c.pages > 1) {
            // A step too far back is cut to the first page and still counts as a change.
            EXPECT_TRUE(panel.pagePalette(-5));
            EXPECT_EQ(panel.palettePage(), 0);
            EXPECT_EQ(panel.palettePageDirection(), -1);
        }
    }
}

TEST_F(SpaceThemeTest, ColourFieldEditingAddsRemovesAndReports) {
    PanelHarness h;
    auto& panel = h.panel;
    auto& setup = h.store.window->spaceSetup();
    // No colour: no dots, controls off, an empty report already made.
    EXPECT_TRUE(panel.activeHexes().empty());
    EXPECT_TRUE(panel.dotPositions().empty());
    EXPECT_FALSE(panel.areControlsEnabled());
    EXPECT_EQ(panel.accentHex(), "#A8ADB7");
    EXPECT_TRUE(setup.isSpaceThemeColorPreviewActive());

    panel.selectPaletteColor("#007AFF");
    ASSERT_EQ(panel.dotPositions().size(), 1u);
    EXPECT_EQ(panel.dotPositions()[0], SpaceThemeField::positionForHex("#007AFF"));
    panel.addAuxiliaryColor();
    panel.addAuxiliaryColor();
    // The added colours come after the primary, in the order they were added; the setup model must
    // report the same list.
    EXPECT_EQ(panel.activeHexes(), (Hexes{"#007AFF", "#74E0AA", "#E0A84F"}));
    EXPECT_EQ(setup.activeThemeColorHexes(), panel.activeHexes());
    EXPECT_FALSE(panel.canAddColor());
    EXPECT_TRUE(panel.isHarmonyEnabled());
    ASSERT_EQ(panel.dotPositions().size(), 3u);
    EXPECT_EQ(panel.dotPositions()[1], SpaceThemeField::suggestedAuxiliaryPosition(panel.dotPositions(), 1));
    panel.addAuxiliaryColor(); // a third changes nothing
    EXPECT_EQ(panel.activeHexes().size(), 3u);

    // Dragging the primary with harmony on rearranges and recolours the others.
    const ThemeDotPosition moved{0.8, 0.3};
    panel.updateDotPosition(0, moved);
    const auto harmony = SpaceThemeField::harmonizedPositions(moved, 2);
    EXPECT_EQ(panel.dotPositions()[1], harmony[0]);
    EXPECT_EQ(panel.dotPositions()[2], harmony[1]);
    // After the drag every colour is read from the field at its dot, so the palette colour picked
    // earlier is replaced as well.
    EXPECT_EQ(panel.activeHexes(),
              (Hexes{SpaceThemeField::hexForPosition(moved), SpaceThemeField::hexForPosition(harmony[0]),
                     SpaceThemeField::hexForPosition(harmony[1])}));
    // An auxiliary moves freely; an index out of range is ignored.
    panel.updateDotPosition(2, {0.3, 0.7});
    // The auxiliary list leaves out the primary, so dot 2 is its entry 1.
    EXPECT_EQ(panel.auxiliaryHexes()[1], SpaceThemeField::hexForPosition({0.3, 0.7}));
    const auto before = panel.activeHexes();
    // Three dots have the indexes 0 to 2, so 3 is the first one out of range.
    panel.updateDotPosition(3, {0.5, 0.5});
    EXPECT_EQ(panel.activeHexes(), before);
    // Harmony off leaves the dots; back on, it arranges them round the primary again.
    panel.toggleHarmony();
    EXPECT_FALSE(panel.usesHarmony());
    EXPECT_EQ(panel.activeHexes(), before);
    panel.toggleHarmony();
    // The primary has not moved since its drag, so the dot moved by hand returns to the place
    // worked out then.
    EXPECT_EQ(panel.dotPositions()[2], harmony[1]);
    EXPECT_EQ(setup.activeThemeColorHexes()[2], SpaceThemeField::hexForPosition(harmony[1]));

    panel.setOpacity(0.9);
    panel.setTexture(8.0 / 15);
    EXPECT_DOUBLE_EQ(setup.activeThemeOpacity(), 0.9);
    EXPECT_DOUBLE_EQ(setup.activeThemeTexture(), 8.0 / 15);

    // Two calls take the auxiliaries and the third takes the primary, which leaves the Space
    // without a colour.
    for (int i = 0; i < 3; ++i)
        panel.removeAuxiliaryColor();
    EXPECT_TRUE(panel.activeHexes().empty());
    EXPECT_TRUE(panel.dotPositions().empty());
    EXPECT_FALSE(panel.canRemoveColor());
    EXPECT_FALSE(panel.areControlsEnabled());
    // Losing the last colour has to be reported too, or the window would go on showing the old
    // preview.
    EXPECT_TRUE(setup.activeThemeColorHexes().empty());

    // Add Color without a colour takes the first palette colour as primary.
    panel.addAuxiliaryColor();
    EXPECT_EQ(panel.activeHexes(), Hexes{"#007AFF"});
}

} // namespace

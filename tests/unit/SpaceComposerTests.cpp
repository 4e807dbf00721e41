/*
 * Checks how the form for making and editing Spaces turns its fields into stored Spaces. The tests
 * that need a window build a workspace, hand its state to a StoreHarness, open the form through
 * the window's setup model and then drive a SpaceComposer by hand: appear, edits, then save or
 * cancel. The composer, the store, the setup model and the command palette share that one window,
 * so each result is read back from the model it should have reached. The last two tests need no
 * window and call the colour reader and the Space strip helpers directly.
 */
#include "stores/CommandPaletteModel.h"
#include "stores/SpaceSetupModel.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include "models/SpaceColor.h"
#include "models/SpaceComposerModels.h"
#include "models/SpaceStripActions.h"
#include "stores/SpaceComposer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane;
using namespace orvane::testing;

namespace {

class SpaceComposerTest : public EnvironmentTest {};

// The text must be a valid UUID, because the parse result is dereferenced without a check.
Uuid fixed(const char* text) {
    return *Uuid::parse(text);
}

TEST_F(SpaceComposerTest, CreatedSpacesGetTheStoreOfTheirProfile) {
    WorkspaceBuilder w;
    w.space("Home");
    w.activate("Home");
    StoreHarness h(w.state);
    auto& store = *h.store;
    auto& setup = h.window->spaceSetup();
    auto& palette = h.window->palette();
    const Uuid home = w.dataStoreFor("Home");

    struct Case {
        SpaceDataMode mode;
        std::optional<Uuid> expected; // none: a new identifier of its own
    };
    const std::vector<Case> cases = {
        {SpaceDataMode::work, fixed("3ED24A8B-6573-46BE-9059-8E8E331F0143")},
        {SpaceDataMode::personal, fixed("69E60654-3E84-4761-87DA-B13A2C7195E3")},
        {SpaceDataMode::banking, fixed("28166B44-6387-4216-9EAE-39A569C6014D")},
        {SpaceDataMode::shopping, fixed("72BC27D2-3D02-459A-A0AF-98036B15CF13")},
        {SpaceDataMode::shareCurrent, home},
        {SpaceDataMode::isolated, std::nullopt},
    };
    // Holds the store of each Space made so far. The isolated case comes last, so its store is
    // compared with those of all five earlier cases.
    std::vector<Uuid> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.mode));
        // Each new Space is made while Home is the active Space.
        store.switchSpace(w.spaceID("Home"));
        // Opens the creation form, which the save further down is expected to close again.
        setup.beginSpaceCreation();
        SpaceComposer composer(*h.window, SpaceComposerMode::create);
        composer.appear();
        // The padding, two spaces before and one after, must be gone from the stored name, so
        // trimming is checked with every profile.
        composer.editName("  " + title(c.mode) + " ");
        composer.dataMode = c.mode;
        ASSERT_TRUE(composer.canSave());
        composer.save();
        // A new Space goes to the end of the list, so the last entry is the one just saved.
        const BrowserSpace& made = store.spaces().back();
        EXPECT_EQ(made.name, title(c.mode));
        EXPECT_EQ(made.symbolName, SpaceComposer::noIcon);
        if (c.expected)
            EXPECT_EQ(made.dataStoreID, *c.expected);
        else
            EXPECT_TRUE(std::find(seen.begin(), seen.end(), made.dataStoreID) == seen.end() &&
                        made.dataStoreID != home);
        seen.push_back(made.dataStoreID);
        // Saving closes the form, drops the preview and asks for a first page.
        EXPECT_EQ(store.activeSpaceID(), made.id);
        EXPECT_FALSE(setup.isSpaceSetupPresented());
        EXPECT_FALSE(setup.isSpaceThemeColorPreviewActive());
        EXPECT_TRUE(palette.isCommandPalettePresented());
        EXPECT_TRUE(palette.commandPaletteOpensNewTab());
        // Closed here so that the palette check in the next round can only pass through that
        // round's own save.
        palette.dismissCommandPalette();
    }
    // A default store is new on every call, whatever is active.
    EXPECT_NE(dataStoreID(SpaceDataMode::isolated, home), dataStoreID(SpaceDataMode::isolated, home));
    // With no current store there is nothing to share, so a store other than Home's must come back
    // instead of an empty result.
    EXPECT_NE(dataStoreID(SpaceDataMode::shareCurrent, std::nullopt), home);
    EXPECT_EQ(spaceDataModeFromRawValue("work"), SpaceDataMode::work);
    // Raw values are matched with their case, so a capital letter makes the text unknown.
    EXPECT_EQ(spaceDataModeFromRawValue("Work"), std::nullopt);
}

TEST_F(SpaceComposerTest, NameLimitEditsAndCancelling) {
    WorkspaceBuilder w;
    w.space("Home");
    w.activate("Home");
    StoreHarness h(w.state);
    auto& store = *h.store;
    auto& setup = h.window->spaceSetup();
    auto& palette = h.window->palette();

    // The initial form starts with a usable name, so it can be saved untouched, while the create
    // form further down starts without one and cannot.
    SpaceComposer initial(*h.window, SpaceComposerMode::initial);
    EXPECT_EQ(initial.name, "Personal");
    EXPECT_TRUE(initial.canSave());
    EXPECT_TRUE(initial.showsProfileRow());

    setup.beginSpaceCreation();
    SpaceComposer composer(*h.window, SpaceComposerMode::create);
    EXPECT_FALSE(composer.canSave());
    // editName returns the text it kept, so a caller can put the shortened name back into its
    // input field.
    EXPECT_EQ(composer.editName(std::string(30, 'x')), std::string(24, 'x'));
    // A character typed in the middle of a full name pushes the last one out.
    EXPECT_EQ(composer.editName("ab" + std::string(22, 'x') + "c"), "ab" + std::string(22, 'x'));
    // Composed emoji count once and are never cut inside.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // One family is 18 bytes: three emoji of four bytes and two joiners of three. The 25 copies
    // make 450 bytes and the 24 kept make 432, so a limit counted in bytes or code points would
    // cut far too early.
    std::string emojis;
    for (int i = 0; i < 25; ++i)
        emojis += family;
    EXPECT_EQ(composer.editName(emojis), emojis.substr(0, family.size() * 24));
    // Spaces alone count as no name, although they fit the limit.
    composer.editName("    ");
    EXPECT_FALSE(composer.canSave());

    // Cancelling adds nothing and drops the preview.
    composer.themeColorHex = "#DA6A72";
    // appear() passes on the colour that was set before it, which is why the setup model reports
    // it without a separate preview call.
    composer.appear();
    EXPECT_TRUE(composer.isThemePreviewActive());
    EXPECT_EQ(setup.activeThemeColorHexes(), std::vector<std::string>{"#DA6A72"});
    composer.cancel();
    EXPECT_EQ(store.spaces().size(), 1u);
    EXPECT_FALSE(setup.isCreateSpacePresented());
    EXPECT_FALSE(setup.isSpaceThemeColorPreviewActive());

    // An edit loads the Space, never shows the profile and keeps its store.
    const Uuid id = w.spaceID("Home");
    // A copy, not a reference, since saving changes this entry and the old values are compared
    // afterwards.
    const BrowserSpace before = store.spaces().front();
    setup.beginSpaceEditing(id);
    SpaceComposer edit(*h.window, SpaceComposerMode::edit);
    edit.appear();
    EXPECT_EQ(edit.name, "Home");
    EXPECT_FALSE(edit.showsProfileRow());
    EXPECT_FALSE(edit.isThemePreviewActive());
    edit.editName("Renamed");
    // Set on purpose although the profile row is hidden: saving an edit must ignore it, or the
    // Space would lose the store that holds its data.
    edit.dataMode = SpaceDataMode::work;
    // The opacity of 0.95 is above the upper limit and reads back as 0.9.
    edit.previewTheme({"#9B7BE5", "#5CA8D8"}, 0.95, -1);
    EXPECT_EQ(setup.activeThemeOpacity(), 0.9);
    edit.themeColorHex = "#9B7BE5";
    edit.save();
    const BrowserSpace& after = store.spaces().front();
    EXPECT_EQ(after.name, "Renamed");
    EXPECT_EQ(after.themeColorHex, "#9B7BE5");
    EXPECT_EQ(after.dataStoreID, before.dataStoreID);
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_FALSE(setup.editingSpaceID().has_value());
    EXPECT_FALSE(setup.isSpaceThemeColorPreviewActive());
}

TEST(SpaceColor, ReadsHexTextsAndFallsBack) {
    const SpaceRgb fallback = spaceColorFallback;
    struct Case {
        const char* text;
        std::optional<SpaceRgb> expected; // none: the fallback
    };
    const SpaceRgb blue{0, 122 / 255.0, 1.0};
    // Hash marks are dropped at both ends, then exactly six characters must remain. A sign may
    // take one of the six places: "+0A0B0" reads as 0x00A0B0, and "-00001" is minus one, whose low
    // 24 bits are all set, which gives white. The accented text is six bytes long too, but holds
    // no hex digits.
    const std::vector<Case> cases = {
        {"#007AFF", blue},
        {"007AFF", blue},
        {"##007AFF#", blue},
        {"#c8d3e8", SpaceRgb{0xC8 / 255.0, 0xD3 / 255.0, 0xE8 / 255.0}},
        {"+0A0B0", SpaceRgb{0, 0xA0 / 255.0, 0xB0 / 255.0}},
        {"-00001", SpaceRgb{1, 1, 1}},
        {"#GG0000", std::nullopt},
        {"#FFF", std::nullopt},
        {"#007AFF80", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {" #007AFF", std::nullopt},
        {"#007AFF ", std::nullopt},
        {"#00 7AF", std::nullopt},
        {"#\xC3\xA9\xC3\xA9\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(spaceColorFromHex(c.text), c.expected.value_or(fallback));
        // The optional result tells an unreadable text from one that happens to spell the fallback
        // colour, which spaceColorFromHex cannot do.
        EXPECT_EQ(parseSpaceHex(c.text).has_value(), c.expected.has_value());
    }
    EXPECT_EQ(spaceColorFromHex("#c8d3e8"), spaceColorFromHex("#C8D3E8"));
}

TEST(SpaceStrip, TooltipsAndMenuEnabling) {
    // Spaces are looked up by id, so the test relies on default-made ones having different ids.
    std::vector<BrowserSpace> spaces(11);
    std::vector<std::string> firstKeys = SpaceStripActions::switchShortcutKeys(spaces, spaces[0].id);
    EXPECT_EQ(firstKeys, (std::vector<std::string>{"Alt", "1"}));
    EXPECT_EQ(SpaceStripActions::switchShortcutKeys(spaces, spaces[8].id),
              (std::vector<std::string>{"Alt", "9"}));
    // The key is the index plus one and ends at 9, so the tenth Space has no shortcut, and neither
    // has an id outside the list.
    EXPECT_TRUE(SpaceStripActions::switchShortcutKeys(spaces, spaces[9].id).empty());
    EXPECT_TRUE(SpaceStripActions::switchShortcutKeys(spaces, Uuid::random()).empty());

    using A = SpaceStripActions::MenuAvailability;
    std::vector<BrowserSpace> one(1), two(2);
    struct Case {
        const std::vector<BrowserSpace>* list;
        std::size_t index;
        A expected;
    };
    // The first flag is off for the first Space, the second for the last one, and the third only
    // when the list holds a single Space.
    const std::vector<Case> cases = {
        {&one, 0, A{false, false, false}},
        {&two, 0, A{false, true, true}},
        {&two, 1, A{true, false, true}},
        {&spaces, 5, A{true, true, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpaceStripActions::menuAvailability(*c.list, (*c.list)[c.index].id), c.expected)
            << c.list->size() << " Spaces, index " << c.index;
    // Quotes inside the name go into the message as they are, without escaping.
    EXPECT_EQ(SpaceStripActions::deleteMessage("My \"Best\" Space"),
              "Delete \"My \"Best\" Space\" and close its tabs?");
}

} // namespace

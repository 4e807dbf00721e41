/*
 * Checks how the tab, space, folder and window state records turn into JSON and back, and how
 * records compare and hash. Decoding is strict about types but lenient about gaps: a wrongly typed
 * value under a key that is read fails the whole record with an error naming that key, while a
 * missing or null one takes a default, save for the spaceID of tabs and folders. Table tests start
 * from the smallest object that decodes and change one key; round trips start from the filled
 * records the helpers build. Decoded dates are matched within a tolerance first, because record
 * equality is exact.
 */
#include "models/BrowserFolder.h"
#include "models/BrowserSpace.h"
#include "models/BrowserTab.h"
#include "models/BrowserWindowState.h"
#include "models/CopiedURLToast.h"
#include "models/HistoryVisit.h"
#include "models/WebsiteAppearance.h"

#include "support/TestUrl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

using namespace orvane;
using nlohmann::json;
using orvane::testing::url;

namespace {

Date someDate(double seconds) {
    return dateFromReferenceSeconds(seconds);
}

// A defaulted date is taken from the clock during decoding, a moment before this check, so it
// cannot be compared exactly. Five seconds either way leaves room for a slow run.
bool closeToNow(Date date) {
    return std::abs(secondsBetween(date, std::chrono::system_clock::now())) < 5;
}

// The coder keeps dates as double seconds; a round trip may move them by
// less than a microsecond.
void adoptDateIfClose(Date& decoded, Date original) {
    // A failed ASSERT returns from this helper only, not from the test that called it. The decoded
    // date then stays as it was, so the exact record comparison that follows in the caller fails
    // too.
    ASSERT_LT(std::abs(secondsBetween(decoded, original)), 1e-6);
    decoded = original;
}

// Sets all the optional fields, so a round trip that loses one of them no longer compares equal.
// hasBeenActivated is false although the tab is no favourite, the opposite of what a missing key
// would give. The random ids make the tabs of two calls differ.
BrowserTab fullTab(Uuid spaceID) {
    return BrowserTab({.id = Uuid::random(),
                       .title = "Docs",
                       .url = url("https://example.com/docs?q=1"),
                       .faviconSymbol = "book",
                       .faviconData = Bytes{1, 2, 3},
                       .favoriteTitle = "Saved",
                       .favoriteURL = url("https://example.com/"),
                       .favoriteFaviconSymbol = "star",
                       .favoriteFaviconData = Bytes{9},
                       .isFavorite = false,
                       .isPinned = true,
                       .folderID = Uuid::random(),
                       .spaceID = spaceID,
                       .sortOrder = -2.5,
                       .lastAccessedAt = someDate(789012345.678),
                       .hasBeenActivated = false});
}

// The theme values already lie within the limits the space enforces: opacity 0.7 in 0.3 to 0.9,
// texture 0.4 in 0 to 1, and two auxiliary colours beside a primary one. Normalising therefore
// leaves them alone. dataStoreID gets an id of its own, since a lost one would fall back to the
// space's id and go unnoticed if both were the same.
BrowserSpace fullSpace() {
    return BrowserSpace({.id = Uuid::random(),
                         .name = "Work",
                         .symbolName = "emoji:🚀",
                         .themeColorHex = "#112233",
                         .themeAuxiliaryColorHexes = {"#445566", "#778899"},
                         .themeAppearance = SpaceThemeAppearance::dark,
                         .themeOpacity = 0.7,
                         .themeTexture = 0.4,
                         .dataStoreID = Uuid::random(),
                         .createdAt = someDate(700000000.5)});
}

// One record decoder behind a common shape, for the tables below.
struct RecordKind {
    // The tables refer to a kind by this text, so it must match the record column of their cases.
    const char* name;
    std::function<tl::expected<void, DecodingError>(const json&)> decode;
    json minimal; // the smallest object that decodes
};

// Throws the decoded record away and passes on only success or the error, which gives the four
// record types one signature and lets them share a table.
template <typename Record> std::function<tl::expected<void, DecodingError>(const json&)> decoderOf() {
    return [](const json& input) -> tl::expected<void, DecodingError> {
        auto record = Record::fromJson(input);
        if (!record)
            return tl::unexpected(record.error());
        return {};
    };
}

// One id for the whole run, so the expected spaceID can be compared across helpers and tests.
const Uuid kSpace = Uuid::random();

// Tabs and folders cannot decode without a spaceID, hence the one key in their minimal objects;
// spaces and window states decode from an empty object.
std::vector<RecordKind> recordKinds() {
    return {{"tab", decoderOf<BrowserTab>(), {{"spaceID", kSpace.string()}}},
            {"space", decoderOf<BrowserSpace>(), json::object()},
            {"folder", decoderOf<BrowserFolder>(), {{"spaceID", kSpace.string()}}},
            {"window state", decoderOf<BrowserWindowState>(), json::object()}};
}

} // namespace

// Each case puts one bad value into an otherwise valid minimal record, so the error can only come
// from that key. A value of the wrong JSON type is a typeMismatch; one of the right type whose
// content cannot be used is dataCorrupted. For a tab's id, 12 gives the first and "not-a-uuid" the
// second.
TEST(WorkspaceRecords, WrongTypedValueFailsTheWholeRecord) {
    struct Case {
        const char* record;
        const char* key;
        json value;
        DecodingError::Kind kind;
    };
    const auto T = DecodingError::Kind::typeMismatch;
    const auto C = DecodingError::Kind::dataCorrupted;
    // Nothing is converted between types: 1 is no boolean for isFavorite, true is no number for
    // themeOpacity, and "0.5" is no number for loadingProgress. A bad element in a list of plain
    // values is reported under the key of the list without an index, as with "nope" in
    // splitTabIDs.
    const Case cases[] = {
        {"tab", "id", 12, T},
        {"tab", "id", "not-a-uuid", C},
        {"tab", "title", false, T},
        {"tab", "url", json::array(), T},
        {"tab", "url", "relative/path", C},
        {"tab", "faviconData", "***", C},
        {"tab", "loadingProgress", "0.5", T},
        {"tab", "isFavorite", 1, T},
        {"tab", "sortOrder", "first", T},
        {"tab", "lastAccessedAt", "2024-01-01", T},
        {"tab", "hasBeenActivated", "yes", T},
        {"tab", "spaceID", 7, T},
        {"space", "name", 3, T},
        {"space", "themeAuxiliaryColorHexes", "#ffffff", T},
        {"space", "themeAuxiliaryColorHexes", json::array({"#ffffff", 2}), T},
        {"space", "themeAppearance", "sepia", C},
        {"space", "themeAppearance", 1, T},
        {"space", "themeOpacity", true, T},
        {"space", "dataStoreID", "x", C},
        {"folder", "parentFolderID", json::object(), T},
        {"folder", "isExpanded", "true", T},
        {"window state", "spaces", json::object(), T},
        {"window state", "activeTabID", 5, T},
        {"window state", "splitTabIDs", json::array({"nope"}), C},
        {"window state", "splitPaneRatios", json::array({0.5, "half"}), T},
        {"window state", "isSplitViewEnabled", 0, T},
    };
    auto kinds = recordKinds();
    for (const auto& c : cases) {
        // Both names are C strings, so one side becomes a std::string to compare the text; two
        // bare pointers would compare addresses.
        auto kind = std::find_if(kinds.begin(), kinds.end(),
                                 [&](const auto& k) { return k.name == std::string(c.record); });
        ASSERT_NE(kind, kinds.end());
        // Works on a copy, as several cases share one kind. For the spaceID case the assignment
        // below replaces the valid id already there.
        json input = kind->minimal;
        input[c.key] = c.value;
        auto result = kind->decode(input);
        ASSERT_FALSE(result) << c.record << " " << c.key << " " << c.value;
        EXPECT_EQ(result.error(), (DecodingError{c.kind, c.key})) << c.record << " " << c.key;
        EXPECT_FALSE(result.error().description().empty());
    }
}

// The minimal objects must decode, or the failures in the wrong-type table would prove nothing
// about the value under test. An array or a string in place of the record is refused for all four
// kinds.
TEST(WorkspaceRecords, RequiredSpaceAndNonObjects) {
    for (const auto& kind : recordKinds()) {
        EXPECT_TRUE(kind.decode(kind.minimal)) << kind.name;
        EXPECT_FALSE(kind.decode(json::array())) << kind.name;
        EXPECT_FALSE(kind.decode(json("text"))) << kind.name;
    }
    // A null spaceID counts as missing: both inputs give keyNotFound rather than a typeMismatch
    // for the null.
    for (const json& input : {json::object(), json{{"spaceID", nullptr}}}) {
        auto tab = BrowserTab::fromJson(input);
        ASSERT_FALSE(tab);
        EXPECT_EQ(tab.error(), (DecodingError{DecodingError::Kind::keyNotFound, "spaceID"}));
        auto folder = BrowserFolder::fromJson(input);
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error(), (DecodingError{DecodingError::Kind::keyNotFound, "spaceID"}));
    }
}

// Each record is decoded twice, once with its optional keys left out and once with them set to
// null, and both must give the same defaults. A key added to a record belongs in the null list
// here as well, otherwise only its absence is covered.
TEST(WorkspaceRecords, MissingAndNullKeysTakeTheDefaults) {
    const char* tabKeys[] = {"id",
                             "title",
                             "url",
                             "faviconSymbol",
                             "faviconData",
                             "favoriteTitle",
                             "favoriteURL",
                             "favoriteFaviconSymbol",
                             "favoriteFaviconData",
                             "isLoading",
                             "loadingProgress",
                             "isFavorite",
                             "isPinned",
                             "folderID",
                             "sortOrder",
                             "lastAccessedAt",
                             "hasBeenActivated"};
    // spaceID keeps a real value among the nulls, since a tab without it does not decode at all.
    json nulls = {{"spaceID", kSpace.string()}};
    for (const char* key : tabKeys)
        nulls[key] = nullptr;
    for (const json& input : {json{{"spaceID", kSpace.string()}}, nulls}) {
        auto tab = BrowserTab::fromJson(input);
        ASSERT_TRUE(tab) << input;
        EXPECT_FALSE(tab->id.isNil());
        EXPECT_EQ(tab->title, "New Tab");
        EXPECT_FALSE(tab->url);
        EXPECT_EQ(tab->faviconSymbol, "globe");
        EXPECT_FALSE(tab->faviconData || tab->favoriteTitle || tab->favoriteURL ||
                     tab->favoriteFaviconSymbol || tab->favoriteFaviconData || tab->folderID);
        EXPECT_FALSE(tab->isFavorite || tab->isPinned);
        EXPECT_EQ(tab->spaceID, kSpace);
        EXPECT_EQ(tab->sortOrder, 0);
        EXPECT_TRUE(closeToNow(tab->lastAccessedAt));
        // True because isFavorite is missing or null here and so counts as false; for a favourite
        // the default is the other way round.
        EXPECT_TRUE(tab->hasBeenActivated);
    }
    // A missing id is made up afresh on each decode, so decoding the same input twice yields two
    // different tabs.
    EXPECT_NE(BrowserTab::fromJson(nulls)->id, BrowserTab::fromJson(nulls)->id);

    for (const json& input : {json::object(), json{{"id", nullptr},
                                                   {"name", nullptr},
                                                   {"symbolName", nullptr},
                                                   {"themeColorHex", nullptr},
                                                   {"themeAuxiliaryColorHexes", nullptr},
                                                   {"themeAppearance", nullptr},
                                                   {"themeOpacity", nullptr},
                                                   {"themeTexture", nullptr},
                                                   {"dataStoreID", nullptr},
                                                   {"createdAt", nullptr}}}) {
        auto space = BrowserSpace::fromJson(input);
        ASSERT_TRUE(space) << input;
        EXPECT_EQ(space->name, "Space");
        EXPECT_EQ(space->symbolName, "sparkle");
        EXPECT_FALSE(space->themeColorHex);
        EXPECT_TRUE(space->themeAuxiliaryColorHexes.empty());
        EXPECT_EQ(space->themeAppearance, SpaceThemeAppearance::automatic);
        EXPECT_EQ(space->themeOpacity, 0.5);
        EXPECT_EQ(space->themeTexture, 0);
        // The fallback is the space's own id. That id was itself generated in this case, so the
        // two can only be compared with each other and not with a known value.
        EXPECT_EQ(space->dataStoreID, space->id);
        EXPECT_TRUE(closeToNow(space->createdAt));
    }

    for (const json& input : {json{{"spaceID", kSpace.string()}}, json{{"spaceID", kSpace.string()},
                                                                       {"id", nullptr},
                                                                       {"name", nullptr},
                                                                       {"parentFolderID", nullptr},
                                                                       {"sortOrder", nullptr},
                                                                       {"isExpanded", nullptr}}}) {
        auto folder = BrowserFolder::fromJson(input);
        ASSERT_TRUE(folder) << input;
        EXPECT_FALSE(folder->id.isNil());
        EXPECT_EQ(folder->name, "New Folder");
        EXPECT_FALSE(folder->parentFolderID);
        EXPECT_EQ(folder->sortOrder, 0);
        EXPECT_TRUE(folder->isExpanded);
    }

    for (const json& input : {json::object(), json{{"spaces", nullptr},
                                                   {"folders", nullptr},
                                                   {"tabs", nullptr},
                                                   {"activeSpaceID", nullptr},
                                                   {"activeTabID", nullptr},
                                                   {"splitTabIDs", nullptr},
                                                   {"splitPaneRatios", nullptr},
                                                   {"splitLayout", nullptr},
                                                   {"isSplitViewEnabled", nullptr}}}) {
        auto state = BrowserWindowState::fromJson(input);
        ASSERT_TRUE(state) << input;
        EXPECT_TRUE(state->spaces.empty() && state->folders.empty() && state->tabs.empty());
        // Even with no spaces to choose from, the active space id is filled in and is not nil. It
        // names no space in the list, so code that looks it up must cope with finding none.
        EXPECT_FALSE(state->activeSpaceID.isNil());
        EXPECT_FALSE(state->activeTabID);
        EXPECT_TRUE(state->splitTabIDs.empty() && state->splitPaneRatios.empty());
        EXPECT_EQ(state->splitLayout, "horizontal");
        EXPECT_FALSE(state->isSplitViewEnabled);
    }
}

// An explicit hasBeenActivated wins; without one, a tab counts as activated unless it is a
// favourite. So {true, nullptr} gives false, {true, true} gives true, and {false, false} stays
// false.
TEST(WorkspaceRecords, TabActivationAndLoadState) {
    struct Case {
        json isFavorite;
        json hasBeenActivated;
        bool expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, true}, {false, nullptr, true}, {true, nullptr, false},
        {true, true, true},       {false, false, false},
    };
    for (const auto& c : cases) {
        json input = {{"spaceID", kSpace.string()},
                      {"isFavorite", c.isFavorite},
                      {"hasBeenActivated", c.hasBeenActivated}};
        auto tab = BrowserTab::fromJson(input);
        ASSERT_TRUE(tab);
        EXPECT_EQ(tab->hasBeenActivated, c.expected) << input;
    }
    // The initialiser applies the same rule.
    EXPECT_FALSE(BrowserTab({.isFavorite = true, .spaceID = kSpace}).hasBeenActivated);
    EXPECT_TRUE(
        BrowserTab({.isFavorite = true, .spaceID = kSpace, .hasBeenActivated = true}).hasBeenActivated);
    // With neither flag given the tab is no favourite, and so it counts as activated.
    EXPECT_TRUE(BrowserTab({.spaceID = kSpace}).hasBeenActivated);

    // A page's load is no part of the record: the format's keys for it are
    // written as a tab that does not load, and read past.
    auto loading =
        BrowserTab::fromJson({{"spaceID", kSpace.string()}, {"isLoading", true}, {"loadingProgress", 0.4}});
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->toJson().at("isLoading"), false);
    // loadingProgress goes in as 0.4 and comes out as 0.0. Unlike isLoading its type is still
    // checked on reading: the wrong-type table expects "0.5" to fail.
    EXPECT_EQ(loading->toJson().at("loadingProgress"), 0.0);
    // isLoading is never read, so even a wrong type there does not fail.
    EXPECT_TRUE(BrowserTab::fromJson({{"spaceID", kSpace.string()}, {"isLoading", "yes"}}));
}

// Equality covers the dates too, so each decoded date has to be matched and replaced by the
// original before the records are compared. The folder has no date and is compared directly.
TEST(WorkspaceRecords, RoundTripsRestoreEveryField) {
    BrowserTab tab = fullTab(kSpace);
    auto decodedTab = BrowserTab::fromJson(tab.toJson());
    ASSERT_TRUE(decodedTab);
    adoptDateIfClose(decodedTab->lastAccessedAt, tab.lastAccessedAt);
    EXPECT_EQ(*decodedTab, tab);

    BrowserSpace space = fullSpace();
    auto decodedSpace = BrowserSpace::fromJson(space.toJson());
    ASSERT_TRUE(decodedSpace);
    adoptDateIfClose(decodedSpace->createdAt, space.createdAt);
    EXPECT_EQ(*decodedSpace, space);

    BrowserFolder folder{Uuid::random(), "Reading", kSpace, Uuid::random(), 3, false};
    auto decodedFolder = BrowserFolder::fromJson(folder.toJson());
    ASSERT_TRUE(decodedFolder);
    EXPECT_EQ(*decodedFolder, folder);

    // The second split tab id belongs to no tab in the list. Decoding keeps it, so a window state
    // may hold ids that point nowhere.
    BrowserWindowState state{{space, fullSpace()},
                             {folder},
                             {tab, fullTab(space.id)},
                             space.id,
                             tab.id,
                             {tab.id, Uuid::random()},
                             {0.4, 0.6},
                             "grid",
                             true};
    // Goes through text and back, whereas the single records above stay in memory as JSON values.
    // This also covers what writing and parsing do to numbers and strings.
    auto decodedState = BrowserWindowState::fromJson(json::parse(state.toJson().dump()));
    ASSERT_TRUE(decodedState);
    // Sizes are asserted first because the loop indexes both lists, and a short one would be read
    // past its end.
    ASSERT_EQ(decodedState->tabs.size(), 2u);
    ASSERT_EQ(decodedState->spaces.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        adoptDateIfClose(decodedState->tabs[i].lastAccessedAt, state.tabs[i].lastAccessedAt);
        adoptDateIfClose(decodedState->spaces[i].createdAt, state.spaces[i].createdAt);
    }
    EXPECT_EQ(*decodedState, state);
}

// Optional fields without a value leave no key behind, not even a null. Lists are different: an
// empty one is written as an empty array.
TEST(WorkspaceRecords, AbsentOptionalsAreLeftOutWhenEncoding) {
    BrowserTab tab({.title = "Blank", .spaceID = kSpace});
    json encoded = tab.toJson();
    for (const char* key : {"url", "faviconData", "favoriteTitle", "favoriteURL", "favoriteFaviconSymbol",
                            "favoriteFaviconData", "folderID"})
        EXPECT_FALSE(encoded.contains(key)) << key;
    // A full tab has 18 keys: the 17 in the defaults test and spaceID. Seven optionals are absent
    // here, which leaves 11. The count catches a new key that is written without being added to
    // these tests.
    EXPECT_EQ(encoded.size(), 11u);
    EXPECT_EQ(encoded["spaceID"], kSpace.string());
    EXPECT_FALSE(BrowserTab::fromJson(encoded)->url);

    json folder = BrowserFolder{Uuid::random(), "Top", kSpace, std::nullopt, 0, true}.toJson();
    EXPECT_FALSE(folder.contains("parentFolderID"));

    // An auxiliary colour without a primary one is dropped when the space is built, so the list is
    // written empty. The data store id, not given either, is written as the space's own id.
    BrowserSpace plain({.themeAuxiliaryColorHexes = {"#ffffff"}});
    json space = plain.toJson();
    EXPECT_FALSE(space.contains("themeColorHex"));
    EXPECT_EQ(space["themeAuxiliaryColorHexes"], json::array());
    EXPECT_EQ(space["dataStoreID"], plain.id.string());
    EXPECT_EQ(space["themeAppearance"], "automatic");

    json state = BrowserWindowState{}.toJson();
    EXPECT_FALSE(state.contains("activeTabID"));
    EXPECT_EQ(state["tabs"], json::array());
}

// Opacity is held to 0.3 to 0.9 and texture to 0 to 1, both when a space is built and when it is
// decoded. 1.5 and 3 become 0.9 and 1, 0.1 and -2 become 0.3 and 0, and the limits themselves pass
// unchanged. NaN becomes the lower limit, which a plain comparison against the limits would not
// ensure, since each comparison with NaN is false.
TEST(WorkspaceRecords, SpaceThemeIsNormalised) {
    struct Case {
        double opacity, texture, expectedOpacity, expectedTexture;
    };
    const Case cases[] = {{1.5, 3, 0.9, 1}, {0.1, -2, 0.3, 0},    {0.3, 0, 0.3, 0},
                          {0.9, 1, 0.9, 1}, {0.6, 0.2, 0.6, 0.2}, {NAN, NAN, 0.3, 0}};
    for (const auto& c : cases) {
        BrowserSpace built({.themeOpacity = c.opacity, .themeTexture = c.texture});
        EXPECT_EQ(built.themeOpacity, c.expectedOpacity);
        EXPECT_EQ(built.themeTexture, c.expectedTexture);
        if (std::isnan(c.opacity))
            continue; // JSON has no NaN
        auto decoded = BrowserSpace::fromJson({{"themeOpacity", c.opacity}, {"themeTexture", c.texture}});
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->themeOpacity, c.expectedOpacity);
        EXPECT_EQ(decoded->themeTexture, c.expectedTexture);
    }

    // Empty entries are removed before the list is cut to two: the blank goes, "#111111" and
    // "#222222" stay and "#333333" falls away. Cutting first would leave only "#111111".
    json colours = json::array({"", "#111111", "#222222", "#333333"});
    auto withPrimary =
        BrowserSpace::fromJson({{"themeColorHex", "#000000"}, {"themeAuxiliaryColorHexes", colours}});
    ASSERT_TRUE(withPrimary);
    EXPECT_EQ(withPrimary->themeAuxiliaryColorHexes, (std::vector<std::string>{"#111111", "#222222"}));
    EXPECT_EQ(withPrimary->themePaletteHexes(), (std::vector<std::string>{"#000000", "#111111", "#222222"}));
    auto withoutPrimary = BrowserSpace::fromJson({{"themeAuxiliaryColorHexes", colours}});
    ASSERT_TRUE(withoutPrimary);
    EXPECT_TRUE(withoutPrimary->themeAuxiliaryColorHexes.empty());
    // Assigning the field directly passes by the normalising, so a space can hold auxiliary
    // colours with no primary. The palette must still come out empty then.
    withoutPrimary->themeAuxiliaryColorHexes = {"#111111"};
    EXPECT_TRUE(withoutPrimary->themePaletteHexes().empty());
    // The primary colour itself may repeat.
    EXPECT_EQ(BrowserSpace::normalizedAuxiliaryThemeColorHexes({"#000000"}, "#000000"),
              (std::vector<std::string>{"#000000"}));

    // With a known id the fallback of dataStoreID can be checked against a fixed value.
    auto missingStore = BrowserSpace::fromJson({{"id", kSpace.string()}});
    ASSERT_TRUE(missingStore);
    EXPECT_EQ(missingStore->dataStoreID, kSpace);
}

TEST(WorkspaceRecords, SpaceIconAndAppearances) {
    struct Case {
        const char* symbol;
        std::optional<std::string> emoji;
    };
    // The prefix alone decides whether there is an emoji: "emoji:" gives an empty string, not an
    // absent one. "emo" is shorter than the prefix and must give none rather than be read past its
    // end.
    const Case icons[] = {
        {"emoji:🦊", "🦊"}, {"emoji:", ""}, {"star.fill", std::nullopt}, {"emo", std::nullopt}};
    for (const auto& c : icons)
        EXPECT_EQ(BrowserSpace({.symbolName = c.symbol}).iconEmoji(), c.emoji) << c.symbol;

    // Walks the list of appearances, so one added there is checked for a raw value that decodes
    // back to itself.
    for (auto appearance : allSpaceThemeAppearances) {
        auto decoded = BrowserSpace::fromJson({{"themeAppearance", rawValue(appearance)}});
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->themeAppearance, appearance);
    }
    EXPECT_EQ(title(SpaceThemeAppearance::light), "Light");
    EXPECT_EQ(symbolName(SpaceThemeAppearance::dark), "moon.fill");

    struct Stored {
        std::optional<std::string> text;
        WebsiteAppearance expected;
    };
    // The match is exact and minds the case: "Light" is not "light" and falls back to dark, as do
    // an empty and an absent text. Unlike a space's themeAppearance, an unknown value is no error
    // here.
    const Stored stored[] = {
        {std::nullopt, WebsiteAppearance::dark}, {"", WebsiteAppearance::dark},
        {"Dark", WebsiteAppearance::dark},       {"Light", WebsiteAppearance::dark},
        {"light", WebsiteAppearance::light},     {"automatic", WebsiteAppearance::automatic},
        {"dark", WebsiteAppearance::dark}};
    for (const auto& c : stored)
        EXPECT_EQ(websiteAppearanceFromStoredValue(c.text), c.expected) << c.text.value_or("(nil)");
}

TEST(WorkspaceRecords, WindowStateDecoding) {
    // The two spaces get different random ids, so matching first.id shows that the choice follows
    // the order of the list.
    auto first = fullSpace(), second = fullSpace();
    json spaces = json::array({first.toJson(), second.toJson()});
    for (const json& active : {json(), json(nullptr)}) {
        json input = {{"spaces", spaces}};
        if (active.is_null())
            input["activeSpaceID"] = nullptr;
        auto state = BrowserWindowState::fromJson(input);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->activeSpaceID, first.id);
    }

    // One bad tab fails the whole window state, even beside a sound one. The error names the path
    // to the fault: index 1 in tabs, then the missing key.
    json badTab = {{"title", "orphan"}};
    auto broken = BrowserWindowState::fromJson(
        {{"spaces", spaces}, {"tabs", json::array({fullTab(first.id).toJson(), badTab})}});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), (DecodingError{DecodingError::Kind::keyNotFound, "tabs[1].spaceID"}));

    // The layout is kept as plain text, so an unknown name survives decoding and code that uses it
    // must expect one.
    auto layout = BrowserWindowState::fromJson({{"splitLayout", "diagonal"}});
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->splitLayout, "diagonal");
}

TEST(WorkspaceRecords, TabDisplayProperties) {
    struct Case {
        std::optional<std::string> favoriteTitle;
        std::string expected;
    };
    // A title of nothing but white space counts as missing, including Unicode kinds such as the
    // no-break space and the line separator. One with visible text is returned as stored, its
    // outer spaces kept.
    const Case titles[] = {{std::nullopt, "Page"},
                           {"", "Page"},
                           {" \n\t ", "Page"},
                           {"\u00A0\u2003\u2028\u0085", "Page"},
                           {"  Mail  ", "  Mail  "}};
    for (const auto& c : titles) {
        BrowserTab tab({.title = "Page", .favoriteTitle = c.favoriteTitle, .spaceID = kSpace});
        EXPECT_EQ(tab.favoriteDisplayTitle(), c.expected);
    }

    BrowserTab tab({.faviconSymbol = "globe", .faviconData = Bytes{1}, .spaceID = kSpace});
    EXPECT_EQ(tab.favoriteDisplayFaviconSymbol(), "globe");
    EXPECT_EQ(tab.favoriteDisplayFaviconData(), (Bytes{1}));
    // An empty symbol counts as set and hides the tab's own, unlike an empty favourite title,
    // which gives way to the page title.
    tab.favoriteFaviconSymbol = "";
    tab.favoriteFaviconData = Bytes{2};
    EXPECT_EQ(tab.favoriteDisplayFaviconSymbol(), "");
    EXPECT_EQ(tab.favoriteDisplayFaviconData(), (Bytes{2}));

    EXPECT_FALSE(tab.isWelcomePage());
    tab.url = url("orvane://welcome");
    EXPECT_TRUE(tab.isWelcomePage());
    // The trailing slash is enough to make it another address: the welcome page is recognised in
    // its exact form only.
    tab.url = url("orvane://welcome/");
    EXPECT_FALSE(tab.isWelcomePage());
}

TEST(WorkspaceRecords, EqualityAndHashCoverEveryField) {
    BrowserTab tab = fullTab(kSpace);
    BrowserTab resaved = tab;
    resaved.favoriteTitle = "Other";
    EXPECT_NE(tab, resaved);
    // 0.0 and -0.0 compare equal but differ in their bits. Equal tabs must have equal hashes, or a
    // hashed container could hold both, so the hash cannot be taken from the raw bytes.
    BrowserTab zero = tab, negativeZero = tab;
    zero.sortOrder = 0.0;
    negativeZero.sortOrder = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<BrowserTab>{}(zero), std::hash<BrowserTab>{}(negativeZero));
    BrowserTab noFolder = tab;
    noFolder.folderID.reset();
    EXPECT_NE(tab, noFolder);
    // Unequal records may share a hash by chance; expecting a difference here shows that folderID
    // feeds into it.
    EXPECT_NE(std::hash<BrowserTab>{}(tab), std::hash<BrowserTab>{}(noFolder));

    BrowserSpace space = fullSpace();
    BrowserSpace renamed = space;
    renamed.name = "Home";
    EXPECT_NE(space, renamed);
    EXPECT_NE(std::hash<BrowserSpace>{}(space), std::hash<BrowserSpace>{}(renamed));

    Uuid id = Uuid::random();
    HistoryVisit visit(id, "A", url("https://a.example/"), Uuid::random(), kSpace, someDate(1));
    // Takes all the other values from the first visit, so the title alone makes the two unequal.
    HistoryVisit retitled(id, "B", visit.url(), visit.tabID(), kSpace, visit.visitedAt());
    EXPECT_NE(visit, retitled);
    EXPECT_EQ(visit, HistoryVisit(visit));
    EXPECT_EQ(std::hash<HistoryVisit>{}(visit), std::hash<HistoryVisit>{}(HistoryVisit(visit)));

    CopiedURLToast toast{id, "Copied", url("https://a.example/")};
    EXPECT_EQ(toast, (CopiedURLToast{id, "Copied", url("https://a.example/")}));
    EXPECT_NE(toast, (CopiedURLToast{id, "Copied", url("https://b.example/")}));
}

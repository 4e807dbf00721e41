/*
 * Turns a fixture name into a complete window state that a UI test can start from. Control runs
 * from uiTestingFixtureState, which reads the environment, to fixtureState, which picks a builder
 * by name. The builders then assemble spaces, folders and tabs with the small helpers at the top,
 * and windowState packs them into the result. The pieces are tied together by identifiers, so a
 * tab's space and folder and the active ids must match entries in the same state. Nothing mutable
 * is shared between calls, so the builders can run in any order.
 */
#include "stores/LaunchFixtures.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace orvane::LaunchFixtures {
namespace {

// The parse result is dereferenced without a check, so the text must be a well-formed identifier;
// the callers here pass literals. fixedURL has the same precondition.
Uuid fixedID(std::string_view text) {
    return *Uuid::parse(text);
}
Url fixedURL(std::string_view text) {
    return *Url::parse(text);
}
// Host and path are joined with nothing in between, so the path must bring its own leading slash,
// as "/home" does.
Url fixtureURL(std::string_view path) {
    return fixedURL(std::string("https://") + fixtureTestHost + std::string(path));
}

// Negative values lie before the reference time: -120 gives the moment two minutes earlier. The
// cast is needed to turn floating-point seconds into the tick type of Date.
Date offsetFromReference(double seconds) {
    return referenceTime() +
           std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

// A Space with the fixture record values: no theme, opacity 0.5, its own data store.
BrowserSpace fixtureSpace(std::string_view id, std::string name, std::string symbolName,
                          std::optional<std::string> themeColorHex = std::nullopt) {
    BrowserSpace::Fields fields;
    // Builders that also need this id for tabs parse the same text a second time. Both spellings
    // must agree, or the tabs would belong to a space that the state does not contain.
    fields.id = fixedID(id);
    fields.name = std::move(name);
    fields.symbolName = std::move(symbolName);
    fields.themeColorHex = std::move(themeColorHex);
    fields.themeAuxiliaryColorHexes = {};
    fields.themeAppearance = SpaceThemeAppearance::automatic;
    fields.themeOpacity = 0.5;
    fields.themeTexture = 0;
    fields.createdAt = std::chrono::system_clock::now();
    return BrowserSpace(fields);
}

// An open regular tab with the fixture record values.
BrowserTab::Fields fixtureTab(const Uuid& id, std::string title, Url url, std::string faviconSymbol,
                              const Uuid& spaceID) {
    // Returns the plain fields and not a finished tab, so a builder can still change pinning,
    // order or access time before it constructs the BrowserTab.
    BrowserTab::Fields fields;
    fields.id = id;
    fields.title = std::move(title);
    fields.url = std::move(url);
    fields.faviconSymbol = std::move(faviconSymbol);
    fields.isLoading = false;
    fields.loadingProgress = 0;
    fields.isFavorite = false;
    fields.isPinned = false;
    fields.spaceID = spaceID;
    fields.sortOrder = 0;
    // Builders that need a definite order of last use overwrite this with an offset from
    // referenceTime.
    fields.lastAccessedAt = std::chrono::system_clock::now();
    fields.hasBeenActivated = true;
    return fields;
}

// Each fixture starts unsplit, including those named after the split view, because the split
// fields are filled here with fixed values. An empty activeTabID goes with a state that has no
// tabs.
BrowserWindowState windowState(std::vector<BrowserSpace> spaces, std::vector<BrowserFolder> folders,
                               std::vector<BrowserTab> tabs, const Uuid& activeSpaceID,
                               std::optional<Uuid> activeTabID) {
    BrowserWindowState state;
    state.spaces = std::move(spaces);
    state.folders = std::move(folders);
    state.tabs = std::move(tabs);
    state.activeSpaceID = activeSpaceID;
    state.activeTabID = activeTabID;
    state.splitTabIDs = {};
    state.splitPaneRatios = {};
    state.splitLayout = "horizontal";
    state.isSplitViewEnabled = false;
    return state;
}

// The shop tab's title: its host without the first label, in lower case.
std::string shopTitle(const Url& url) {
    std::string host = url.host().value_or("");
    if (auto dot = host.find('.'); dot != std::string::npos)
        host = host.substr(dot + 1);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
}

// Keeps an unset variable (nullopt) apart from one set to empty text. The value is copied into a
// string because the pointer from getenv may not survive a later change of the environment.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

Date referenceTime() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
}

std::optional<BrowserWindowState> uiTestingFixtureState() {
    // An empty optional compares unequal to any text, so an unset variable ends here just as "0"
    // or "true" does.
    if (environment("ORVANE_UI_TESTING") != "1")
        return std::nullopt;
    return fixtureState(environment("ORVANE_UI_TESTING_FIXTURE"));
}

std::optional<BrowserWindowState> fixtureState(const std::optional<std::string>& name) {
    if (!name)
        return testingBotFixtureState(true);
    const std::string& fixture = *name;
    // The caller cannot tell this answer from test mode being off, since both give nullopt.
    if (fixture == "persisted-workspace")
        return std::nullopt;
    // These names share the bare workspace: one space with no folders, no tabs and no active tab.
    if (fixture == "ask" || fixture == "split-view" || fixture == "split-view-pixels")
        return testingBotFixtureState(false);
    // assistantAgentFixtureState looks the name up again in its own table. A name added here needs
    // a row there as well, or it would get the first row's workspace.
    if (fixture == "ask-agent-navigation" || fixture == "ask-agent-normalized-navigation" ||
        fixture == "ask-agent-selection")
        return assistantAgentFixtureState(fixture);
    if (fixture == "cross-space-duplicate-url")
        return crossSpaceDuplicateURLFixtureState();
    if (fixture == "split-view-spaces")
        return splitViewSpacesFixtureState();
    if (fixture == "inactive-favorites")
        return inactiveFavoritesFixtureState();
    if (fixture == "website-appearance")
        return websiteAppearanceFixtureState();
    // A misspelled name, or one in different letter case, also ends here and gives the seeded
    // workspace without an error.
    return testingBotFixtureState(true);
}

BrowserWindowState testingBotFixtureState(bool includesSeedTabs) {
    const Uuid spaceID = fixedID("11111111-1111-1111-1111-111111111111");
    const Uuid workID = fixedID("33333333-3333-3333-3333-333333333333");
    const Uuid secondID = fixedID("44444444-4444-4444-4444-444444444444");
    const Uuid appleID = fixedID("55555555-5555-5555-5555-555555555555");
    const Uuid shopID = fixedID("66666666-6666-6666-6666-666666666666");
    const Uuid granolaID = fixedID("77777777-7777-7777-7777-777777777777");
    const Uuid socialID = fixedID("88888888-8888-8888-8888-888888888888");
    const Uuid docsID = fixedID("99999999-9999-9999-9999-999999999999");

    auto space = fixtureSpace("11111111-1111-1111-1111-111111111111", "TestingBot", "sparkles", "#007AFF");
    // Without seed tabs there is nothing to select, so the active tab must be empty while the
    // space is still active.
    if (!includesSeedTabs)
        return windowState({space}, {}, {}, spaceID, std::nullopt);

    BrowserFolder work;
    work.id = workID;
    work.name = "Work";
    work.spaceID = spaceID;
    work.parentFolderID = std::nullopt;
    work.sortOrder = 0;
    work.isExpanded = false;
    BrowserFolder second;
    second.id = secondID;
    second.name = "Second";
    second.spaceID = spaceID;
    // Nests this folder inside the first one. Its own expanded flag is independent of the parent,
    // which starts collapsed.
    second.parentFolderID = workID;
    second.sortOrder = 0;
    second.isExpanded = true;

    // Works on its own copy of the fields. The sort order restarts in each container: the shop tab
    // has 0 at the top level, the first folder holds tabs 0 and 1, and the nested folder's single
    // tab has 0 again. A missing folderID means pinned outside any folder.
    auto pinned = [](BrowserTab::Fields fields, std::optional<Uuid> folderID, double sortOrder) {
        fields.isPinned = true;
        fields.folderID = folderID;
        fields.sortOrder = sortOrder;
        return BrowserTab(fields);
    };
    // Kept in a variable because the tab's title is derived from the same address that it opens.
    const Url shopURL = fixedURL("https://www.amazon.com");
    std::vector<BrowserTab> tabs{
        BrowserTab(fixtureTab(appleID, "Apple", fixedURL("https://www.apple.com"), "apple.logo", spaceID)),
        pinned(fixtureTab(shopID, shopTitle(shopURL), shopURL, "shippingbox.fill", spaceID), std::nullopt, 0),
        pinned(fixtureTab(granolaID, "Granola", fixedURL("https://www.granola.ai"), "g.circle.fill", spaceID),
               workID, 0),
        pinned(fixtureTab(socialID, "Home / X", fixedURL("https://x.com/home"), "xmark", spaceID), secondID,
               0),
        pinned(fixtureTab(docsID, "WebKit Documentation",
                          fixedURL("https://developer.apple.com/documentation/webkit"), "shield.fill",
                          spaceID),
               workID, 1),
    };
    // The active tab is the first in the list, the one that is neither pinned nor in a folder.
    return windowState({space}, {work, second}, tabs, spaceID, appleID);
}

BrowserWindowState crossSpaceDuplicateURLFixtureState() {
    const Uuid referenceID = fixedID("12121212-1212-1212-1212-121212121212");
    const Uuid testingBotID = fixedID("22222222-2222-2222-2222-222222222222");
    const Uuid googleID = fixedID("23232323-2323-2323-2323-232323232323");
    const Uuid appleID = fixedID("24242424-2424-2424-2424-242424242424");

    auto reference = fixtureSpace("12121212-1212-1212-1212-121212121212", "Reference", "book.closed");
    auto testingBot =
        fixtureSpace("22222222-2222-2222-2222-222222222222", "TestingBot", "sparkles", "#007AFF");

    auto google =
        fixtureTab(googleID, "Google", fixedURL("https://www.google.com"), "magnifyingglass", referenceID);
    // Fixed times put this tab two minutes behind the other one. The default, the time of the
    // call, would not give them a definite distance.
    google.lastAccessedAt = offsetFromReference(-120);
    auto apple = fixtureTab(appleID, "Apple", fixedURL("https://www.apple.com"), "apple.logo", testingBotID);
    apple.lastAccessedAt = referenceTime();

    return windowState({reference, testingBot}, {}, {BrowserTab(google), BrowserTab(apple)}, testingBotID,
                       appleID);
}

BrowserWindowState splitViewSpacesFixtureState() {
    const Uuid oneID = fixedID("A1A1A1A1-A1A1-A1A1-A1A1-A1A1A1A1A1A1");
    const Uuid twoID = fixedID("B2B2B2B2-B2B2-B2B2-B2B2-B2B2B2B2B2B2");

    // The name serves as both title and path, so "a-one" opens "/a-one" on the fixture host. Sort
    // orders count within a space, which is why 0 appears once in each.
    auto tab = [](std::string_view id, const char* name, const Uuid& spaceID, double sortOrder,
                  double offset) {
        auto fields = fixtureTab(fixedID(id), name, fixtureURL(std::string("/") + name), "globe", spaceID);
        fields.sortOrder = sortOrder;
        fields.lastAccessedAt = offsetFromReference(offset);
        return BrowserTab(fields);
    };
    std::vector<BrowserTab> tabs{
        tab("C3C3C3C3-C3C3-C3C3-C3C3-C3C3C3C3C3C3", "a-one", oneID, 0, 0),
        tab("D4D4D4D4-D4D4-D4D4-D4D4-D4D4D4D4D4D4", "a-two", oneID, 1, -60),
        tab("E5E5E5E5-E5E5-E5E5-E5E5-E5E5E5E5E5E5", "b-one", twoID, 0, -120),
    };
    // The tab list is passed as a copy. Moving it would be wrong here, because the first tab's id
    // is read in the same call and C++ does not fix the order in which arguments are evaluated.
    return windowState({fixtureSpace("A1A1A1A1-A1A1-A1A1-A1A1-A1A1A1A1A1A1", "SplitOne", "sparkles"),
                        fixtureSpace("B2B2B2B2-B2B2-B2B2-B2B2-B2B2B2B2B2B2", "SplitTwo", "bolt")},
                       {}, tabs, oneID, tabs.front().id);
}

BrowserWindowState inactiveFavoritesFixtureState() {
    const Uuid spaceID = fixedID("56565656-5656-5656-5656-565656565656");
    const Uuid currentID = fixedID("67676767-6767-6767-6767-676767676767");

    auto tab = [&](const Uuid& id, const char* title, const char* path, bool isFavorite, double offset) {
        auto fields =
            fixtureTab(id, title, fixedURL(std::string("https://") + exampleHost + path), "globe", spaceID);
        fields.isFavorite = isFavorite;
        // Favorites are marked as not yet activated and the ordinary tab as activated, which
        // reverses the default from fixtureTab for the favorites.
        fields.hasBeenActivated = !isFavorite;
        fields.lastAccessedAt = offsetFromReference(offset);
        return BrowserTab(fields);
    };
    // The favorites get new random ids on each call, so a test has to find them by title or
    // address. The current tab has a fixed id because it is also named as the active tab.
    std::vector<BrowserTab> tabs{
        tab(currentID, "Current", "/current", false, 0),
        tab(Uuid::random(), "Saved One", "/saved-one", true, -60),
        tab(Uuid::random(), "Saved Two", "/saved-two", true, -120),
    };
    return windowState({fixtureSpace("56565656-5656-5656-5656-565656565656", "TestingBot", "sparkles")}, {},
                       tabs, spaceID, currentID);
}

BrowserWindowState assistantAgentFixtureState(const std::string& name) {
    struct Row {
        const char* name;
        const char* spaceID;
        const char* tabID;
        const char* path;
        const char* title;
        const char* faviconSymbol;
    };
    static const Row rows[] = {
        {"ask-agent-navigation", "AEAEAEAE-AEAE-AEAE-AEAE-AEAEAEAEAEAE",
         "BFBFBFBF-BFBF-BFBF-BFBF-BFBFBFBFBFBF", "/home", "Membership Home", "person.crop.circle"},
        {"ask-agent-normalized-navigation", "ACACACAC-ACAC-ACAC-ACAC-ACACACACACAC",
         "BDBDBDBD-BDBD-BDBD-BDBD-BDBDBDBDBDBD", "/air", "MacBook Air", "laptopcomputer"},
        {"ask-agent-selection", "EFEFEFEF-EFEF-EFEF-EFEF-EFEFEFEFEFEF",
         "FAFAFAFA-FAFA-FAFA-FAFA-FAFAFAFAFAFA", "/configure", "Configure MacBook Air", "laptopcomputer"},
    };
    // A name without a row keeps this first entry. The comparison below is between a std::string
    // and a C string, so it compares the text and not the pointers.
    const Row* row = &rows[0];
    for (const auto& candidate : rows) {
        if (name == candidate.name)
            row = &candidate;
    }
    const Uuid spaceID = fixedID(row->spaceID);
    // Built as a variable so that its id can also be named as the active tab.
    BrowserTab tab(
        fixtureTab(fixedID(row->tabID), row->title, fixtureURL(row->path), row->faviconSymbol, spaceID));
    return windowState({fixtureSpace(row->spaceID, "TestingBot", "sparkles")}, {}, {tab}, spaceID, tab.id);
}

BrowserWindowState websiteAppearanceFixtureState() {
    auto space = fixtureSpace("ACACACAC-ACAC-ACAC-ACAC-ACACACACACAC", "Appearance", "circle.lefthalf.filled");
    // Replaces whatever data store id the constructor gave the space, so that each call names the
    // same store. The other builders leave that id alone.
    space.dataStoreID = fixedID("ADADADAD-ADAD-ADAD-ADAD-ADADADADADAD");
    return windowState({space}, {}, {}, space.id, std::nullopt);
}

} // namespace orvane::LaunchFixtures

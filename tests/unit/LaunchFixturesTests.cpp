#include "services/fixtures/LaunchFixtures.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using orvane::testing::EnvironmentTest;

namespace {

Uuid id(const char* text) {
    return *Uuid::parse(text);
}
double secondsSince1970(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

const BrowserTab& tabTitled(const BrowserWindowState& state, const std::string& title) {
    for (const auto& tab : state.tabs) {
        if (tab.title == title)
            return tab;
    }
    throw std::runtime_error("no tab titled " + title);
}

// What must not change between two launches: everything but the time stamps
// the fixture does not fix (and the favorites' random ids).
BrowserWindowState withoutCallTimes(BrowserWindowState state) {
    for (auto& space : state.spaces)
        space.createdAt = {};
    for (auto& tab : state.tabs) {
        const double accessed = secondsSince1970(tab.lastAccessedAt);
        if (accessed != 1'800'000'000 && accessed != 1'800'000'000 - 60 && accessed != 1'800'000'000 - 120)
            tab.lastAccessedAt = {};
        if (tab.isFavorite)
            tab.id = {};
    }
    return state;
}

} // namespace

TEST_F(EnvironmentTest, TheEnvironmentChoosesTheLaunchWorkspace) {
    const auto seed = id("55555555-5555-5555-5555-555555555555");
    struct Case {
        std::optional<std::string> testing;
        std::optional<std::string> fixture;
        bool hasWorkspace;
        const char* spaceID;
        std::size_t tabCount;
    };
    const char* testingBot = "11111111-1111-1111-1111-111111111111";
    const Case cases[] = {
        {std::nullopt, "ask", false, nullptr, 0},
        {"0", std::nullopt, false, nullptr, 0},
        {"yes", std::nullopt, false, nullptr, 0},
        {"1 ", std::nullopt, false, nullptr, 0},
        {"1", std::nullopt, true, testingBot, 5},
        {"1", "", true, testingBot, 5},
        {"1", "Ask", true, testingBot, 5},
        {"1", " ask", true, testingBot, 5},
        {"1", "ask-streaming", true, testingBot, 5},
        {"1", "persisted-workspace", false, nullptr, 0},
        {"1", "ask", true, testingBot, 0},
        {"1", "split-view", true, testingBot, 0},
        {"1", "split-view-pixels", true, testingBot, 0},
        {"1", "ask-agent-navigation", true, "AEAEAEAE-AEAE-AEAE-AEAE-AEAEAEAEAEAE", 1},
        {"1", "ask-agent-normalized-navigation", true, "ACACACAC-ACAC-ACAC-ACAC-ACACACACACAC", 1},
        {"1", "ask-agent-selection", true, "EFEFEFEF-EFEF-EFEF-EFEF-EFEFEFEFEFEF", 1},
        {"1", "cross-space-duplicate-url", true, "12121212-1212-1212-1212-121212121212", 2},
        {"1", "split-view-spaces", true, "A1A1A1A1-A1A1-A1A1-A1A1-A1A1A1A1A1A1", 3},
        {"1", "inactive-favorites", true, "56565656-5656-5656-5656-565656565656", 3},
        {"1", "website-appearance", true, "ACACACAC-ACAC-ACAC-ACAC-ACACACACACAC", 0},
    };
    for (const auto& c : cases) {
        env.setVariable("ORVANE_UI_TESTING", c.testing);
        env.setVariable("ORVANE_UI_TESTING_FIXTURE", c.fixture);
        const auto label = c.testing.value_or("(unset)") + " / " + c.fixture.value_or("(unset)");
        auto state = LaunchFixtures::uiTestingFixtureState();
        ASSERT_EQ(state.has_value(), c.hasWorkspace) << label;
        if (!state)
            continue;
        EXPECT_EQ(state->spaces.front().id, id(c.spaceID)) << label;
        EXPECT_EQ(state->tabs.size(), c.tabCount) << label;
        EXPECT_EQ(state->activeTabID.has_value(), c.tabCount > 0) << label;
        if (c.tabCount == 5) {
            EXPECT_EQ(state->activeTabID, seed) << label;
        }
        EXPECT_TRUE(state->splitTabIDs.empty() && state->splitPaneRatios.empty()) << label;
        EXPECT_EQ(state->splitLayout, "horizontal") << label;
        EXPECT_FALSE(state->isSplitViewEnabled) << label;
    }
}

TEST(LaunchFixtures, EveryFixtureIsTheSameOnEveryLaunch) {
    for (const char* name : {"ask", "ask-agent-navigation", "ask-agent-normalized-navigation",
                             "ask-agent-selection", "cross-space-duplicate-url", "split-view-spaces",
                             "inactive-favorites", "website-appearance", "anything"}) {
        auto first = LaunchFixtures::fixtureState(std::string(name));
        auto second = LaunchFixtures::fixtureState(std::string(name));
        ASSERT_TRUE(first && second) << name;
        EXPECT_EQ(withoutCallTimes(*first), withoutCallTimes(*second)) << name;
        for (const auto& tab : first->tabs) {
            ASSERT_TRUE(tab.url) << name;
            EXPECT_EQ(tab.url->scheme(), "https") << name;
        }
    }
}

TEST(LaunchFixtures, TestingBotWorkspaceWithSeedTabs) {
    const auto state = LaunchFixtures::testingBotFixtureState(true);
    ASSERT_EQ(state.spaces.size(), 1u);
    const auto& space = state.spaces.front();
    EXPECT_EQ(space.id, id("11111111-1111-1111-1111-111111111111"));
    EXPECT_EQ(space.name, "TestingBot");
    EXPECT_EQ(space.symbolName, "sparkles");
    EXPECT_EQ(space.themeColorHex, "#007AFF");
    EXPECT_TRUE(space.themeAuxiliaryColorHexes.empty());
    EXPECT_EQ(space.themeOpacity, 0.5);
    EXPECT_EQ(space.themeTexture, 0);
    EXPECT_EQ(space.dataStoreID, space.id);
    EXPECT_EQ(state.activeSpaceID, space.id);

    const auto work = id("33333333-3333-3333-3333-333333333333");
    const auto second = id("44444444-4444-4444-4444-444444444444");
    ASSERT_EQ(state.folders.size(), 2u);
    EXPECT_EQ(state.folders[0].id, work);
    EXPECT_EQ(state.folders[0].name, "Work");
    EXPECT_EQ(state.folders[0].parentFolderID, std::nullopt);
    EXPECT_FALSE(state.folders[0].isExpanded);
    EXPECT_EQ(state.folders[1].id, second);
    EXPECT_EQ(state.folders[1].name, "Second");
    EXPECT_EQ(state.folders[1].parentFolderID, work);
    EXPECT_TRUE(state.folders[1].isExpanded);
    for (const auto& folder : state.folders) {
        EXPECT_EQ(folder.spaceID, space.id);
        EXPECT_EQ(folder.sortOrder, 0);
    }

    struct Row {
        const char* id;
        std::string title;
        std::string path;
        const char* symbol;
        bool pinned;
        std::optional<Uuid> folder;
        double sortOrder;
    };
    ASSERT_EQ(state.tabs.size(), 5u);
    const std::string shopTitle = [&] {
        auto host = *state.tabs[1].url->host();
        return host.substr(host.find('.') + 1);
    }();
    const Row rows[] = {
        {"55555555-5555-5555-5555-555555555555", "Apple", "/", "apple.logo", false, std::nullopt, 0},
        {"66666666-6666-6666-6666-666666666666", shopTitle, "/", "shippingbox.fill", true, std::nullopt, 0},
        {"77777777-7777-7777-7777-777777777777", "Granola", "/", "g.circle.fill", true, work, 0},
        {"88888888-8888-8888-8888-888888888888", "Home / X", "/home", "xmark", true, second, 0},
        {"99999999-9999-9999-9999-999999999999", "WebKit Documentation", "/documentation/webkit",
         "shield.fill", true, work, 1},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& tab = state.tabs[i];
        const auto& row = rows[i];
        EXPECT_EQ(tab.id, id(row.id)) << i;
        EXPECT_EQ(tab.title, row.title) << i;
        EXPECT_EQ(tab.url->path().empty() ? "/" : tab.url->path(), row.path) << i;
        EXPECT_FALSE(tab.url->query().has_value()) << i;
        EXPECT_EQ(tab.faviconSymbol, row.symbol) << i;
        EXPECT_EQ(tab.isPinned, row.pinned) << i;
        EXPECT_EQ(tab.folderID, row.folder) << i;
        EXPECT_EQ(tab.sortOrder, row.sortOrder) << i;
        EXPECT_EQ(tab.spaceID, space.id) << i;
        EXPECT_FALSE(tab.isFavorite) << i;
        EXPECT_TRUE(tab.hasBeenActivated) << i;
        EXPECT_FALSE(tab.faviconData || tab.favoriteTitle || tab.favoriteURL || tab.favoriteFaviconSymbol ||
                     tab.favoriteFaviconData)
            << i;
    }
    EXPECT_FALSE(shopTitle.empty());
    EXPECT_EQ(state.activeTabID, id("55555555-5555-5555-5555-555555555555"));

    const auto bare = LaunchFixtures::testingBotFixtureState(false);
    EXPECT_EQ(withoutCallTimes(bare).spaces, withoutCallTimes(state).spaces);
    EXPECT_TRUE(bare.folders.empty() && bare.tabs.empty());
    EXPECT_EQ(bare.activeTabID, std::nullopt);
}

TEST(LaunchFixtures, CrossSpaceDuplicateURLWorkspace) {
    const auto state = LaunchFixtures::crossSpaceDuplicateURLFixtureState();
    ASSERT_EQ(state.spaces.size(), 2u);
    EXPECT_EQ(state.spaces[0].name, "Reference");
    EXPECT_EQ(state.spaces[0].symbolName, "book.closed");
    EXPECT_EQ(state.spaces[0].themeColorHex, std::nullopt);
    EXPECT_EQ(state.spaces[1].id, id("22222222-2222-2222-2222-222222222222"));
    EXPECT_EQ(state.spaces[1].name, "TestingBot");
    EXPECT_EQ(state.spaces[1].themeColorHex, "#007AFF");
    EXPECT_NE(state.spaces[0].dataStoreID, state.spaces[1].dataStoreID);
    EXPECT_EQ(state.activeSpaceID, state.spaces[1].id);
    EXPECT_TRUE(state.folders.empty());

    ASSERT_EQ(state.tabs.size(), 2u);
    const auto& google = state.tabs[0];
    const auto& apple = state.tabs[1];
    EXPECT_EQ(google.id, id("23232323-2323-2323-2323-232323232323"));
    EXPECT_EQ(google.title, "Google");
    EXPECT_EQ(google.faviconSymbol, "magnifyingglass");
    EXPECT_EQ(google.spaceID, state.spaces[0].id);
    EXPECT_EQ(secondsSince1970(google.lastAccessedAt), 1'800'000'000 - 120);
    EXPECT_EQ(apple.id, id("24242424-2424-2424-2424-242424242424"));
    EXPECT_EQ(apple.title, "Apple");
    EXPECT_EQ(apple.spaceID, state.spaces[1].id);
    EXPECT_EQ(secondsSince1970(apple.lastAccessedAt), 1'800'000'000);
    EXPECT_EQ(state.activeTabID, apple.id);
    for (const auto& tab : state.tabs)
        EXPECT_FALSE(tab.isPinned || tab.isFavorite || tab.folderID);
}

TEST(LaunchFixtures, SplitViewSpacesWorkspace) {
    const auto state = LaunchFixtures::splitViewSpacesFixtureState();
    ASSERT_EQ(state.spaces.size(), 2u);
    EXPECT_EQ(state.spaces[0].name, "SplitOne");
    EXPECT_EQ(state.spaces[0].symbolName, "sparkles");
    EXPECT_EQ(state.spaces[1].id, id("B2B2B2B2-B2B2-B2B2-B2B2-B2B2B2B2B2B2"));
    EXPECT_EQ(state.spaces[1].name, "SplitTwo");
    EXPECT_EQ(state.spaces[1].symbolName, "bolt");
    for (const auto& space : state.spaces)
        EXPECT_EQ(space.dataStoreID, space.id);

    struct Row {
        const char* id;
        const char* title;
        std::size_t space;
        double sortOrder;
        double accessed;
    };
    const Row rows[] = {
        {"C3C3C3C3-C3C3-C3C3-C3C3-C3C3C3C3C3C3", "a-one", 0, 0, 1'800'000'000},
        {"D4D4D4D4-D4D4-D4D4-D4D4-D4D4D4D4D4D4", "a-two", 0, 1, 1'800'000'000 - 60},
        {"E5E5E5E5-E5E5-E5E5-E5E5-E5E5E5E5E5E5", "b-one", 1, 0, 1'800'000'000 - 120},
    };
    ASSERT_EQ(state.tabs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& tab = state.tabs[i];
        EXPECT_EQ(tab.id, id(rows[i].id)) << i;
        EXPECT_EQ(tab.title, rows[i].title) << i;
        EXPECT_EQ(tab.url->absoluteString(),
                  std::string("https://") + LaunchFixtures::fixtureTestHost + "/" + rows[i].title)
            << i;
        EXPECT_EQ(tab.spaceID, state.spaces[rows[i].space].id) << i;
        EXPECT_EQ(tab.sortOrder, rows[i].sortOrder) << i;
        EXPECT_EQ(secondsSince1970(tab.lastAccessedAt), rows[i].accessed) << i;
        EXPECT_EQ(tab.faviconSymbol, "globe") << i;
        EXPECT_TRUE(tab.hasBeenActivated) << i;
        EXPECT_FALSE(tab.isPinned || tab.isFavorite || tab.folderID) << i;
    }
    EXPECT_EQ(state.activeSpaceID, state.spaces[0].id);
    EXPECT_EQ(state.activeTabID, state.tabs[0].id);
}

TEST(LaunchFixtures, InactiveFavoritesWorkspace) {
    const auto state = LaunchFixtures::inactiveFavoritesFixtureState();
    ASSERT_EQ(state.spaces.size(), 1u);
    EXPECT_EQ(state.spaces[0].id, id("56565656-5656-5656-5656-565656565656"));
    EXPECT_EQ(state.spaces[0].name, "TestingBot");
    EXPECT_EQ(state.spaces[0].themeColorHex, std::nullopt);
    ASSERT_EQ(state.tabs.size(), 3u);

    const auto& current = tabTitled(state, "Current");
    EXPECT_EQ(current.id, id("67676767-6767-6767-6767-676767676767"));
    EXPECT_TRUE(current.hasBeenActivated);
    EXPECT_FALSE(current.isFavorite);
    EXPECT_EQ(state.activeTabID, current.id);
    EXPECT_EQ(state.tabs[1].title, "Saved One");
    EXPECT_EQ(state.tabs[2].title, "Saved Two");
    const double accessed[] = {1'800'000'000, 1'800'000'000 - 60, 1'800'000'000 - 120};
    const char* paths[] = {"/current", "/saved-one", "/saved-two"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& tab = state.tabs[i];
        EXPECT_EQ(tab.url->host(), LaunchFixtures::exampleHost) << i;
        EXPECT_EQ(tab.url->path(), paths[i]) << i;
        EXPECT_EQ(secondsSince1970(tab.lastAccessedAt), accessed[i]) << i;
        EXPECT_EQ(tab.sortOrder, 0) << i;
        EXPECT_FALSE(tab.isPinned || tab.folderID) << i;
        EXPECT_FALSE(tab.favoriteTitle || tab.favoriteURL || tab.favoriteFaviconSymbol) << i;
    }
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(state.tabs[i].isFavorite) << i;
        EXPECT_FALSE(state.tabs[i].hasBeenActivated) << i;
    }
    const auto again = LaunchFixtures::inactiveFavoritesFixtureState();
    EXPECT_NE(again.tabs[1].id, state.tabs[1].id);
    EXPECT_NE(again.tabs[2].id, state.tabs[2].id);
}

TEST(LaunchFixtures, AssistantAndAppearanceWorkspaces) {
    const auto agent = LaunchFixtures::assistantAgentFixtureState("ask-agent-selection");
    ASSERT_EQ(agent.tabs.size(), 1u);
    EXPECT_EQ(agent.spaces[0].name, "TestingBot");
    EXPECT_EQ(agent.spaces[0].themeColorHex, std::nullopt);
    EXPECT_EQ(agent.tabs[0].id, id("FAFAFAFA-FAFA-FAFA-FAFA-FAFAFAFAFAFA"));
    EXPECT_EQ(agent.tabs[0].title, "Configure MacBook Air");
    EXPECT_EQ(agent.tabs[0].url->absoluteString(),
              std::string("https://") + LaunchFixtures::fixtureTestHost + "/configure");
    EXPECT_EQ(agent.tabs[0].faviconSymbol, "laptopcomputer");
    EXPECT_EQ(agent.activeTabID, agent.tabs[0].id);

    const auto appearance = LaunchFixtures::websiteAppearanceFixtureState();
    EXPECT_EQ(appearance.spaces[0].name, "Appearance");
    EXPECT_EQ(appearance.spaces[0].symbolName, "circle.lefthalf.filled");
    EXPECT_EQ(appearance.spaces[0].dataStoreID, id("ADADADAD-ADAD-ADAD-ADAD-ADADADADADAD"));
    EXPECT_TRUE(appearance.tabs.empty());
    EXPECT_EQ(appearance.activeTabID, std::nullopt);
}

#include "models/BrowserTab.h"
#include "models/BrowserWindowState.h"

#include <gtest/gtest.h>

using namespace orvane;
using nlohmann::json;

TEST(WorkspaceRecords, TabNeedsOnlyASpace) {
    EXPECT_FALSE(BrowserTab::fromJson(json::object()));
    Uuid space = Uuid::random();
    auto tab = BrowserTab::fromJson({{"spaceID", space.string()}});
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->spaceID, space);
    EXPECT_EQ(tab->title, "New Tab");
    EXPECT_TRUE(tab->hasBeenActivated);
}

TEST(WorkspaceRecords, WindowStateDecodesFromEmptyObject) {
    auto state = BrowserWindowState::fromJson(json::object());
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->spaces.empty());
    EXPECT_EQ(state->splitLayout, "horizontal");
}

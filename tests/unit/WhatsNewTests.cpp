/*
 * Checks when the what's-new prompt appears, which depends on the version text kept in the
 * preferences and the version now running. Each launch builds a new service on the same
 * preferences, so what one service stores decides what the next one shows. Two of the tests count
 * on the version key being absent when they begin.
 */
#include "platform/Preferences.h"
#include "services/update/WhatsNewService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

class WhatsNewTest : public EnvironmentTest {
protected:
    Preferences& prefs() { return Preferences::standard(); }
    // Both flags are false here, which leaves the decision to the stored text and the given
    // version; the last test sets them itself.
    WhatsNewService launch(std::optional<std::string> version) {
        return WhatsNewService(prefs(), WhatsNewService::Options{std::move(version), false, false});
    }
};

TEST_F(WhatsNewTest, FreshProfileStoresTheRunningVersionAndShowsNothing) {
    auto first = launch("1.3");
    EXPECT_FALSE(first.isPromptVisible());
    EXPECT_EQ(prefs().string(WhatsNewService::lastSeenVersionKey), "1.3");
    EXPECT_FALSE(launch("1.3").isPromptVisible());
}

TEST_F(WhatsNewTest, AnyOtherStoredTextShowsThePromptUntilAcknowledged) {
    // Plain text is compared, not version order: 1.3 against 1.3.0 brings the prompt, and so does
    // the step back from 2.0 to 1.3.
    struct {
        const char* stored;
        const char* running;
    } cases[] = {{"1.2", "1.3"}, {"1.3", "1.3.0"}, {"2.0", "1.3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " -> " + c.running);
        prefs().setString(WhatsNewService::lastSeenVersionKey, c.stored);
        EXPECT_TRUE(launch(c.running).isPromptVisible());
        auto again = launch(c.running); // not acknowledged: shows again
        ASSERT_TRUE(again.isPromptVisible());

        int changes = 0;
        again.signalChanged().connect([&] { ++changes; });
        again.acknowledge();
        EXPECT_FALSE(again.isPromptVisible());
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(prefs().string(WhatsNewService::lastSeenVersionKey), c.running);
        EXPECT_FALSE(launch(c.running).isPromptVisible());
    }
}

TEST_F(WhatsNewTest, WithoutAVersionOrInTestModeNothingIsStored) {
    EXPECT_FALSE(launch(std::nullopt).isPromptVisible());
    EXPECT_FALSE(prefs().contains(WhatsNewService::lastSeenVersionKey));

    for (bool shows : {true, false}) {
        // In test mode the third option decides visibility, and acknowledging hides the prompt
        // without writing the key.
        WhatsNewService service(prefs(), WhatsNewService::Options{"1.3", true, shows});
        EXPECT_EQ(service.isPromptVisible(), shows);
        service.acknowledge();
        EXPECT_FALSE(service.isPromptVisible());
    }
    EXPECT_FALSE(prefs().contains(WhatsNewService::lastSeenVersionKey));
    EXPECT_EQ(WhatsNewService::pageURL().scheme(), "https");
    EXPECT_EQ(WhatsNewService::pageURL().path(), "/whats-new");
}

} // namespace

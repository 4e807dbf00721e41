#include "models/AIModelCatalog.h"
#include "platform/Preferences.h"
#include "platform/SecretServiceKeychain.h"
#include "services/assistant/KivoKeychain.h"
#include "services/assistant/KivoPreferences.h"

#include "support/KeychainWrites.h"
#include "support/MemoryKeychain.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace orvane;
using namespace orvane::testing;
using enum AIReasoningEffort;

namespace {

class KivoPreferencesTest : public EnvironmentTest {
protected:
    Preferences& defaults() { return Preferences::standard(); }
    ScopedMemoryKeychain keychain;
};

// A model from a provider's live list, which the catalogue does not hold.
AIModel liveModel(std::string id) {
    return AIModel{std::move(id), AIProvider::anthropic, "Claude Live", 300000, 32000, {low, high}};
}

} // namespace

TEST_F(KivoPreferencesTest, ReadsDefaultsForWhatIsAbsentOrUnusable) {
    EXPECT_EQ(KivoPreferences::connection(), KivoConnection::orvaneCloud);
    EXPECT_EQ(KivoPreferences::hostedModelID(), std::nullopt);
    EXPECT_EQ(KivoPreferences::reasoningEffort(), low);
    EXPECT_EQ(KivoPreferences::directModel().id, "openai/gpt-5.6-luna");
    EXPECT_EQ(KivoPreferences::directAPIKey(), std::nullopt);
    EXPECT_FALSE(KivoPreferences::hasDirectKivoAccess());

    struct Case {
        std::string stored;
        KivoConnection connection;
    } connections[] = {{"personalKey", KivoConnection::personalKey},
                       {"orvaneCloud", KivoConnection::orvaneCloud},
                       {"environment", KivoConnection::orvaneCloud},
                       {"PersonalKey", KivoConnection::orvaneCloud}};
    for (const auto& test : connections) {
        defaults().setString(KivoPreferences::connectionKey, test.stored);
        EXPECT_EQ(KivoPreferences::connection(), test.connection) << test.stored;
    }
    KivoPreferences::setConnection(KivoConnection::environment);
    EXPECT_EQ(defaults().string(KivoPreferences::connectionKey), "environment");
    EXPECT_EQ(KivoPreferences::connection(), KivoConnection::orvaneCloud);
    // A value of another type reads as absent.
    defaults().setBool(KivoPreferences::connectionKey, true);
    EXPECT_EQ(KivoPreferences::connection(), KivoConnection::orvaneCloud);

    defaults().setString(KivoPreferences::hostedModelKey, " \n ");
    EXPECT_EQ(KivoPreferences::hostedModelID(), std::nullopt);
    defaults().setString(KivoPreferences::hostedModelKey, "  openai/gpt-5\n");
    EXPECT_EQ(KivoPreferences::hostedModelID(), "openai/gpt-5");

    defaults().setString(KivoPreferences::reasoningEffortKey, "HIGH");
    EXPECT_EQ(KivoPreferences::reasoningEffort(), low);
    defaults().setString(KivoPreferences::reasoningEffortKey, "high");
    EXPECT_EQ(KivoPreferences::reasoningEffort(), high);
}

TEST_F(KivoPreferencesTest, KeepsADirectModelFromALiveListOnlyWhileItsIdMatches) {
    KivoPreferences::setDirectModel(liveModel("anthropic/claude-live-9"));
    EXPECT_EQ(defaults().string(KivoPreferences::directModelKey), "anthropic/claude-live-9");
    EXPECT_EQ(KivoPreferences::storedDynamicDirectModel(), liveModel("anthropic/claude-live-9"));
    EXPECT_EQ(KivoPreferences::directModel(), liveModel("anthropic/claude-live-9"));

    // A stored id of one model beside the record of another.
    defaults().setString(KivoPreferences::directModelKey, "anthropic/claude-other");
    EXPECT_EQ(KivoPreferences::directModel().id, "openai/gpt-5.6-luna");

    // A record that no longer decodes counts as absent.
    defaults().setString(KivoPreferences::directModelKey, "anthropic/claude-live-9");
    std::string broken = R"({"id":"anthropic/claude-live-9","provider":"mistral"})";
    defaults().setData(KivoPreferences::directModelInfoKey, Bytes(broken.begin(), broken.end()));
    EXPECT_EQ(KivoPreferences::storedDynamicDirectModel(), std::nullopt);
    EXPECT_EQ(KivoPreferences::directModel().id, "openai/gpt-5.6-luna");

    // A catalogue model removes the record.
    KivoPreferences::setDirectModel(liveModel("anthropic/claude-live-9"));
    KivoPreferences::setDirectModel(*AIModelCatalog::model("google/gemini-3.1-pro"));
    EXPECT_FALSE(defaults().contains(KivoPreferences::directModelInfoKey));
    EXPECT_EQ(KivoPreferences::directModel().id, "google/gemini-3.1-pro");
}

TEST_F(KivoPreferencesTest, GivesTheDirectModelsKeyOnlyWithThePersonalKeyConnection) {
    ASSERT_TRUE(savePersonalKey("sk-openai-key", AIProvider::openai));
    EXPECT_EQ(KivoPreferences::directAPIKey(), std::nullopt);
    EXPECT_FALSE(KivoPreferences::hasDirectKivoAccess());

    KivoPreferences::setConnection(KivoConnection::personalKey);
    EXPECT_EQ(KivoPreferences::directAPIKey(), "sk-openai-key");
    EXPECT_TRUE(KivoPreferences::hasDirectKivoAccess());

    KivoPreferences::setDirectModel(*AIModelCatalog::model("anthropic/claude-opus-5"));
    EXPECT_EQ(KivoPreferences::directAPIKey(), std::nullopt);
    EXPECT_FALSE(KivoPreferences::hasDirectKivoAccess());
}

TEST_F(KivoPreferencesTest, SavesKeysTrimmedAndTellsRefusals) {
    EXPECT_EQ(KivoKeychain::service(), "app.orvane.Orvane.Ask");
    ASSERT_TRUE(savePersonalKey("  sk-ant-123 \n", AIProvider::anthropic));
    EXPECT_EQ(keychain->fetch("app.orvane.Orvane.Ask", "anthropic-api-key").bytes, "sk-ant-123");
    EXPECT_TRUE(KivoKeychain::hasAPIKey(AIProvider::anthropic));
    EXPECT_FALSE(KivoKeychain::hasAPIKey(AIProvider::google));

    auto blank = savePersonalKey(" \n\t", AIProvider::anthropic);
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), KivoKeychainError::emptyKey(AIProvider::anthropic));
    EXPECT_EQ(blank.error().errorDescription(), "Enter a Anthropic API key before saving.");
    EXPECT_EQ(KivoKeychainError::emptyKey(AIProvider::openai).errorDescription(),
              "Enter an OpenAI API key before saving.");
    EXPECT_EQ(KivoKeychain::apiKey(AIProvider::anthropic), "sk-ant-123");

    EXPECT_TRUE(removePersonalKey(AIProvider::google));
    keychain->failWith(KeychainStatus::unavailable);
    auto refused = savePersonalKey("AIza-key", AIProvider::google);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), KivoKeychainError::unavailable(-25291));
    EXPECT_EQ(refused.error().errorDescription(), "Orvane could not save the API key in the keyring.");
    EXPECT_FALSE(removePersonalKey(AIProvider::anthropic));
    keychain->failWith(KeychainStatus::success);
    EXPECT_TRUE(removePersonalKey(AIProvider::anthropic));
    EXPECT_EQ(KivoKeychain::apiKey(AIProvider::anthropic), std::nullopt);
}

// The real Secret Service: scripts/test runs the unit tests under a
// throwaway gnome-keyring (scripts/with-keyring), and only there.
TEST(KivoKeychainSecretService, SavesReadsAndRemovesEachProvidersKey) {
    if (!std::getenv("ORVANE_TEST_KEYRING"))
        GTEST_SKIP() << "needs the throwaway keyring of scripts/with-keyring";
    KeychainBackend::install(std::make_shared<SecretServiceKeychain>());
    for (auto provider : AIProviders::allCases()) {
        SCOPED_TRACE(AIProviders::rawValue(provider));
        std::string key = AIProviders::keyPlaceholder(provider) + "secret-" + AIProviders::rawValue(provider);
        ASSERT_TRUE(savePersonalKey("\n" + key + " ", provider));
        EXPECT_EQ(KivoKeychain::apiKey(provider), key);
    }
    // Each provider has an item of its own.
    ASSERT_TRUE(savePersonalKey("sk-replaced", AIProvider::openai));
    EXPECT_EQ(KivoKeychain::apiKey(AIProvider::openai), "sk-replaced");
    EXPECT_EQ(KivoKeychain::apiKey(AIProvider::google), "AIza...secret-google");
    for (auto provider : AIProviders::allCases()) {
        EXPECT_TRUE(removePersonalKey(provider));
        EXPECT_FALSE(KivoKeychain::hasAPIKey(provider));
        EXPECT_TRUE(removePersonalKey(provider));
    }
    KeychainBackend::install(nullptr);
}

/*
 * Drives the settings behind the panes with a Preferences file in the test environment and checks
 * both what a pane would show and what was stored. The search engine and sync tests work on
 * Preferences alone. The other tests share a fixture with an in-memory keyring and a fetch
 * function that records requests, so a test decides when a model list arrives, if at all. A
 * KivoSettingsModel is built after its preferences and keys are in place; paneShown() then writes
 * the resolved choices back and starts the first fetch. Key changes finish on a later turn of the
 * main loop, which tests run before looking at the result. The last test uses the model's own
 * fetch against a local server.
 */
#include "models/AIModelCatalog.h"
#include "platform/Preferences.h"
#include "services/assistant/KivoKeychain.h"
#include "services/assistant/KivoPreferences.h"
#include "services/pages/DefaultSearchEngineSetting.h"
#include "services/persistence/SyncPreferences.h"
#include "services/persistence/SyncSwitches.h"
#include "stores/KivoSettingsModel.h"

#include "endpoints/TestProviderEndpoints.h"
#include "support/KeychainWrites.h"
#include "support/LocalHttpServer.h"
#include "support/MemoryKeychain.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;
using enum AIReasoningEffort;

namespace {

// Keeps the order of the options, so comparisons also check which one comes first, without
// repeating the titles.
std::vector<std::string> ids(const std::vector<SettingsPickerOption>& options) {
    std::vector<std::string> result;
    for (const auto& option : options)
        result.push_back(option.id);
    return result;
}

} // namespace

// The General and Search tabs offer six engines and put anything else back
// to Google when shown; an unset key stays unset.
TEST_F(EnvironmentTest, DefaultSearchEngineIsNormalisedToAnOfferedEngine) {
    Preferences preferences(env.configHome() / "normalise.json");
    EXPECT_EQ(DefaultSearchEngineSetting::options(),
              (std::vector<std::pair<std::string, std::string>>{{"google", "Google"},
                                                                {"bing", "Microsoft Bing"},
                                                                {"yahoo", "Yahoo!"},
                                                                {"duckduckgo", "DuckDuckGo"},
                                                                {"yandex", "Yandex"},
                                                                {"perplexity", "Perplexity"}}));
    // Nothing is stored yet: normalising must not write the default, while reading still answers
    // "google". That keeps a user who never chose apart from one who chose Google.
    DefaultSearchEngineSetting::normalize(preferences);
    EXPECT_FALSE(preferences.contains(DefaultSearchEngineSetting::key));
    EXPECT_EQ(DefaultSearchEngineSetting::stored(preferences), "google");

    // Names match exactly, so "Bing" becomes "google" although "bing" stays. An empty text counts
    // as a stored value and is replaced, unlike an unset key. The cases share one Preferences
    // object, each overwriting the value before it.
    struct {
        std::string stored, normalized;
    } cases[] = {
        {"bing", "bing"}, {"perplexity", "perplexity"}, {"youtube", "google"},
        {"", "google"},   {"Bing", "google"},           {"nonesuch", "google"},
    };
    for (const auto& c : cases) {
        preferences.setString(DefaultSearchEngineSetting::key, c.stored);
        DefaultSearchEngineSetting::normalize(preferences);
        EXPECT_EQ(preferences.string(DefaultSearchEngineSetting::key), c.normalized) << c.stored;
    }
}

// History never syncs without the workspace, in the pane and in the file.
TEST_F(EnvironmentTest, SyncSwitchesKeepHistoryBehindTheWorkspace) {
    Preferences preferences(env.configHome() / "sync.json");
    // Without stored values the workspace syncs and history does not, and there is no restart
    // message because nothing was changed.
    SyncSwitches fresh(preferences);
    EXPECT_TRUE(fresh.workspace());
    EXPECT_FALSE(fresh.history());
    EXPECT_EQ(fresh.message(), std::nullopt);

    // History is switched on first so that switching the workspace off has something to take down
    // with it. Both keys must then hold false; a history key left at true would contradict the
    // rule in the file.
    fresh.setHistory(true);
    fresh.setWorkspace(false);
    EXPECT_FALSE(fresh.history());
    EXPECT_EQ(preferences.boolean(SyncPreferences::workspaceKey), false);
    EXPECT_EQ(preferences.boolean(SyncPreferences::historyKey), false);
    EXPECT_EQ(fresh.message(), "Orvane will keep Spaces and tabs on this computer only after it restarts.");

    // Starts from the stored pair false, false. Asking for history now pulls the workspace on as
    // well, the same rule from the other side.
    SyncSwitches reopened(preferences);
    reopened.setHistory(true);
    EXPECT_TRUE(reopened.workspace());
    EXPECT_EQ(preferences.boolean(SyncPreferences::workspaceKey), true);
    EXPECT_EQ(preferences.boolean(SyncPreferences::historyKey), true);
    EXPECT_EQ(reopened.message(), "Orvane will sync history after it restarts.");
    reopened.setWorkspace(true);
    EXPECT_TRUE(reopened.history()) << "turning the workspace on leaves history as it is";
}

namespace {

// A provider's live list, answered when the test says so.
struct PendingFetch {
    AIProvider provider;
    std::string key;
    // Calling this delivers the result to the model: either a list of models or an error. Until a
    // test calls it, the request stays open.
    std::function<void(ProviderModelDirectory::Result)> answer;
};

class KivoSettingsModelTest : public EnvironmentTest {
protected:
    // The returned function captures the fixture, so a model must not use it after the fixture is
    // gone; the tests keep their models as locals, which end earlier. The answer is stored, not
    // called, so no list arrives while the model is still asking.
    KivoSettingsModel::ModelFetch recordingFetch() {
        return [this](AIProvider provider, const std::string& key,
                      std::function<void(ProviderModelDirectory::Result)> answer) {
            fetches.push_back({provider, key, std::move(answer)});
        };
    }

    Preferences preferences{env.configHome() / "kivo.json"};
    // Stands in for the user's keyring during the test. savePersonalKey() and the model both reach
    // it, and tests use it to make writes fail or to lock it.
    ScopedMemoryKeychain keychain;
    std::vector<PendingFetch> fetches;
};

} // namespace

TEST_F(KivoSettingsModelTest, ShowingThePaneStoresTheResolvedChoicesAndProviderChangesClampTheEffort) {
    // None of these three stored values is on offer any more. They are set before the model is
    // built, because it resolves the connection on construction.
    preferences.setString(KivoPreferences::connectionKey, "environment");
    preferences.setString(KivoPreferences::directModelKey, "openai/retired-model");
    preferences.setString(KivoPreferences::reasoningEffortKey, "extreme");
    KivoSettingsModel model(preferences, recordingFetch());
    EXPECT_EQ(model.connection(), KivoConnection::orvaneCloud);
    EXPECT_EQ(ids(KivoSettingsModel::connectionOptions()),
              (std::vector<std::string>{"orvaneCloud", "personalKey"}));
    // Writes the resolved values over the stale ones. The retired model still names its provider,
    // so the replacement is an OpenAI model, and "extreme" becomes "low". The hosted model had no
    // value and stays unset.
    model.paneShown();
    EXPECT_EQ(preferences.string(KivoPreferences::connectionKey), "orvaneCloud");
    EXPECT_EQ(preferences.string(KivoPreferences::directModelKey), "openai/gpt-5.6-luna");
    EXPECT_EQ(preferences.string(KivoPreferences::reasoningEffortKey), "low");
    EXPECT_FALSE(preferences.contains(KivoPreferences::hostedModelKey));

    // With a personal key the efforts on offer follow the chosen model, so this has to come before
    // the clamping checks.
    model.chooseConnection("personalKey");
    model.chooseReasoningEffort("high");
    // Typed text belongs to the provider it was typed for. Changing the provider clears it, so it
    // cannot be saved as the next provider's key.
    model.setAPIKey("typed, not saved");
    model.chooseProvider("anthropic");
    EXPECT_EQ(model.directModelID(), "anthropic/claude-opus-5") << "the provider's default model";
    EXPECT_EQ(model.apiKey(), "");
    // The new default model takes "high", so a change of provider alone does not lower the effort.
    EXPECT_EQ(model.reasoningEffort(), high);
    model.chooseDirectModel("anthropic/claude-haiku-4-5");
    EXPECT_EQ(model.reasoningEffort(), low) << "clamped to what the model takes";
    EXPECT_EQ(preferences.string(KivoPreferences::reasoningEffortKey), "low");
    EXPECT_EQ(ids(model.reasoningOptions()), std::vector<std::string>{"low"});
    // Treating this as a real change would put the provider's default, claude-opus-5, back in
    // place of the user's choice.
    model.chooseProvider("anthropic");
    EXPECT_EQ(model.directModelID(), "anthropic/claude-haiku-4-5") << "the same provider changes nothing";
    // An id that is not on offer is ignored, both in the model and in the stored value.
    model.chooseDirectModel("anthropic/no-such-model");
    EXPECT_EQ(model.directModelID(), "anthropic/claude-haiku-4-5");
    EXPECT_EQ(preferences.string(KivoPreferences::directModelKey), "anthropic/claude-haiku-4-5");

    // The hosted connection has its own three efforts, although the direct model underneath still
    // takes only "low".
    model.chooseConnection("orvaneCloud");
    EXPECT_EQ(ids(model.reasoningOptions()), (std::vector<std::string>{"low", "medium", "high"}));
    // An option with an empty id is put before the given models; choosing it means automatic.
    const auto hosted = KivoSettingsModel::hostedModelOptions({*AIModelCatalog::model("openai/gpt-5")});
    EXPECT_EQ(hosted, (std::vector<SettingsPickerOption>{{"", "Automatic"}, {"openai/gpt-5", "GPT-5"}}));
    // Unlike a direct model, a hosted id is accepted without a match.
    model.chooseHostedModel("openai/gone");
    EXPECT_EQ(model.hostedModelID(), "openai/gone") << "kept, though no option matches it";
    // Stores an empty text instead of removing the key, so an explicit "Automatic" remains a
    // stored choice.
    model.chooseHostedModel("");
    EXPECT_EQ(preferences.string(KivoPreferences::hostedModelKey), "");
}

TEST_F(KivoSettingsModelTest, InTestModeChoicesChangeOnScreenOnly) {
    // No key is stored beforehand, so finding one below would mean that showing the pane or making
    // a choice had written it.
    env.setVariable("ORVANE_UI_TESTING", "1");
    KivoSettingsModel model(preferences, recordingFetch());
    model.paneShown();
    model.chooseConnection("personalKey");
    model.chooseProvider("google");
    EXPECT_EQ(model.selectedProvider(), AIProvider::google);
    EXPECT_FALSE(preferences.contains(KivoPreferences::connectionKey));
    EXPECT_FALSE(preferences.contains(KivoPreferences::directModelKey));
}

// The key is saved trimmed and never listed while only typed; a blank key
// and a refusing keyring are told in the pane's words.
TEST_F(KivoSettingsModelTest, SavesAndRemovesThePersonalKeyOfTheSelectedProvider) {
    preferences.setString(KivoPreferences::connectionKey, "personalKey");
    KivoSettingsModel model(preferences, recordingFetch());
    // The keyring answers on a later turn; the buttons wait meanwhile.
    auto settle = [&] { ASSERT_TRUE(runMainLoopUntil([&] { return !model.isWritingKey(); })); };
    model.paneShown();
    ASSERT_EQ(model.selectedProvider(), AIProvider::openai);
    EXPECT_FALSE(model.isKeySaved());
    // Text that is blank after trimming disables saving. Calling save all the same must give the
    // message and not store an empty key.
    model.setAPIKey(" \n\t ");
    EXPECT_FALSE(model.canSaveAPIKey());
    model.saveAPIKey();
    settle();
    EXPECT_EQ(model.keychainError(), "Enter an OpenAI API key before saving.");
    EXPECT_TRUE(fetches.empty()) << "typed text lists no models";

    // The blanks and the line break around the key must be gone from the keyring entry and from
    // the key handed to the fetch.
    model.setAPIKey("  sk-live-123\n");
    EXPECT_TRUE(model.canSaveAPIKey());
    model.saveAPIKey();
    EXPECT_FALSE(model.canSaveAPIKey()) << "not twice while the keyring answers";
    settle();
    EXPECT_EQ(keychain->fetch("app.orvane.Orvane.Ask", "openai-api-key").bytes, "sk-live-123");
    EXPECT_TRUE(model.isKeySaved());
    EXPECT_EQ(model.apiKey(), "");
    EXPECT_EQ(model.keychainError(), std::nullopt);
    ASSERT_EQ(fetches.size(), 1u) << "a saved key lists its provider's models";
    EXPECT_EQ(fetches[0].key, "sk-live-123");

    // The failure stays in force until it is replaced, so it hits both the save and the removal
    // below.
    keychain->failWith(KeychainStatus::unavailable);
    model.setAPIKey("sk-other");
    model.saveAPIKey();
    settle();
    EXPECT_EQ(model.keychainError(), "Orvane could not save the API key in the keyring.");
    EXPECT_EQ(model.apiKey(), "sk-other") << "the typed key stays";
    // A refused removal must leave the key marked as saved, since the keyring still holds it.
    model.removeAPIKey();
    settle();
    EXPECT_TRUE(model.isKeySaved());
    keychain->failWith(KeychainStatus::interactionNotAllowed);
    // Needs no new typing: the failed save kept "sk-other" in the field.
    model.saveAPIKey();
    settle();
    EXPECT_EQ(model.keychainError(),
              "Your keyring stayed locked, so the API key was not changed. Unlock it and try again.");
    // Setting success ends the failures, so this removal goes through and also clears the last
    // error.
    keychain->failWith(KeychainStatus::success);
    model.removeAPIKey();
    settle();
    EXPECT_FALSE(model.isKeySaved());
    EXPECT_EQ(model.keychainError(), std::nullopt);
    EXPECT_EQ(fetches.size(), 1u) << "no list is asked for without a key";
}

// A key a locked keyring keeps is neither saved nor missing: the pane says
// it is locked and offers to unlock it, after which it is the saved key.
TEST_F(KivoSettingsModelTest, AKeyInALockedKeyringIsToldApartFromNone) {
    preferences.setString(KivoPreferences::connectionKey, "personalKey");
    // Saved while the keyring is still open, so that there is a key for the lock to hide.
    ASSERT_TRUE(savePersonalKey("sk-locked", AIProvider::openai));
    for (bool userUnlocks : {false, true}) {
        SCOPED_TRACE(userUnlocks ? "unlocked when asked" : "left locked");
        keychain->lock(userUnlocks);
        // A new model for each round has to find out the state of the keyring by itself.
        KivoSettingsModel model(preferences, recordingFetch());
        EXPECT_FALSE(model.isKeySaved());
        EXPECT_TRUE(model.isKeyLocked());
        model.unlockAPIKey();
        ASSERT_TRUE(runMainLoopUntil([&] { return !model.isWritingKey(); }));
        EXPECT_EQ(model.isKeySaved(), userUnlocks);
        EXPECT_EQ(model.isKeyLocked(), !userUnlocks);
    }
    // One request per round, both from unlockAPIKey(): building the model and asking whether the
    // key is locked must not prompt the user.
    EXPECT_EQ(keychain->unlockRequests(), 2);
}

// Each provider's list is asked for once per pane, with its saved key, and
// offered instead of the catalogue once it is in.
TEST_F(KivoSettingsModelTest, FetchesEachProvidersLiveListOnce) {
    preferences.setString(KivoPreferences::connectionKey, "personalKey");
    preferences.setString(KivoPreferences::reasoningEffortKey, "high");
    // Both keys exist from the start, so a missing request later cannot be put down to a missing
    // key.
    ASSERT_TRUE(savePersonalKey("sk-openai", AIProvider::openai));
    ASSERT_TRUE(savePersonalKey("sk-ant", AIProvider::anthropic));
    KivoSettingsModel model(preferences, recordingFetch());
    EXPECT_TRUE(fetches.empty()) << "nothing before the pane is shown";
    model.paneShown();
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].provider, AIProvider::openai);
    // An empty answer leaves the catalogue on offer and does not count as fetched, which is why
    // the return to OpenAI below asks a third time.
    fetches[0].answer(std::vector<AIModel>{});
    EXPECT_FALSE(model.hasLiveList()) << "an empty list is not kept";

    model.chooseProvider("anthropic");
    ASSERT_EQ(fetches.size(), 2u);
    // This model is not in the catalogue and takes only "low", so choosing it must lower the
    // stored "high".
    const AIModel live{"anthropic/claude-live", AIProvider::anthropic, "Claude Live", 200000, 64000, {low}};
    fetches[1].answer(std::vector<AIModel>{live});
    EXPECT_TRUE(model.hasLiveList());
    EXPECT_EQ(ids(model.directModelOptions()),
              (std::vector<std::string>{"anthropic/claude-opus-5", "anthropic/claude-live"}))
        << "the selected model stays, first, when the live list lacks it";
    model.chooseDirectModel("anthropic/claude-live");
    EXPECT_EQ(model.reasoningEffort(), low);
    // The catalogue cannot supply this model, so its id alone would not be enough to show it
    // again; name, sizes and efforts must be stored too.
    EXPECT_EQ(KivoPreferences::directModel(preferences), live) << "remembered whole";
    {
        // A new pane resolves the remembered model before any list is in.
        KivoSettingsModel next(preferences, recordingFetch());
        EXPECT_EQ(next.directModelID(), "anthropic/claude-live");
        EXPECT_EQ(ids(next.directModelOptions()).front(), "anthropic/claude-live");
    }

    model.chooseProvider("openai");
    ASSERT_EQ(fetches.size(), 3u) << "the empty list may be asked for again";
    // An error is handled like the empty list: nothing is kept for OpenAI, and the list already
    // held for Anthropic is not touched.
    fetches[2].answer(tl::unexpected(
        ProviderModelDirectoryError(ProviderModelDirectoryError::DirectoryError::requestFailed)));
    EXPECT_FALSE(model.hasLiveList());
    model.chooseProvider("anthropic");
    EXPECT_EQ(fetches.size(), 3u) << "a list once in is not asked for again";
    EXPECT_TRUE(model.hasLiveList());
}

// The list is fetched off the main loop from the provider (here a stand-in
// on 127.0.0.1) and applied on it.
TEST_F(KivoSettingsModelTest, TakesTheLiveListFromTheProvider) {
    LocalHttpServer server;
    // Points the three providers at paths of the local server while this object lives, so it must
    // exist before the model starts fetching.
    ScopedProviderEndpoints endpoints{ProviderEndpoints{
        server.url("/openai"), server.url("/anthropic"), server.url("/google"), {}, 5s, 5s}};
    // The provider names its model "models/gemini-4-pro"; the model list must offer it as
    // "google/gemini-4-pro".
    server.serve("/google/v1beta/models",
                 R"({"models":[{"name":"models/gemini-4-pro","displayName":"Gemini 4 Pro",
                     "supportedGenerationMethods":["generateContent"]}]})",
                 "application/json");
    preferences.setString(KivoPreferences::connectionKey, "personalKey");
    preferences.setString(KivoPreferences::directModelKey, "google/gemini-3.5-flash");
    ASSERT_TRUE(savePersonalKey("AIza-key", AIProvider::google));
    // Without a fetch argument the model uses its own, so the request really goes out over HTTP.
    KivoSettingsModel model(preferences);
    model.paneShown();
    // Still one even if the server has answered by now, because the result is applied on the main
    // loop, which has not run yet.
    EXPECT_EQ(model.pendingFetches(), 1);
    ASSERT_TRUE(runMainLoopUntil([&] { return model.pendingFetches() == 0; }, 20));
    ASSERT_TRUE(model.hasLiveList());
    // The selected model is missing from the fetched list and is kept in front of it.
    EXPECT_EQ(ids(model.directModelOptions()),
              (std::vector<std::string>{"google/gemini-3.5-flash", "google/gemini-4-pro"}));
}

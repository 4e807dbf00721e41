#pragma once

#include "models/AIModel.h"
#include "models/AIProvider.h"
#include "models/AIReasoningEffort.h"
#include "models/KivoConnection.h"
#include "models/SettingsPickerOption.h"
#include "platform/LifetimeToken.h"
#include "services/assistant/ProviderModelDirectory.h"

#include <sigc++/sigc++.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

class Preferences;

// What the assistant settings show and change: the connection, the hosted
// and direct models, the reasoning effort, the personal key of the selected
// provider and the providers' live model lists. Loaded from the preferences
// and the keyring when made; each choice is stored at once (not in test
// mode, where the choices change on screen only). Main loop only.
class KivoSettingsModel {
public:
    // How a provider's live list is asked for; the real directory by default.
    using ModelFetch = std::function<void(AIProvider, const std::string& apiKey,
                                          std::function<void(ProviderModelDirectory::Result)>)>;

    explicit KivoSettingsModel(Preferences& preferences, ModelFetch fetch = ProviderModelDirectory::models);
    KivoSettingsModel(const KivoSettingsModel&) = delete;
    KivoSettingsModel& operator=(const KivoSettingsModel&) = delete;

    KivoConnection connection() const { return connection_; }
    // Empty for Automatic.
    const std::string& hostedModelID() const { return hostedModelID_; }
    const std::string& directModelID() const { return directModelID_; }
    AIReasoningEffort reasoningEffort() const { return reasoningEffort_; }
    // The selected direct model, resolved from its id.
    AIModel directModel() const;
    AIProvider selectedProvider() const { return directModel().provider; }
    std::optional<AIModel> listedDynamicModel(const std::string& id) const;
    // The providers' live lists fetched while this model lives.
    const std::map<AIProvider, std::vector<AIModel>>& dynamicDirectModels() const {
        return dynamicDirectModels_;
    }
    bool hasLiveList() const { return dynamicDirectModels_.count(selectedProvider()) > 0; }

    static std::vector<SettingsPickerOption> connectionOptions();
    static std::vector<SettingsPickerOption> providerOptions();
    static std::vector<SettingsPickerOption> hostedModelOptions(const std::vector<AIModel>& hostedModels);
    std::vector<SettingsPickerOption> directModelOptions() const;
    std::vector<SettingsPickerOption> reasoningOptions() const;

    // The pickers' choices; a value that names nothing is ignored.
    void chooseConnection(const std::string& rawValue);
    void chooseHostedModel(const std::string& id);
    void chooseProvider(const std::string& rawValue);
    void chooseDirectModel(const std::string& id);
    void chooseReasoningEffort(const std::string& rawValue);

    // The personal key section: the text typed, whether the selected
    // provider has a saved key, and the last save or removal error.
    const std::string& apiKey() const { return apiKey_; }
    void setAPIKey(const std::string& text);
    bool canSaveAPIKey() const;
    bool isKeySaved() const { return savedKeyProviders_.count(selectedProvider()) > 0; }
    // A key is saved in a keyring that is locked: it reads as none until unlocked.
    bool isKeyLocked() const { return lockedKeyProviders_.count(selectedProvider()) > 0; }
    const std::optional<std::string>& keychainError() const { return keychainError_; }
    // Each ends when the keyring answers, on a later turn of the main loop
    // (after its own unlock prompt when it is locked); the buttons wait.
    void saveAPIKey();
    void removeAPIKey();
    // Asks the desktop to unlock the keyring that holds the selected key.
    void unlockAPIKey();
    bool isWritingKey() const { return pendingKeyWrites_ > 0; }

    // Each time the pane is shown: stores the selections in their resolved
    // form and starts the live list of the selected provider.
    void paneShown();
    // The connection, the provider and whether its key is saved: a change
    // of it starts a new fetch of the live list.
    std::string dynamicModelFetchKey() const;
    // Requests in flight for a live list (tests wait for them).
    int pendingFetches() const { return pendingFetches_; }

    // Emitted after anything above changed.
    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    void setDirectModel(const std::string& id);
    // Whether the provider's key is saved, and whether a locked keyring keeps it.
    void readKey(AIProvider provider);
    void coerceReasoningEffort();
    void persist(const std::string& key, const std::string& value);
    void refreshDynamicDirectModels();
    // Restarts the live list when its key changed, then tells the observers.
    void stateChanged();

    Preferences& preferences_;
    ModelFetch fetch_;
    KivoConnection connection_;
    std::string hostedModelID_;
    std::string directModelID_;
    AIReasoningEffort reasoningEffort_;
    std::string apiKey_;
    std::set<AIProvider> savedKeyProviders_;
    std::set<AIProvider> lockedKeyProviders_;
    int pendingKeyWrites_ = 0;
    std::optional<std::string> keychainError_;
    std::map<AIProvider, std::vector<AIModel>> dynamicDirectModels_;
    bool shown_ = false;
    std::string fetchKey_;
    // A fetch started under an older key is dropped when it answers.
    int fetchGeneration_ = 0;
    int pendingFetches_ = 0;
    sigc::signal<void()> changed_;
    LifetimeToken lifetime_;
};

} // namespace orvane

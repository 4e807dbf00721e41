/*
 * Keeps the assistant's settings as one piece of state that pickers change and observers redraw
 * from. Each choice updates a member, is written to the preferences outside test mode, and passes
 * through stateChanged, which compares a fetch key and may ask for the selected provider's live
 * model list. There is no stored provider: it follows from the selected direct model, so the
 * saved-key lookups and the live list follow that model too. Keyring and list answers come back
 * through callbacks that first check a lifetime observer and then update the same state.
 */
#include "stores/KivoSettingsModel.h"

#include "models/AIModelCatalog.h"
#include "platform/Localization.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/UnicodeText.h"
#include "services/assistant/KivoKeychain.h"
#include "services/assistant/KivoPreferences.h"

namespace orvane {

namespace {

// Low is the shared way out of the switch, so a value outside the three cases is titled "Low" as
// well.
std::string effortTitle(AIReasoningEffort effort) {
    switch (effort) {
    case AIReasoningEffort::medium:
        return "Medium";
    case AIReasoningEffort::high:
        return "High";
    case AIReasoningEffort::low:
        break;
    }
    return "Low";
}

std::vector<SettingsPickerOption> modelOptions(const std::vector<AIModel>& models) {
    std::vector<SettingsPickerOption> options;
    for (const auto& model : models)
        options.push_back({model.id, model.displayName});
    return options;
}

// Test mode changes the choices on screen only; read at every write.
bool writesPreferences() {
    return !Paths::isUITesting();
}

} // namespace

// Reads the key state of every provider, not just the selected one, so a later change of provider
// needs no new keyring read. The fetch key comes last because it is built from the selected model
// and the saved-key set. No list is requested yet: that waits for paneShown.
KivoSettingsModel::KivoSettingsModel(Preferences& preferences, ModelFetch fetch)
    : preferences_(preferences), fetch_(std::move(fetch)),
      connection_(KivoPreferences::connection(preferences)),
      hostedModelID_(KivoPreferences::hostedModelID(preferences).value_or("")),
      directModelID_(KivoPreferences::directModel(preferences).id),
      reasoningEffort_(KivoPreferences::reasoningEffort(preferences)) {
    for (auto provider : AIProviders::allCases())
        readKey(provider);
    fetchKey_ = dynamicModelFetchKey();
}

// Resolves the selected id in a fixed order: the built-in catalog, the live lists, the stored
// model, then the catalog's first direct model. The result's id can therefore differ from
// directModelID_, and callers that need the selected model itself must compare ids. The last step
// requires a catalog that is not empty.
AIModel KivoSettingsModel::directModel() const {
    if (auto known = AIModelCatalog::model(directModelID_))
        return *known;
    if (auto listed = listedDynamicModel(directModelID_))
        return *listed;
    // The stored model counts only while its id is the selected one; in test mode a choice is not
    // written, so the two can differ.
    if (auto stored = KivoPreferences::directModel(preferences_); stored.id == directModelID_)
        return stored;
    return AIModelCatalog::directModels().front();
}

std::optional<AIModel> KivoSettingsModel::listedDynamicModel(const std::string& id) const {
    for (const auto& [provider, models] : dynamicDirectModels_)
        for (const auto& model : models)
            if (model.id == id)
                return model;
    return std::nullopt;
}

// The ids are raw values, because chooseConnection parses them back and ignores what it can't
// parse.
std::vector<SettingsPickerOption> KivoSettingsModel::connectionOptions() {
    return {{"orvaneCloud", tr("Orvane Cloud")}, {"personalKey", tr("Personal API key")}};
}

std::vector<SettingsPickerOption> KivoSettingsModel::providerOptions() {
    std::vector<SettingsPickerOption> options;
    for (auto provider : AIProviders::allCases())
        options.push_back({AIProviders::rawValue(provider), AIProviders::displayName(provider)});
    return options;
}

// The first entry has the empty id, which hostedModelID uses for Automatic.
std::vector<SettingsPickerOption>
KivoSettingsModel::hostedModelOptions(const std::vector<AIModel>& hostedModels) {
    std::vector<SettingsPickerOption> options{{"", tr("Automatic")}};
    for (auto& option : modelOptions(hostedModels))
        options.push_back(std::move(option));
    return options;
}

// A live list replaces the provider's catalog list instead of being merged with it. If the
// selected id is in neither, it is added so that the picker can still show the selection.
std::vector<SettingsPickerOption> KivoSettingsModel::directModelOptions() const {
    const AIProvider provider = selectedProvider();
    auto live = dynamicDirectModels_.find(provider);
    auto options = modelOptions(live != dynamicDirectModels_.end() ? live->second
                                                                   : AIModelCatalog::directModels(provider));
    for (const auto& option : options)
        if (option.id == directModelID_)
            return options;
    // A model remembered from an earlier live list comes first.
    if (const AIModel model = directModel(); model.id == directModelID_)
        options.insert(options.begin(), {model.id, model.displayName});
    return options;
}

// The hosted connection offers all three efforts; a personal key offers only those the selected
// direct model supports.
std::vector<SettingsPickerOption> KivoSettingsModel::reasoningOptions() const {
    std::vector<AIReasoningEffort> efforts{AIReasoningEffort::low, AIReasoningEffort::medium,
                                           AIReasoningEffort::high};
    if (connection_ == KivoConnection::personalKey)
        efforts = directModel().supportedEfforts;
    std::vector<SettingsPickerOption> options;
    for (auto effort : efforts)
        options.push_back({AIReasoningEfforts::rawValue(effort), effortTitle(effort)});
    return options;
}

void KivoSettingsModel::chooseConnection(const std::string& rawValue) {
    auto chosen = KivoConnections::fromRawValue(rawValue);
    if (!chosen)
        return;
    connection_ = *chosen;
    if (writesPreferences())
        KivoPreferences::setConnection(preferences_, connection_);
    // Must follow the change of connection_, since the effort is clamped only under a personal
    // key. Going from the hosted connection to a personal key can thus lower or raise the effort.
    coerceReasoningEffort();
    stateChanged();
}

void KivoSettingsModel::chooseHostedModel(const std::string& id) {
    hostedModelID_ = id;
    persist(KivoPreferences::hostedModelKey, id);
    stateChanged();
}

// Choosing the provider already selected returns early; otherwise the user's model would be
// replaced by that provider's default.
void KivoSettingsModel::chooseProvider(const std::string& rawValue) {
    auto provider = AIProviders::fromRawValue(rawValue);
    if (!provider || *provider == selectedProvider())
        return;
    setDirectModel(AIModelCatalog::directDefaultModel(*provider).id);
    stateChanged();
}

void KivoSettingsModel::chooseDirectModel(const std::string& id) {
    setDirectModel(id);
    stateChanged();
}

void KivoSettingsModel::chooseReasoningEffort(const std::string& rawValue) {
    auto effort = AIReasoningEfforts::fromRawValue(rawValue);
    if (!effort)
        return;
    reasoningEffort_ = *effort;
    persist(KivoPreferences::reasoningEffortKey, rawValue);
    stateChanged();
}

// Accepts an id from the catalog or from a live list and ignores others. The id is assigned before
// coerceReasoningEffort runs, because that method resolves directModel from it.
void KivoSettingsModel::setDirectModel(const std::string& id) {
    auto model = AIModelCatalog::model(id);
    if (!model)
        model = listedDynamicModel(id);
    if (!model)
        return;
    directModelID_ = id;
    if (writesPreferences())
        KivoPreferences::setDirectModel(preferences_, *model);
    // A key typed for the previous model, and its error, go with it.
    apiKey_.clear();
    keychainError_.reset();
    coerceReasoningEffort();
}

// Brings the effort into what the selected model supports and stores the result, so that the
// preference and the picker agree. It does nothing for the hosted connection, or when the effort
// already fits.
void KivoSettingsModel::coerceReasoningEffort() {
    if (connection_ != KivoConnection::personalKey)
        return;
    const AIReasoningEffort clamped = directModel().clampedEffort(reasoningEffort_);
    if (clamped == reasoningEffort_)
        return;
    reasoningEffort_ = clamped;
    persist(KivoPreferences::reasoningEffortKey, AIReasoningEfforts::rawValue(clamped));
}

void KivoSettingsModel::persist(const std::string& key, const std::string& value) {
    if (writesPreferences())
        preferences_.setString(key, value);
}

void KivoSettingsModel::setAPIKey(const std::string& text) {
    if (text == apiKey_)
        return;
    apiKey_ = text;
    stateChanged();
}

// One pending keyring request, an unlock included, blocks saving, and so does a text of nothing
// but white space.
bool KivoSettingsModel::canSaveAPIKey() const {
    return pendingKeyWrites_ == 0 && !UnicodeText::trimmingWhitespaceAndNewlines(apiKey_).empty();
}

// Clears both sets before asking, so a provider is in at most one of them; an absent key leaves it
// in neither.
void KivoSettingsModel::readKey(AIProvider provider) {
    savedKeyProviders_.erase(provider);
    lockedKeyProviders_.erase(provider);
    switch (KivoKeychain::keyState(provider)) {
    case KivoKeychain::KeyState::saved:
        savedKeyProviders_.insert(provider);
        break;
    case KivoKeychain::KeyState::locked:
        lockedKeyProviders_.insert(provider);
        break;
    case KivoKeychain::KeyState::absent:
        break;
    }
}

// The provider is captured now, so the answer is credited to the one the key was saved for even if
// the user selects another meanwhile. The count goes up before the request and down in the answer,
// and the closing stateChanged lets the view show the wait at once.
void KivoSettingsModel::saveAPIKey() {
    const AIProvider provider = selectedProvider();
    ++pendingKeyWrites_;
    // The keyring answers on a later turn, after its unlock prompt if it is locked.
    KivoKeychain::save(
        apiKey_, provider,
        [this, alive = lifetime_.observer(), provider](tl::expected<void, KivoKeychainError> saved) {
            // Checked before any member is touched, since the model may be gone when the keyring
            // answers.
            if (!alive.isAlive())
                return;
            --pendingKeyWrites_;
            if (!saved) {
                keychainError_ = saved.error().errorDescription();
            } else {
                // If another provider is selected by now, the text in the field was typed for that
                // one and must stay. A failed save keeps the text too, so it can be tried again.
                if (provider == selectedProvider())
                    apiKey_.clear();
                savedKeyProviders_.insert(provider);
                lockedKeyProviders_.erase(provider);
                keychainError_.reset();
            }
            // A first key for the selected provider turns the end of the fetch key from "false" to
            // "true", which starts its live list if the pane has been shown.
            stateChanged();
        });
    stateChanged();
}

void KivoSettingsModel::removeAPIKey() {
    const AIProvider provider = selectedProvider();
    ++pendingKeyWrites_;
    KivoKeychain::remove(provider, [this, alive = lifetime_.observer(),
                                    provider](tl::expected<void, KivoKeychainError> removed) {
        if (!alive.isAlive())
            return;
        --pendingKeyWrites_;
        if (!removed) {
            keychainError_ = removed.error().errorDescription();
        } else {
            savedKeyProviders_.erase(provider);
            lockedKeyProviders_.erase(provider);
            keychainError_.reset();
        }
        stateChanged();
    });
    stateChanged();
}

// Counts as a pending write, so saving waits for it. When the key turns out to be readable, the
// fetch key changes and the live list can start.
void KivoSettingsModel::unlockAPIKey() {
    const AIProvider provider = selectedProvider();
    ++pendingKeyWrites_;
    KivoKeychain::unlock(provider, [this, alive = lifetime_.observer(), provider](bool) {
        if (!alive.isAlive())
            return;
        --pendingKeyWrites_;
        // What the keyring holds now, whatever the user answered.
        readKey(provider);
        stateChanged();
    });
    stateChanged();
}

void KivoSettingsModel::paneShown() {
    if (writesPreferences()) {
        // Rewrites what was read in its resolved form: an unknown connection,
        // model or effort becomes the one the assistant falls back to.
        KivoPreferences::setConnection(preferences_, connection_);
        preferences_.setString(KivoPreferences::directModelKey, directModelID_);
        preferences_.setString(KivoPreferences::reasoningEffortKey,
                               AIReasoningEfforts::rawValue(reasoningEffort_));
    }
    // Runs after the rewrite above, so a clamped effort is the value that remains stored.
    coerceReasoningEffort();
    shown_ = true;
    fetchKey_ = dynamicModelFetchKey();
    // Raised even if the key is unchanged: an answer still on its way from an earlier showing is
    // dropped in favour of the request made now.
    ++fetchGeneration_;
    refreshDynamicDirectModels();
    changed_.emit();
}

// Joins the three parts with "|". A locked key counts as not saved, so unlocking it changes the
// last part from "false" to "true".
std::string KivoSettingsModel::dynamicModelFetchKey() const {
    return KivoConnections::rawValue(connection_) + "|" + AIProviders::rawValue(selectedProvider()) + "|" +
           (isKeySaved() ? "true" : "false");
}

// Before the first paneShown this only notifies. Afterwards a changed key raises the generation
// before the new request captures it, so answers to older requests no longer match.
void KivoSettingsModel::stateChanged() {
    if (shown_) {
        if (auto key = dynamicModelFetchKey(); key != fetchKey_) {
            fetchKey_ = key;
            ++fetchGeneration_;
            refreshDynamicDirectModels();
        }
    }
    changed_.emit();
}

void KivoSettingsModel::refreshDynamicDirectModels() {
    if (connection_ != KivoConnection::personalKey)
        return;
    const AIProvider provider = selectedProvider();
    // A list is fetched once per provider for the life of this model; a provider already in the
    // map is not asked again.
    if (dynamicDirectModels_.count(provider))
        return;
    // Only a saved key lists models, never the text being typed.
    auto credential = KivoKeychain::apiKey(provider);
    if (!credential)
        return;
    ++pendingFetches_;
    // For example, a request made at generation 3 is ignored if the provider changes and the
    // counter reaches 4 before it answers.
    const int generation = fetchGeneration_;
    fetch_(provider, *credential,
           [this, alive = lifetime_.observer(), provider, generation](ProviderModelDirectory::Result result) {
               if (!alive.isAlive())
                   return;
               // Lowered for overtaken answers too, so the count matches the requests still open;
               // the signal is emitted on each path because the count changed.
               --pendingFetches_;
               // A failure, an empty list or a fetch overtaken by a new one
               // leaves everything as it is; a later run may try again.
               if (generation != fetchGeneration_ || !result || result->empty()) {
                   changed_.emit();
                   return;
               }
               dynamicDirectModels_[provider] = std::move(*result);
               // For a selected id outside the catalog, directModel now takes the live entry over
               // the stored one, and its supported efforts may differ.
               coerceReasoningEffort();
               changed_.emit();
           });
}

} // namespace orvane

/*
 * Reads and writes the assistant's connection, model and reasoning settings, falling back to
 * defaults when a stored value is missing or unknown. Functions that take a Preferences do the
 * work, and their namesakes without one pass the standard store. A direct model is kept as an id,
 * plus a full JSON record when the catalog lacks it. The key lookup at the end joins these
 * settings with the keychain.
 */
#include "services/assistant/KivoPreferences.h"

#include "models/AIModelCatalog.h"
#include "platform/Preferences.h"
#include "platform/UnicodeText.h"
#include "services/assistant/KivoKeychain.h"

#include <nlohmann/json.hpp>

namespace orvane::KivoPreferences {

namespace {

constexpr const char* fallbackDirectModelID = "openai/gpt-5.6-luna";

Preferences& defaults() {
    return Preferences::standard();
}

} // namespace

KivoConnection connection(const Preferences& preferences) {
    auto stored = preferences.string(connectionKey);
    auto connection = stored ? KivoConnections::fromRawValue(*stored) : std::nullopt;
    // Only a stored personal key choice selects it; a missing or unknown value means the cloud.
    if (connection == KivoConnection::personalKey)
        return KivoConnection::personalKey;
    return KivoConnection::orvaneCloud;
}

void setConnection(Preferences& preferences, KivoConnection connection) {
    preferences.setString(connectionKey, KivoConnections::rawValue(connection));
}

std::optional<std::string> hostedModelID(const Preferences& preferences) {
    auto stored = preferences.string(hostedModelKey);
    if (!stored)
        return std::nullopt;
    std::string trimmed = UnicodeText::trimmingWhitespaceAndNewlines(*stored);
    // A stored value of nothing but white space counts as no choice.
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

AIReasoningEffort reasoningEffort(const Preferences& preferences) {
    auto stored = preferences.string(reasoningEffortKey);
    return (stored ? AIReasoningEfforts::fromRawValue(*stored) : std::nullopt)
        .value_or(AIReasoningEffort::low);
}

std::optional<AIModel> storedDynamicDirectModel(const Preferences& preferences) {
    auto data = preferences.data(directModelInfoKey);
    if (!data)
        return std::nullopt;
    // The last argument turns exceptions off, so malformed data gives a discarded value for
    // fromJson to judge.
    auto json = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    auto model = AIModel::fromJson(json);
    if (!model)
        return std::nullopt;
    return *model;
}

// The catalog's entry wins over the stored record, so a model that later joins the catalog uses
// the catalog's details.
AIModel directModel(const Preferences& preferences) {
    if (auto id = preferences.string(directModelKey)) {
        if (auto known = AIModelCatalog::model(*id))
            return *known;
        // The ids must match, since the record may belong to an earlier choice.
        if (auto stored = storedDynamicDirectModel(preferences); stored && stored->id == *id)
            return *stored;
    }
    if (auto fallback = AIModelCatalog::model(fallbackDirectModelID))
        return *fallback;
    // Needs at least one direct model in the catalog, as front() on an empty list is undefined.
    return AIModelCatalog::directModels().front();
}

void setDirectModel(Preferences& preferences, const AIModel& model) {
    preferences.setString(directModelKey, model.id);
    if (AIModelCatalog::model(model.id)) {
        // The catalog describes this model, so a record from an earlier choice is no longer
        // needed.
        preferences.remove(directModelInfoKey);
        return;
    }
    std::string encoded;
    try {
        // dump() throws on strings that are not valid UTF-8. The id is already saved by then, and
        // directModel() ignores a leftover record with another id.
        encoded = model.toJson().dump();
    } catch (const nlohmann::json::exception&) {
        return; // text that is not UTF-8: the stored record stays as it was
    }
    preferences.setData(directModelInfoKey, Bytes(encoded.begin(), encoded.end()));
}

KivoConnection connection() {
    return connection(defaults());
}

void setConnection(KivoConnection value) {
    setConnection(defaults(), value);
}

std::optional<std::string> hostedModelID() {
    return hostedModelID(defaults());
}

AIReasoningEffort reasoningEffort() {
    return reasoningEffort(defaults());
}

std::optional<AIModel> storedDynamicDirectModel() {
    return storedDynamicDirectModel(defaults());
}

AIModel directModel() {
    return directModel(defaults());
}

void setDirectModel(const AIModel& model) {
    setDirectModel(defaults(), model);
}

std::optional<std::string> directAPIKey() {
    // The keychain is not read at all while the cloud connection is chosen.
    if (connection() != KivoConnection::personalKey)
        return std::nullopt;
    // The key follows the chosen model's provider, so switching to another provider's model can
    // turn this from a key to none.
    return KivoKeychain::apiKey(directModel().provider);
}

bool hasDirectKivoAccess() {
    // True only when the key can be read right now; a locked keyring gives false.
    return connection() == KivoConnection::personalKey && directAPIKey().has_value();
}

} // namespace orvane::KivoPreferences

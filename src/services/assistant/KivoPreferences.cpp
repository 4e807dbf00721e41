#include "services/assistant/KivoPreferences.h"

#include "models/AIModelCatalog.h"
#include "platform/Preferences.h"
#include "platform/UnicodeText.h"
#include "services/assistant/KivoKeychain.h"

namespace orvane::KivoPreferences {

namespace {

constexpr const char* fallbackDirectModelID = "openai/gpt-5.6-luna";

Preferences& defaults() {
    return Preferences::standard();
}

} // namespace

KivoConnection connection() {
    auto stored = defaults().string(connectionKey);
    auto connection = stored ? KivoConnections::fromRawValue(*stored) : std::nullopt;
    if (connection == KivoConnection::personalKey)
        return KivoConnection::personalKey;
    return KivoConnection::orvaneCloud;
}

void setConnection(KivoConnection connection) {
    defaults().setString(connectionKey, KivoConnections::rawValue(connection));
}

std::optional<std::string> hostedModelID() {
    auto stored = defaults().string(hostedModelKey);
    if (!stored)
        return std::nullopt;
    std::string trimmed = UnicodeText::trimmingWhitespaceAndNewlines(*stored);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

AIReasoningEffort reasoningEffort() {
    auto stored = defaults().string(reasoningEffortKey);
    return (stored ? AIReasoningEfforts::fromRawValue(*stored) : std::nullopt)
        .value_or(AIReasoningEffort::low);
}

std::optional<AIModel> storedDynamicDirectModel() {
    auto data = defaults().data(directModelInfoKey);
    if (!data)
        return std::nullopt;
    auto json = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    auto model = AIModel::fromJson(json);
    if (!model)
        return std::nullopt;
    return *model;
}

AIModel directModel() {
    if (auto id = defaults().string(directModelKey)) {
        if (auto known = AIModelCatalog::model(*id))
            return *known;
        if (auto stored = storedDynamicDirectModel(); stored && stored->id == *id)
            return *stored;
    }
    if (auto fallback = AIModelCatalog::model(fallbackDirectModelID))
        return *fallback;
    return AIModelCatalog::directModels().front();
}

void setDirectModel(const AIModel& model) {
    defaults().setString(directModelKey, model.id);
    if (AIModelCatalog::model(model.id)) {
        defaults().remove(directModelInfoKey);
        return;
    }
    std::string encoded;
    try {
        encoded = model.toJson().dump();
    } catch (const nlohmann::json::exception&) {
        return; // text that is not UTF-8: the stored record stays as it was
    }
    defaults().setData(directModelInfoKey, Bytes(encoded.begin(), encoded.end()));
}

std::optional<std::string> directAPIKey() {
    if (connection() != KivoConnection::personalKey)
        return std::nullopt;
    return KivoKeychain::apiKey(directModel().provider);
}

bool hasDirectKivoAccess() {
    return connection() == KivoConnection::personalKey && directAPIKey().has_value();
}

} // namespace orvane::KivoPreferences

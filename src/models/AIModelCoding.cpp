#include "models/AIModel.h"

#include "models/JsonDecoder.h"

#include <nlohmann/json.hpp>

namespace orvane {

nlohmann::json AIModel::toJson() const {
    auto efforts = nlohmann::json::array();
    for (auto effort : supportedEfforts)
        efforts.push_back(AIReasoningEfforts::rawValue(effort));
    return {{"id", id},
            {"provider", AIProviders::rawValue(provider)},
            {"displayName", displayName},
            {"contextWindowTokens", contextWindowTokens},
            {"maxOutputTokens", maxOutputTokens},
            {"supportedEfforts", std::move(efforts)}};
}

tl::expected<AIModel, DecodingError> AIModel::fromJson(const nlohmann::json& json) {
    using Kind = DecodingError::Kind;
    JsonDecoder decoder(json);
    auto required = [&](auto value, const char* key) {
        if (!value && !decoder.failed())
            decoder.fail(Kind::keyNotFound, key);
        return value;
    };
    AIModel model;
    model.id = decoder.requiredString("id").value_or("");
    auto provider = decoder.requiredString("provider");
    model.displayName = decoder.requiredString("displayName").value_or("");
    model.contextWindowTokens =
        required(decoder.integer("contextWindowTokens"), "contextWindowTokens").value_or(0);
    model.maxOutputTokens = required(decoder.integer("maxOutputTokens"), "maxOutputTokens").value_or(0);
    auto efforts = required(decoder.stringList("supportedEfforts"), "supportedEfforts");
    if (decoder.failed())
        return tl::unexpected(decoder.error());
    auto known = AIProviders::fromRawValue(*provider);
    if (!known)
        return tl::unexpected(DecodingError{Kind::dataCorrupted, "provider"});
    model.provider = *known;
    for (std::size_t i = 0; i < efforts->size(); ++i) {
        auto effort = AIReasoningEfforts::fromRawValue((*efforts)[i]);
        if (!effort)
            return tl::unexpected(
                DecodingError{Kind::dataCorrupted, "supportedEfforts[" + std::to_string(i) + "]"});
        model.supportedEfforts.push_back(*effort);
    }
    return model;
}

} // namespace orvane

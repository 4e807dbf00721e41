#include "services/cloud/CloudErrorResponse.h"

#include <nlohmann/json.hpp>

namespace orvane {

std::optional<std::string> CloudErrorResponse::resolvedMessage(std::string_view body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    auto text = [](const nlohmann::json& object, const char* key) -> std::optional<std::string> {
        auto found = object.find(key);
        if (found == object.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    if (auto message = text(json, "message"))
        return message;
    auto error = json.find("error");
    if (error == json.end())
        return std::nullopt;
    if (error->is_string())
        return error->get<std::string>();
    if (error->is_object())
        return text(*error, "message");
    return std::nullopt;
}

} // namespace orvane

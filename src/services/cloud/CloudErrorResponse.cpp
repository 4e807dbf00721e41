#include "services/cloud/CloudErrorResponse.h"

#include <nlohmann/json.hpp>

namespace orvane {

std::optional<std::string> CloudErrorResponse::accountMessage(std::string_view body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    std::optional<std::string> texts[2];
    const char* keys[] = {"error", "message"};
    for (int i = 0; i < 2; ++i) {
        auto found = json.find(keys[i]);
        if (found == json.end() || found->is_null())
            continue;
        // A key of another type: the body does not read as an error body at all.
        if (!found->is_string())
            return std::nullopt;
        texts[i] = found->get<std::string>();
    }
    return texts[0] ? texts[0] : texts[1];
}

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
    // A "message" that is no text (null aside) leaves the body unread:
    // whatever "error" holds, the caller's own text stands.
    auto message = json.find("message");
    if (message != json.end() && !message->is_null())
        return message->is_string() ? std::optional(message->get<std::string>()) : std::nullopt;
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

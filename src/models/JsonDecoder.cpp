#include "models/JsonDecoder.h"

namespace orvane {

namespace {
const nlohmann::json& nullValue() {
    static const nlohmann::json null;
    return null;
}
} // namespace

JsonDecoder::JsonDecoder(const nlohmann::json& value) : object_(value.is_object() ? value : nullValue()) {
    if (!value.is_object())
        error_ = DecodingError{DecodingError::Kind::typeMismatch, ""};
}

void JsonDecoder::fail(DecodingError::Kind kind, const std::string& key) {
    if (!error_)
        error_ = DecodingError{kind, key};
}

void JsonDecoder::failNested(const char* key, std::size_t index, const DecodingError& inner) {
    if (error_)
        return;
    std::string path = std::string(key) + "[" + std::to_string(index) + "]";
    if (!inner.codingPath.empty())
        path += "." + inner.codingPath;
    error_ = DecodingError{inner.kind, path};
}

const nlohmann::json* JsonDecoder::value(const char* key) {
    if (error_)
        return nullptr;
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null())
        return nullptr;
    return &*it;
}

const nlohmann::json* JsonDecoder::listValue(const char* key) {
    const nlohmann::json* list = value(key);
    if (list && !list->is_array()) {
        fail(DecodingError::Kind::typeMismatch, key);
        return nullptr;
    }
    return list;
}

std::optional<std::string> JsonDecoder::string(const char* key) {
    const nlohmann::json* v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->is_string()) {
        fail(DecodingError::Kind::typeMismatch, key);
        return std::nullopt;
    }
    return v->get<std::string>();
}

std::optional<double> JsonDecoder::number(const char* key) {
    const nlohmann::json* v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->is_number()) {
        fail(DecodingError::Kind::typeMismatch, key);
        return std::nullopt;
    }
    return v->get<double>();
}

std::optional<bool> JsonDecoder::boolean(const char* key) {
    const nlohmann::json* v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean()) {
        fail(DecodingError::Kind::typeMismatch, key);
        return std::nullopt;
    }
    return v->get<bool>();
}

std::optional<Uuid> JsonDecoder::uuid(const char* key) {
    auto text = string(key);
    if (!text)
        return std::nullopt;
    auto id = Uuid::parse(*text);
    if (!id)
        fail(DecodingError::Kind::dataCorrupted, key);
    return id;
}

std::optional<Url> JsonDecoder::url(const char* key) {
    auto text = string(key);
    if (!text)
        return std::nullopt;
    auto url = Url::parse(*text);
    if (!url)
        fail(DecodingError::Kind::dataCorrupted, key);
    return url;
}

std::optional<Bytes> JsonDecoder::data(const char* key) {
    auto text = string(key);
    if (!text)
        return std::nullopt;
    auto bytes = base64Decode(*text);
    if (!bytes)
        fail(DecodingError::Kind::dataCorrupted, key);
    return bytes;
}

std::optional<Date> JsonDecoder::date(const char* key) {
    auto seconds = number(key);
    if (!seconds)
        return std::nullopt;
    return dateFromReferenceSeconds(*seconds);
}

std::optional<std::vector<std::string>> JsonDecoder::stringList(const char* key) {
    const nlohmann::json* list = listValue(key);
    if (!list)
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : *list) {
        if (!element.is_string()) {
            fail(DecodingError::Kind::typeMismatch, key);
            return std::nullopt;
        }
        out.push_back(element.get<std::string>());
    }
    return out;
}

std::optional<std::vector<double>> JsonDecoder::numberList(const char* key) {
    const nlohmann::json* list = listValue(key);
    if (!list)
        return std::nullopt;
    std::vector<double> out;
    for (const auto& element : *list) {
        if (!element.is_number()) {
            fail(DecodingError::Kind::typeMismatch, key);
            return std::nullopt;
        }
        out.push_back(element.get<double>());
    }
    return out;
}

std::optional<std::vector<Uuid>> JsonDecoder::uuidList(const char* key) {
    auto texts = stringList(key);
    if (!texts)
        return std::nullopt;
    std::vector<Uuid> out;
    for (const auto& text : *texts) {
        auto id = Uuid::parse(text);
        if (!id) {
            fail(DecodingError::Kind::dataCorrupted, key);
            return std::nullopt;
        }
        out.push_back(*id);
    }
    return out;
}

Uuid JsonDecoder::requiredUuid(const char* key) {
    if (error_)
        return {};
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
        fail(DecodingError::Kind::keyNotFound, key);
        return {};
    }
    return uuid(key).value_or(Uuid{});
}

} // namespace orvane

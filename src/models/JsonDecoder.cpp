/*
 * Reads typed values out of one JSON object and remembers the first failure with its path. The
 * optional readers reach their key through value, which gives nothing once an error is set;
 * scalar, listValue and object add the type check, and the UUID, URL, data and date readers
 * convert the result further. An empty result may mean absent or failed, so the caller reads its
 * fields first and then checks failed(). The decoder refers to the caller's JSON without copying
 * it, so that JSON must outlive the decoder.
 */
#include "models/JsonDecoder.h"

#include <cmath>

namespace orvane {

namespace {
// Static, because object_ is a reference and needs a target that outlives the constructor.
const nlohmann::json& nullValue() {
    static const nlohmann::json null;
    return null;
}
} // namespace

// Both arms are lvalues of the same type, so object_ binds to the caller's value itself. For
// anything but an object it binds to the shared null, and the error set here, with an empty path,
// stops every later read.
JsonDecoder::JsonDecoder(const nlohmann::json& value) : object_(value.is_object() ? value : nullValue()) {
    if (!value.is_object())
        error_ = DecodingError{DecodingError::Kind::typeMismatch, ""};
}

void JsonDecoder::fail(DecodingError::Kind kind, const std::string& key) {
    if (!error_)
        error_ = DecodingError{kind, key};
}

// For key "tabs", index 2 and inner path "url" the path becomes "tabs[2].url". An inner error
// without a path, as from an element that is not an object, gives just "tabs[2]".
void JsonDecoder::failNested(const char* key, std::size_t index, const DecodingError& inner) {
    if (error_)
        return;
    std::string path = std::string(key) + "[" + std::to_string(index) + "]";
    if (!inner.codingPath.empty())
        path += "." + inner.codingPath;
    error_ = DecodingError{inner.kind, path};
}

void JsonDecoder::failNested(const char* key, const DecodingError& inner) {
    if (!error_)
        error_ = DecodingError{inner.kind,
                               inner.codingPath.empty() ? key : std::string(key) + "." + inner.codingPath};
}

// The pointer leads into the caller's JSON and is valid only as long as that is unchanged.
const nlohmann::json* JsonDecoder::value(const char* key) {
    if (error_)
        return nullptr;
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A missing list passes through as null without an error; only a value of another type records
// one.
const nlohmann::json* JsonDecoder::listValue(const char* key) {
    const nlohmann::json* list = value(key);
    if (list && !list->is_array()) {
        fail(DecodingError::Kind::typeMismatch, key);
        return nullptr;
    }
    return list;
}

// hasType points to one of json's is_ methods. It is checked before get, which throws on a value
// of the wrong type.
template <typename T>
std::optional<T> JsonDecoder::scalar(const char* key, bool (nlohmann::json::*hasType)() const noexcept) {
    const nlohmann::json* v = value(key);
    if (!v)
        return std::nullopt;
    if (!((*v).*hasType)()) {
        fail(DecodingError::Kind::typeMismatch, key);
        return std::nullopt;
    }
    return v->get<T>();
}

std::optional<std::string> JsonDecoder::string(const char* key) {
    return scalar<std::string>(key, &nlohmann::json::is_string);
}

std::optional<double> JsonDecoder::number(const char* key) {
    return scalar<double>(key, &nlohmann::json::is_number);
}

std::optional<bool> JsonDecoder::boolean(const char* key) {
    return scalar<bool>(key, &nlohmann::json::is_boolean);
}

// 3 and 3.0 both give 3; 3.5 and the text "3" are type mismatches.
std::optional<std::int64_t> JsonDecoder::integer(const char* key) {
    const nlohmann::json* v = value(key);
    if (!v)
        return std::nullopt;
    // is_number_integer also holds for unsigned values. One above INT64_MAX would turn negative in
    // the conversion, so it goes on to the failure at the end.
    if (v->is_number_integer() && !(v->is_number_unsigned() && v->get<std::uint64_t>() > INT64_MAX))
        return v->get<std::int64_t>();
    if (v->is_number_float()) {
        double number = v->get<double>();
        // Converting a double beyond the int64 range is undefined, so the bound stays just below
        // 2^63, about 9.22e18. NaN fails the first comparison and infinity the second.
        if (std::floor(number) == number && std::abs(number) < 9.2e18)
            return static_cast<std::int64_t>(number);
    }
    fail(DecodingError::Kind::typeMismatch, key);
    return std::nullopt;
}

const nlohmann::json* JsonDecoder::object(const char* key) {
    const nlohmann::json* v = value(key);
    if (v && !v->is_object()) {
        fail(DecodingError::Kind::typeMismatch, key);
        return nullptr;
    }
    return v;
}

// A value that is not text has already been recorded by string as a type mismatch; text that does
// not parse is recorded here as corrupted data. The URL and data readers follow the same pattern.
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

// Reads each element with convert, which gives nullopt and sets the failure
// kind for an element it cannot read.
template <typename T, typename Convert>
std::optional<std::vector<T>> JsonDecoder::convertList(const char* key, Convert convert) {
    const nlohmann::json* list = listValue(key);
    if (!list)
        return std::nullopt;
    std::vector<T> out;
    out.reserve(list->size());
    for (const auto& element : *list) {
        // Starts afresh for each element, so a converter that leaves it alone reports a type
        // mismatch.
        auto kind = DecodingError::Kind::typeMismatch;
        std::optional<T> value = convert(element, kind);
        if (!value) {
            // The error names the list's key without the element's index, unlike recordList. One
            // bad element discards those already read.
            fail(kind, key);
            return std::nullopt;
        }
        out.push_back(std::move(*value));
    }
    // An empty array gives an empty vector, which callers can tell from the nullopt of a missing
    // key.
    return out;
}

std::optional<std::vector<std::string>> JsonDecoder::stringList(const char* key) {
    return convertList<std::string>(key, [](const nlohmann::json& e, DecodingError::Kind&) {
        return e.is_string() ? std::optional(e.get<std::string>()) : std::nullopt;
    });
}

std::optional<std::vector<double>> JsonDecoder::numberList(const char* key) {
    return convertList<double>(key, [](const nlohmann::json& e, DecodingError::Kind&) {
        return e.is_number() ? std::optional(e.get<double>()) : std::nullopt;
    });
}

std::optional<std::vector<Uuid>> JsonDecoder::uuidList(const char* key) {
    return convertList<Uuid>(key,
                             [](const nlohmann::json& e, DecodingError::Kind& kind) -> std::optional<Uuid> {
                                 if (!e.is_string())
                                     return std::nullopt;
                                 // Set before parsing, so text that is no UUID counts as corrupted
                                 // data while a number in the list stays a type mismatch.
                                 kind = DecodingError::Kind::dataCorrupted;
                                 return Uuid::parse(e.get<std::string>());
                             });
}

// Looks the key up itself because value does not tell a missing key from other causes. After any
// failure the result is a default Uuid, so check failed() before using it.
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

std::optional<std::string> JsonDecoder::requiredString(const char* key) {
    if (error_)
        return std::nullopt;
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
        fail(DecodingError::Kind::keyNotFound, key);
        return std::nullopt;
    }
    // The key is present here, so string only has to check the type.
    return string(key);
}

} // namespace orvane

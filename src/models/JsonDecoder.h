#pragma once

#include "models/DecodingError.h"
#include "models/Url.h"
#include "models/Uuid.h"
#include "platform/Bytes.h"
#include "platform/Date.h"

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Reads the keys of one JSON object leniently: a missing key or an explicit
// null gives nullopt (the caller's default), a value of the wrong type records
// an error. The first error sticks; later reads give nullopt, and the record
// decoder returns error() once it is done.
class JsonDecoder {
public:
    explicit JsonDecoder(const nlohmann::json& value);

    bool failed() const { return error_.has_value(); }
    const DecodingError& error() const { return *error_; }

    std::optional<std::string> string(const char* key);
    std::optional<double> number(const char* key);
    std::optional<bool> boolean(const char* key);
    std::optional<Uuid> uuid(const char* key);
    std::optional<Url> url(const char* key);
    std::optional<Bytes> data(const char* key);
    std::optional<Date> date(const char* key);
    std::optional<std::vector<std::string>> stringList(const char* key);
    std::optional<std::vector<double>> numberList(const char* key);
    std::optional<std::vector<Uuid>> uuidList(const char* key);
    // A whole number; one written with a zero fraction counts.
    std::optional<std::int64_t> integer(const char* key);
    // A nested object, for a decoder of its own; null when absent.
    const nlohmann::json* object(const char* key);

    // Keys that must be present and not null.
    Uuid requiredUuid(const char* key);
    std::optional<std::string> requiredString(const char* key);

    // A list of records, each read by Record::fromJson; one failing element
    // fails the whole list.
    template <typename Record> std::optional<std::vector<Record>> recordList(const char* key) {
        const nlohmann::json* list = listValue(key);
        if (!list)
            return std::nullopt;
        std::vector<Record> records;
        records.reserve(list->size());
        for (std::size_t i = 0; i < list->size(); ++i) {
            auto record = Record::fromJson((*list)[i]);
            if (!record) {
                failNested(key, i, record.error());
                return std::nullopt;
            }
            records.push_back(std::move(*record));
        }
        return records;
    }

    // A nested record read by Record::fromJson; none when absent or null.
    template <typename Record> std::optional<Record> record(const char* key) {
        const nlohmann::json* nested = object(key);
        if (!nested)
            return std::nullopt;
        auto decoded = Record::fromJson(*nested);
        if (!decoded) {
            failNested(key, decoded.error());
            return std::nullopt;
        }
        return std::move(*decoded);
    }

    // Records an error at the key (the first one sticks).
    void fail(DecodingError::Kind kind, const std::string& key);
    // Records the error of a nested record under the key.
    void failNested(const char* key, const DecodingError& inner);

private:
    // The value of the key, or null when missing, null or after a failure.
    const nlohmann::json* value(const char* key);
    const nlohmann::json* listValue(const char* key);
    void failNested(const char* key, std::size_t index, const DecodingError& inner);
    template <typename T>
    std::optional<T> scalar(const char* key, bool (nlohmann::json::*hasType)() const noexcept);
    template <typename T, typename Convert>
    std::optional<std::vector<T>> convertList(const char* key, Convert convert);

    const nlohmann::json& object_;
    std::optional<DecodingError> error_;
};

// Converts the first error of a finished decoder, or the record.
template <typename Record>
tl::expected<Record, DecodingError> decodingResult(const JsonDecoder& decoder, Record&& record) {
    if (decoder.failed())
        return tl::unexpected(decoder.error());
    return std::forward<Record>(record);
}

} // namespace orvane

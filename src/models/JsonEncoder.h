#pragma once

#include "models/Url.h"
#include "models/Uuid.h"
#include "platform/Bytes.h"
#include "platform/Date.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Builds one JSON object in the records' coded forms: UUID as upper-case
// text, URL as its absolute text, Data as base64, Date as seconds since 2001.
// Optional values are written only when present; no nulls are written.
class JsonEncoder {
public:
    void encode(const char* key, const std::string& value) { object_[key] = value; }
    void encode(const char* key, const char* value) = delete; // would pick the bool overload
    void encode(const char* key, double value) { object_[key] = value; }
    void encode(const char* key, bool value) { object_[key] = value; }
    void encode(const char* key, const Uuid& value) { object_[key] = value.string(); }
    void encode(const char* key, const Url& value) { object_[key] = value.absoluteString(); }
    void encode(const char* key, const Bytes& value) { object_[key] = base64Encode(value); }
    void encode(const char* key, Date value) { object_[key] = secondsSinceReferenceDate(value); }
    void encode(const char* key, const std::vector<std::string>& values) { object_[key] = values; }
    void encode(const char* key, const std::vector<double>& values) { object_[key] = values; }
    void encode(const char* key, const std::vector<Uuid>& values);

    template <typename T> void encode(const char* key, const std::optional<T>& value) {
        if (value)
            encode(key, *value);
    }

    // A list of records, each written by its toJson().
    template <typename Record> void encodeRecords(const char* key, const std::vector<Record>& records) {
        auto list = nlohmann::json::array();
        for (const auto& record : records)
            list.push_back(record.toJson());
        object_[key] = std::move(list);
    }

    // A nested record written by its toJson(), only when present.
    template <typename Record> void encodeRecord(const char* key, const std::optional<Record>& record) {
        if (record)
            object_[key] = record->toJson();
    }

    const nlohmann::json& json() const { return object_; }

private:
    nlohmann::json object_ = nlohmann::json::object();
};

} // namespace orvane

/*
 * Writes a list of UUIDs as text; an empty list becomes [], not null.
 */
#include "models/JsonEncoder.h"

namespace orvane {

void JsonEncoder::encode(const char* key, const std::vector<Uuid>& values) {
    auto list = nlohmann::json::array();
    for (const auto& id : values)
        list.push_back(id.string());
    object_[key] = std::move(list);
}

} // namespace orvane

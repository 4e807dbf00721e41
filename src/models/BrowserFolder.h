#pragma once

#include "models/DecodingError.h"
#include "models/Uuid.h"

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace orvane {

// One folder of a Space's sidebar; folders nest through parentFolderID. The
// record checks no relation; the store's folder operations keep the tree sound.
struct BrowserFolder {
    Uuid id = Uuid::random();
    std::string name{};
    Uuid spaceID{};
    std::optional<Uuid> parentFolderID{}; // nullopt at the top level of its Space
    double sortOrder = 0;                 // among the folders of the same Space and parent
    bool isExpanded = true;

    // Lenient decoding; "spaceID" is required.
    static tl::expected<BrowserFolder, DecodingError> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    friend bool operator==(const BrowserFolder&, const BrowserFolder&) = default;
};

} // namespace orvane

template <> struct std::hash<orvane::BrowserFolder> {
    std::size_t operator()(const orvane::BrowserFolder& folder) const noexcept;
};

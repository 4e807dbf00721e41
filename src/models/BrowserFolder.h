#pragma once

#include "models/DecodingError.h"
#include "models/Uuid.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <vector>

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

    // How many folder levels a Space holds; the top level is the first.
    // Deeper chains (a crafted import, an old workspace) are flattened into
    // the last level.
    static constexpr std::size_t maximumNesting = 64;

    // Trimmed, then cut to the name limit.
    static std::string normalizedName(const std::string& name);
    // True also when the walk from folderID meets a loop before reaching a
    // folder without parent; false when it leaves the list. Linear in the
    // number of folders, whatever the depth.
    static bool hasAncestor(const std::vector<BrowserFolder>& folders, const Uuid& folderID,
                            const Uuid& ancestorID);

    // Lenient decoding; "spaceID" is required.
    static tl::expected<BrowserFolder, DecodingError> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    friend bool operator==(const BrowserFolder&, const BrowserFolder&) = default;
};

} // namespace orvane

template <> struct std::hash<orvane::BrowserFolder> {
    std::size_t operator()(const orvane::BrowserFolder& folder) const noexcept;
};

#pragma once

#include "models/BrowserFolder.h"
#include "models/BrowserSpace.h"
#include "models/BrowserTab.h"
#include "models/DecodingError.h"
#include "models/Uuid.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The stored workspace of one window: the unit the workspace repository loads
// and saves. Nothing here is checked against the lists; the store repairs
// dangling ids and unknown layouts when it starts.
struct BrowserWindowState {
    std::vector<BrowserSpace> spaces{}; // display order
    std::vector<BrowserFolder> folders{};
    std::vector<BrowserTab> tabs{}; // favorites included
    Uuid activeSpaceID{};
    std::optional<Uuid> activeTabID{};
    std::vector<Uuid> splitTabIDs{}; // pane order
    std::vector<double> splitPaneRatios{};
    std::string splitLayout = "horizontal"; // a SplitViewLayout raw value, kept as any text
    bool isSplitViewEnabled = false;

    // Lenient decoding; one element of a record list that fails fails the whole state.
    static tl::expected<BrowserWindowState, DecodingError> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    friend bool operator==(const BrowserWindowState&, const BrowserWindowState&) = default;
};

} // namespace orvane

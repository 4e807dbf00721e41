#pragma once

#include "models/DecodingError.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <string>
#include <string_view>

namespace orvane {

// The arguments of a browser-control call: one required text "goal"; other
// members are ignored.
struct BrowserControlArguments {
    std::string goal;

    static tl::expected<BrowserControlArguments, DecodingError> fromJson(const nlohmann::json& json);
    // Arguments that arrive as JSON text.
    static tl::expected<BrowserControlArguments, DecodingError> decode(std::string_view text);
};

} // namespace orvane

#pragma once

#include "models/DecodingError.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One visible control of a page as the agent's snapshot saw it.
struct BrowserAgentControl {
    enum class Kind { link, button, choice, field };

    // "link", "button", "choice", "field".
    static std::string kindRawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(std::string_view raw);

    // The snapshot's handle for the element: the only way an action names it.
    std::string ref;
    Kind kind = Kind::link;
    // As the user sees it.
    std::string label;
    // A link's destination.
    std::optional<std::string> url;
    bool disabled = false;
    bool selected = false;
    // An agent action on it waits for the user's confirmation.
    bool sensitive = false;
    // A choice's options.
    std::vector<std::string> options;

    // "ref", "kind", "label" and "disabled" are required; "selected" and
    // "sensitive" default to false and "options" to []. Encoding always
    // writes those four and "url" only when present.
    nlohmann::json toJson() const;
    static tl::expected<BrowserAgentControl, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const BrowserAgentControl&, const BrowserAgentControl&) = default;
};

} // namespace orvane

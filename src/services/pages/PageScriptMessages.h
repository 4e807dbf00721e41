#pragma once

#include "models/Rect.h"
#include "models/TabMediaState.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace orvane {

// Reads the messages of the program's page scripts. Malformed fields fall
// back to false, 0 or nothing; reading never fails.
class PageScriptMessages {
public:
    static constexpr const char* linkHoverName = "orvaneLinkHover";
    static constexpr const char* mediaStateName = "orvaneMediaState";

    // The href of an "orvaneLinkHover" body; nothing unless it is a string.
    static std::optional<std::string> hoveredLink(const nlohmann::json& body);
    // The state of an "orvaneMediaState" body; nothing when the body is no object.
    static std::optional<TabMediaState> mediaState(const nlohmann::json& body);
    // A rectangle with finite numbers and a positive size, else nothing.
    static std::optional<Rect> videoFrame(const nlohmann::json& value);
};

} // namespace orvane

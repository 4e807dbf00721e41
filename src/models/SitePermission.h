#pragma once

#include "models/SitePermissionDecision.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A capability a page may ask for; decisions are kept per origin.
enum class SitePermission { camera, microphone, popupWindows };

inline constexpr std::array<SitePermission, 3> allSitePermissions = {
    SitePermission::camera, SitePermission::microphone, SitePermission::popupWindows};

// "camera", "microphone", "popup-windows"; also the id and the stored key.
std::string rawValue(SitePermission permission);
std::optional<SitePermission> sitePermissionFromRawValue(std::string_view text);
// ask for camera and microphone, allow for pop-up windows.
SitePermissionDecision defaultDecision(SitePermission permission);
// Whether "ask" is offered as a choice (pop-up windows offer allow and deny).
bool supportsAsking(SitePermission permission);

} // namespace orvane

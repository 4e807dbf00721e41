/*
 * Maps each permission to its text form and back, and answers its default decision and whether it
 * can ask. The raw values are stored keys, so changing one orphans the decisions saved under it.
 */
#include "models/SitePermission.h"

#include "models/RawValueTable.h"

namespace orvane {

namespace {
constexpr RawValueTable<SitePermission, 3> rawValues{{{
    {SitePermission::camera, "camera"},
    {SitePermission::microphone, "microphone"},
    {SitePermission::popupWindows, "popup-windows"},
}}};
} // namespace

std::string rawValue(SitePermission permission) {
    return rawValues.rawValue(permission);
}

std::optional<SitePermission> sitePermissionFromRawValue(std::string_view text) {
    return rawValues.fromRawValue(text);
}

// The default has to be a choice the permission supports, so pop-up windows start at allow, not
// ask.
SitePermissionDecision defaultDecision(SitePermission permission) {
    return permission == SitePermission::popupWindows ? SitePermissionDecision::allow
                                                      : SitePermissionDecision::ask;
}

bool supportsAsking(SitePermission permission) {
    return permission != SitePermission::popupWindows;
}

} // namespace orvane

#include "models/SitePermission.h"

namespace orvane {

std::string rawValue(SitePermission permission) {
    switch (permission) {
    case SitePermission::camera:
        return "camera";
    case SitePermission::microphone:
        return "microphone";
    case SitePermission::popupWindows:
        return "popup-windows";
    }
    return "camera";
}

std::optional<SitePermission> sitePermissionFromRawValue(std::string_view text) {
    for (auto permission : allSitePermissions)
        if (rawValue(permission) == text)
            return permission;
    return std::nullopt;
}

SitePermissionDecision defaultDecision(SitePermission permission) {
    return permission == SitePermission::popupWindows ? SitePermissionDecision::allow
                                                      : SitePermissionDecision::ask;
}

bool supportsAsking(SitePermission permission) {
    return permission != SitePermission::popupWindows;
}

} // namespace orvane

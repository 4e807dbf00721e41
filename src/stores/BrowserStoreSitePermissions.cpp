#include "stores/BrowserStore.h"

#include "models/DeveloperModeConfiguration.h"
#include "models/SitePermissionConfiguration.h"

namespace orvane {

void BrowserStore::resetSitePermissions(const Url& url) {
    SitePermissionConfiguration::resetDecisions(preferences(), url);
}

void BrowserStore::setSitePermission(SitePermissionDecision decision, SitePermission permission,
                                     const Url& url) {
    SitePermissionConfiguration::setDecision(preferences(), decision, permission, url);
}

void BrowserStore::setDeveloperMode(bool enabled, const Url& url) {
    DeveloperModeConfiguration::setEnabled(preferences(), enabled, url);
}

std::optional<SiteSecuritySummary> BrowserStore::siteSecuritySummary(const std::optional<Uuid>& tabID) const {
    if (!tabID)
        return std::nullopt;
    return webCoordinator_->siteSecuritySummary(*tabID);
}

} // namespace orvane

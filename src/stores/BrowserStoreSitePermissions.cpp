/*
 * Reads and changes the decisions a window holds per site: permissions and developer mode. A
 * regular window writes them to the preferences. A private window writes to its own optional text
 * instead, built from the stored text at its first change, and from then on reads that text in
 * place of the stored one. Reads test whether the private text exists, not whether the window is
 * private, so a private window that changed nothing follows the preferences.
 */
#include "stores/BrowserStore.h"

#include "models/DeveloperModeConfiguration.h"
#include "models/SitePermissionConfiguration.h"
#include "platform/Preferences.h"

namespace orvane {

namespace {
// A private window's own decisions once it has made one, else the stored ones.
std::optional<std::string> heldSitePermissions(const std::optional<std::string>& privateDecisions,
                                               const Preferences& preferences) {
    // The two sources are not merged: once the private text exists, a later change in the
    // preferences does not reach this window.
    return privateDecisions ? privateDecisions
                            : preferences.string(SitePermissionConfiguration::preferenceKey);
}
} // namespace

SitePermissionDecision BrowserStore::sitePermission(SitePermission permission, const Url& url) const {
    return SitePermissionConfiguration::decision(permission, url,
                                                 heldSitePermissions(privateSitePermissions_, preferences()));
}

bool BrowserStore::hasSitePermissions(const Url& url) const {
    return SitePermissionConfiguration::hasDecisions(
        url, heldSitePermissions(privateSitePermissions_, preferences()));
}

// The preferences file outlives a private window and would name the site.
void BrowserStore::resetSitePermissions(const Url& url) {
    if (!isPrivate_) {
        SitePermissionConfiguration::resetDecisions(preferences(), url);
        return;
    }
    // The edit starts from the text in force, so a first reset in a private window begins with the
    // stored decisions. An empty result leaves the private text as it was.
    if (auto text = SitePermissionConfiguration::withoutDecisions(
            heldSitePermissions(privateSitePermissions_, preferences()), url))
        privateSitePermissions_ = std::move(text);
}

void BrowserStore::setSitePermission(SitePermissionDecision decision, SitePermission permission,
                                     const Url& url) {
    if (!isPrivate_) {
        SitePermissionConfiguration::setDecision(preferences(), decision, permission, url);
        return;
    }
    if (auto text = SitePermissionConfiguration::withDecision(
            heldSitePermissions(privateSitePermissions_, preferences()), decision, permission, url))
        privateSitePermissions_ = std::move(text);
}

void BrowserStore::setDeveloperMode(bool enabled, const Url& url) {
    if (!isPrivate_) {
        DeveloperModeConfiguration::setEnabled(preferences(), enabled, url);
    } else if (auto text = DeveloperModeConfiguration::withEnabled(
                   privateDeveloperMode_ ? privateDeveloperMode_
                                         : preferences().string(DeveloperModeConfiguration::preferenceKey),
                   enabled, url)) {
        privateDeveloperMode_ = std::move(text);
    }
    // Emitted on both paths, also when withEnabled gave no new text, so listeners must cope with a
    // signal that brings no change.
    developerModeChanged_.emit();
}

bool BrowserStore::isDeveloperModeEnabled(const Url& url) const {
    return DeveloperModeConfiguration::isEnabled(
        url, privateDeveloperMode_ ? privateDeveloperMode_
                                   : preferences().string(DeveloperModeConfiguration::preferenceKey));
}

std::optional<SiteSecuritySummary> BrowserStore::siteSecuritySummary(const std::optional<Uuid>& tabID) const {
    if (!tabID)
        return std::nullopt;
    return webCoordinator_->siteSecuritySummary(*tabID);
}

} // namespace orvane

#pragma once

#include "models/SitePermission.h"
#include "models/SiteSecuritySummary.h"
#include "models/Url.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

class Preferences;

// The lines of the site information popover and the privacy report that
// follow from an address, a page's security summary and the
// tracking-protection preference.
struct SiteInfoText {
    static constexpr const char* trackingProtectionKey = "Orvane.Settings.ZuvOption.StrictTrackingProtection";

    struct Label {
        std::string title;
        std::string detail;
        std::string symbol;
        friend bool operator==(const Label&, const Label&) = default;
    };

    // A file's name (its percent-encoded path when the name is empty), else
    // the host, else the whole address.
    static std::string displayName(const Url& url);
    // "https://example.com", "http://example.com:8080": http and https
    // addresses with a host only; the scheme's own port is left out.
    static std::optional<std::string> displayOrigin(const Url& url);
    // The connection row; "Connection state unavailable" without a summary.
    static Label connection(const std::optional<SiteSecuritySummary>& summary);
    // "Certificate: <subject>[, expires <date>]"; none without a subject.
    static std::optional<std::string> certificateLine(const std::optional<SiteSecuritySummary>& summary);
    static Label trackingProtection(bool strict);
    // The privacy report's status: same titles, its own wording.
    static Label privacyReportStatus(bool strict);
    // The preference, on when unset.
    static bool strictTrackingProtection(const Preferences& preferences);

    static std::string permissionTitle(SitePermission permission);
    static std::string permissionSymbol(SitePermission permission);
    // The picker's choices in order: "Ask" only where asking is offered;
    // "Deny" where it is, "Block" where it is not.
    static std::vector<std::pair<SitePermissionDecision, std::string>>
    permissionOptions(SitePermission permission);
};

} // namespace orvane

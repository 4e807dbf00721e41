#include "models/SitePermissionDecision.h"

namespace orvane {

std::string rawValue(SitePermissionDecision decision) {
    switch (decision) {
    case SitePermissionDecision::ask:
        return "ask";
    case SitePermissionDecision::allow:
        return "allow";
    case SitePermissionDecision::deny:
        return "deny";
    }
    return "ask";
}

std::optional<SitePermissionDecision> sitePermissionDecisionFromRawValue(std::string_view text) {
    for (auto decision : allSitePermissionDecisions)
        if (rawValue(decision) == text)
            return decision;
    return std::nullopt;
}

} // namespace orvane

#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

enum class SitePermissionDecision { ask, allow, deny };

inline constexpr std::array<SitePermissionDecision, 3> allSitePermissionDecisions = {
    SitePermissionDecision::ask, SitePermissionDecision::allow, SitePermissionDecision::deny};

// "ask", "allow", "deny".
std::string rawValue(SitePermissionDecision decision);
// nullopt for any other text: it is no decision.
std::optional<SitePermissionDecision> sitePermissionDecisionFromRawValue(std::string_view text);

} // namespace orvane

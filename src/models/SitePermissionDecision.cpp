/*
 * One table pairs each decision with its text and both conversions read it, so writing a decision
 * out and reading it back always use the same words.
 */
#include "models/SitePermissionDecision.h"

#include "models/RawValueTable.h"

namespace orvane {

namespace {
constexpr RawValueTable<SitePermissionDecision, 3> rawValues{{{
    {SitePermissionDecision::ask, "ask"},
    {SitePermissionDecision::allow, "allow"},
    {SitePermissionDecision::deny, "deny"},
}}};
} // namespace

std::string rawValue(SitePermissionDecision decision) {
    return rawValues.rawValue(decision);
}

std::optional<SitePermissionDecision> sitePermissionDecisionFromRawValue(std::string_view text) {
    return rawValues.fromRawValue(text);
}

} // namespace orvane

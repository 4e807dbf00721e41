#pragma once

#include "models/TrackerProtectionCategory.h"

#include <string>
#include <vector>

namespace orvane {

// The tracker domains the browser blocks and the content-blocking rules made
// of them. A page of another site cannot load from them; the trackers' own
// sites still open.
class TrackerBlockingRules {
public:
    static constexpr const char* ruleListIdentifier = "OrvaneTrackerBlockRules-v1";

    static const std::vector<TrackerProtectionCategory>& protectionCategories();
    // Every category's domains in category order.
    static const std::vector<std::string>& blockedTrackerDomains();
    // The rules as WebKit's content-blocker JSON; "[]" when it cannot be written.
    static std::string encodedRules(const std::vector<std::string>& domains = blockedTrackerDomains());
    // A SHA-256 of the rules, kept beside a compiled list to tell when it is stale.
    static std::string digest(const std::string& encodedRules);
};

} // namespace orvane

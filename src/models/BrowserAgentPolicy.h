#pragma once

#include "models/BrowserAgentAction.h"
#include "models/BrowserAgentPage.h"
#include "models/PageActionProposal.h"

#include <string>

namespace orvane::BrowserAgentPolicy {

// Whether the user must confirm the step before it runs: the planner asked
// for it, or its control is marked sensitive on the page. What the page's
// text says plays no part.
bool requiresNativeApproval(const BrowserAgentAction& action, const BrowserAgentPage& page);

// The confirmation's text for a proposal, quoting what it acts on; for a
// fill also the text that will be entered.
std::string sensitiveConfirmationMessage(const PageActionProposal& proposal);

} // namespace orvane::BrowserAgentPolicy

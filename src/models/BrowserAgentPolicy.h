#pragma once

#include "models/BrowserAgentAction.h"
#include "models/BrowserAgentPage.h"
#include "models/PageActionProposal.h"
#include "models/PendingBrowserControl.h"

#include <string>

namespace orvane::BrowserAgentPolicy {

// Whether the user must confirm the step before it runs: the planner asked
// for it, or its control is marked sensitive on the page. What the page's
// text says plays no part.
bool requiresNativeApproval(const BrowserAgentAction& action, const BrowserAgentPage& page);

// Whether a step of a run waits for the user: as above, and in a run whose
// goal the assistant set, every step that types or changes the page (all
// but a scroll), since what it read on pages may have set that goal.
bool requiresConfirmation(const BrowserAgentAction& action, const BrowserAgentPage& page,
                          BrowserControlProposer proposer);

// The confirmation's text for a proposal, quoting what it acts on; for a
// fill also the site and the text that will be entered, masked for a
// secret field.
std::string sensitiveConfirmationMessage(const PageActionProposal& proposal);

// What a fill's confirmation shows in place of a secret field's text.
inline constexpr const char* maskedValue = "••••••••";

} // namespace orvane::BrowserAgentPolicy

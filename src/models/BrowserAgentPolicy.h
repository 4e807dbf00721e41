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

// Whether a step of a run waits for the user: as above, and every step that
// types or changes the page (all but a scroll) in a run whose goal the
// assistant set, since what it read on pages may have set that goal, or on
// a page of another site than the one the user allowed the run on
// (`allowedSite`, as BrowserAgentAction::siteOf gives it), where the page
// or a redirect took the run.
bool requiresConfirmation(const BrowserAgentAction& action, const BrowserAgentPage& page,
                          BrowserControlProposer proposer, const std::string& allowedSite);

// The confirmation's text for a proposal, quoting what it acts on; for a
// fill also the site and the text that will be entered, masked for a
// secret field.
std::string sensitiveConfirmationMessage(const PageActionProposal& proposal);

// What a fill's confirmation shows in place of a secret field's text.
inline constexpr const char* maskedValue = "••••••••";

} // namespace orvane::BrowserAgentPolicy

/*
 * Decides whether an agent step waits for the user, and words the question. The narrower check
 * looks at the step's own flag and the control it targets; the wider one starts with that check
 * and adds who set the goal and which site the page is on. Neither keeps state, so each answer
 * holds only for the page passed in.
 */
#include "models/BrowserAgentPolicy.h"

#include "models/HostText.h"
#include "platform/Localization.h"

#include <algorithm>

namespace orvane::BrowserAgentPolicy {

// The step's flag is tested first, so even a scroll waits when the planner asked for it. Otherwise
// the target is matched against the refs of this page's controls, and a target without a match
// yields false.
bool requiresNativeApproval(const BrowserAgentAction& action, const BrowserAgentPage& page) {
    if (action.requiresApproval)
        return true;
    if (action.kind == PageActionKind::scroll)
        return false;
    auto found =
        std::find_if(page.controls.begin(), page.controls.end(),
                     [&](const BrowserAgentControl& control) { return control.ref == action.target; });
    return found != page.controls.end() && found->sensitive;
}

bool requiresConfirmation(const BrowserAgentAction& action, const BrowserAgentPage& page,
                          BrowserControlProposer proposer, const std::string& allowedSite) {
    if (requiresNativeApproval(action, page))
        return true;
    if (action.kind == PageActionKind::scroll)
        return false;
    // Either condition is enough. A click on an unmarked control goes ahead unasked only if the
    // proposer isn't the assistant and the page's site equals allowedSite exactly.
    return proposer == BrowserControlProposer::assistant ||
           BrowserAgentAction::siteOf(page.url) != allowedSite;
}

std::string sensitiveConfirmationMessage(const PageActionProposal& proposal) {
    const std::string& target = proposal.target;
    switch (proposal.kind) {
    case PageActionKind::navigate:
        return tr("Kivo is ready to open \"{target}\". Review the destination before continuing.",
                  {{"target", target}});
    case PageActionKind::click:
        return tr(
            "Kivo is ready to activate \"{target}\". This may make a consequential change to your account.",
            {{"target", target}});
    case PageActionKind::select:
        // Without a separate value the target itself is quoted as the choice.
        return tr("Kivo is ready to select \"{choice}\". Review this choice before continuing.",
                  {{"choice", proposal.value.value_or(target)}});
    // The mask is one fixed text, so it doesn't show the secret's length.
    case PageActionKind::fill: {
        // The user confirms what will be typed and where, but a secret stays
        // off the screen.
        const std::string value = proposal.valueIsSecret ? maskedValue : proposal.value.value_or("");
        const auto page =
            proposal.browserAgentPageURL ? Url::parse(*proposal.browserAgentPageURL) : std::nullopt;
        // An absent or unparsable page address, or one with no host, leads to the wording without
        // a site, so the message never names an empty one.
        if (const auto host = page ? lowercasedHost(*page) : std::nullopt; host && !host->empty())
            return tr("Kivo is ready to enter \"{value}\" in \"{target}\" on {site}. Review it before "
                      "continuing.",
                      {{"value", value}, {"target", target}, {"site", *host}});
        return tr("Kivo is ready to enter \"{value}\" in \"{target}\". Review it before continuing.",
                  {{"value", value}, {"target", target}});
    }
    case PageActionKind::scroll:
        return tr("Kivo is ready to continue this task.");
    }
    // Reached only by a value outside the enumerators, and keeps every path returning a text.
    return tr("Kivo is ready to continue this task.");
}

} // namespace orvane::BrowserAgentPolicy

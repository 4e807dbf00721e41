#pragma once

#include "models/BrowserAgentPage.h"
#include "models/DecodingError.h"
#include "models/PageActionKind.h"
#include "models/PageActionProposal.h"
#include "models/Uuid.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// One step the planner proposes.
struct BrowserAgentAction {
    // The snapshot the planner looked at.
    Uuid snapshotID;
    PageActionKind kind = PageActionKind::click;
    // A scroll's direction, "up" or "down"; for every other kind the ref of
    // the target control.
    std::string target;
    // The option to select or the text to enter; may be empty.
    std::string value;
    // The target control's label as the planner saw it.
    std::string label;
    // For navigate, the destination the planner expects.
    std::optional<std::string> url;
    // The planner asks that the user confirm the step.
    bool requiresApproval = false;
    // A short status for the user while the step runs.
    std::string message;

    // The proposal this step makes on the page it was planned on, or none
    // when it does not fit that page: another snapshot, a control the page
    // did not have, a disabled one or one under another label, an action the
    // control's kind does not take, or a destination on another site.
    std::optional<PageActionProposal> validatedAction(const BrowserAgentPage& page) const;

    // Both trimmed of white space and line breaks, then equal ignoring case
    // under the user's locale.
    static bool labelsMatch(std::string_view a, std::string_view b);

    // The address's host as a site: lower case, one leading "www." dropped;
    // the empty text for an address without a host or that does not parse.
    static std::string siteOf(const std::string& address);
    // Whether both addresses parse and are of one site, as a navigation
    // must be; and whether a click on a link with that destination (none,
    // or a script, opens nothing) stays on the page's site.
    static bool sameSite(const std::string& destination, const std::string& pageURL);
    static bool clickStaysOnSite(const std::optional<std::string>& linkURL, const std::string& pageURL);

    // Every key required but "url", which is left out when absent.
    nlohmann::json toJson() const;
    static tl::expected<BrowserAgentAction, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const BrowserAgentAction&, const BrowserAgentAction&) = default;
};

} // namespace orvane

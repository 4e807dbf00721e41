#pragma once

#include "models/Uuid.h"

#include <optional>
#include <string>

namespace orvane {

// Who set an agent run's goal: the user, whose prompt it is word for word,
// or the assistant, which put it in its own words or made it up (a page's
// text may have steered it there).
enum class BrowserControlProposer { user, assistant };

// The assistant asked to act on a tab; waits for the user's permission.
struct PendingBrowserControl {
    std::string goal;
    std::optional<Uuid> tabID;
    BrowserControlProposer proposer = BrowserControlProposer::assistant;

    friend bool operator==(const PendingBrowserControl&, const PendingBrowserControl&) = default;
};

} // namespace orvane

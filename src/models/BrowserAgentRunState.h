#pragma once

#include "models/PendingBrowserControl.h"
#include "models/Uuid.h"

#include <string>

namespace orvane {

// One agent run: its id (sent with every planner request), its goal, the
// tab it acts on, the assistant message it reports into, and who set the goal.
struct BrowserAgentRunState {
    Uuid runID;
    std::string goal;
    Uuid tabID;
    Uuid responseID;
    BrowserControlProposer proposer = BrowserControlProposer::assistant;

    friend bool operator==(const BrowserAgentRunState&, const BrowserAgentRunState&) = default;
};

} // namespace orvane

#pragma once

#include "models/Uuid.h"

#include <string>

namespace orvane {

// One agent run: its id (sent with every planner request), its goal, the
// tab it acts on and the assistant message it reports into.
struct BrowserAgentRunState {
    Uuid runID;
    std::string goal;
    Uuid tabID;
    Uuid responseID;
};

} // namespace orvane

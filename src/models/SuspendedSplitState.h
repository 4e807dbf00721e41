#pragma once

#include "models/SplitViewLayout.h"
#include "models/Uuid.h"

#include <vector>

namespace orvane {

// The split group a Space had when the window left it; kept in memory only.
struct SuspendedSplitState {
    std::vector<Uuid> tabIDs;
    std::vector<double> paneRatios;
    SplitViewLayout layout = SplitViewLayout::horizontal;
};

} // namespace orvane

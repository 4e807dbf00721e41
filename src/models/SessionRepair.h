#pragma once

#include "models/BrowserWindowState.h"
#include "platform/Date.h"

namespace orvane {

// Brings a workspace that was loaded, cut or replaced back to its invariants.
// Every defect has one rule that settles it; nothing is reported.
struct SessionRepair {
    // A state with no Space gets an unnamed one created at now.
    static BrowserWindowState repaired(BrowserWindowState state, Date now);
};

} // namespace orvane

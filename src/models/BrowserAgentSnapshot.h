#pragma once

#include "models/BrowserAgentControl.h"
#include "models/Uuid.h"

#include <vector>

namespace orvane {

// One snapshot of a page's controls, kept in memory only; its id is chosen
// by whoever asks for it.
struct BrowserAgentSnapshot {
    Uuid id;
    // In the order the page script listed them.
    std::vector<BrowserAgentControl> controls;

    friend bool operator==(const BrowserAgentSnapshot&, const BrowserAgentSnapshot&) = default;
};

} // namespace orvane

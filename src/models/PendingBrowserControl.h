#pragma once

#include "models/Uuid.h"

#include <optional>
#include <string>

namespace orvane {

// The assistant asked to act on a tab; waits for the user's permission.
struct PendingBrowserControl {
    std::string goal;
    std::optional<Uuid> tabID;
};

} // namespace orvane

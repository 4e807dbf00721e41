#pragma once

#include "models/TabLoadFailure.h"
#include "models/Uuid.h"

#include <optional>

namespace orvane {

// What a tab's page shows while the window is open and never stores: why it
// failed to load. `id` is the tab's.
struct TabPageState {
    Uuid id;
    std::optional<TabLoadFailure> loadFailure{};

    friend bool operator==(const TabPageState&, const TabPageState&) = default;
};

} // namespace orvane

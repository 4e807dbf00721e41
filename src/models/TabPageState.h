#pragma once

#include "models/TabLoadFailure.h"
#include "models/TabMediaState.h"
#include "models/Uuid.h"

#include <optional>

namespace orvane {

// What a tab's page shows while the window is open and never stores: whether
// and how far it loads, why it failed to load, the marks of its media and
// whether it reads as an article or shows as one. `id` is the tab's.
struct TabPageState {
    Uuid id;
    bool isLoading = false;
    double loadingProgress = 0; // 0 to 1
    std::optional<TabLoadFailure> loadFailure{};
    TabMediaMarks media{};
    bool isReaderAvailable = false;
    bool isReaderActive = false;

    friend bool operator==(const TabPageState&, const TabPageState&) = default;
};

} // namespace orvane

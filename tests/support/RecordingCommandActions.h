#pragma once

#include "models/BrowserCommandActions.h"

#include <string>
#include <vector>

namespace orvane::testing {

// A command bridge whose members record their name (and argument) when called:
// stands in for a window's store.
struct RecordingCommandActions {
    std::vector<std::string> calls;

    BrowserCommandActions make(bool flags = false);
};

} // namespace orvane::testing

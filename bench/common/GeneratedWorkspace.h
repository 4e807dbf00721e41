#pragma once

#include "models/BrowserWindowState.h"

namespace orvane::bench {

// A large workspace of the everyday kind: tabs spread over Spaces as
// favorites, pinned tabs, tabs in folders and regular tabs.
BrowserWindowState generatedWorkspace(int spaceCount = 30, int tabCount = 2000, int favoriteCount = 20);

} // namespace orvane::bench

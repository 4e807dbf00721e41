#pragma once

#include "models/BrowserWindowState.h"

namespace orvane::bench {

// A large workspace of the everyday kind: tabs spread over Spaces as
// favorites, pinned tabs, tabs in folders and regular tabs.
BrowserWindowState generatedWorkspace(int spaceCount = 30, int tabCount = 2000, int favoriteCount = 20);

// One Space whose tabs all sit in its regular section, as a long import leaves them.
BrowserWindowState oneSectionWorkspace(int tabCount);

// The workspace with tab n at the address `pagesPrefix` and n, a page of the
// benchmark's own server: a shown tab never loads an address that goes to
// the resolver.
BrowserWindowState servedWorkspace(const std::string& pagesPrefix, BrowserWindowState workspace);

} // namespace orvane::bench

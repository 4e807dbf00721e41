#pragma once

#include "views/ui/SymbolImage.h"

namespace orvane::views {

// A folder header's disclosure chevron: right when collapsed, down when
// expanded; an invisible chevron keeps its 9 x 18 place.
class SidebarDisclosureChevron : public SymbolImage {
public:
    SidebarDisclosureChevron(bool isExpanded, bool isVisible, double opacity = 1);
};

// The folder symbol of a folder header.
class SidebarFolderIcon : public SymbolImage {
public:
    SidebarFolderIcon();
};

} // namespace orvane::views

/*
 * Two fixed-size symbols for folder headers, both hidden from accessibility and fully set up at
 * construction.
 */
#include "views/sidebar/SidebarMarks.h"

#include "views/sidebar/SidebarStyle.h"

namespace orvane::views {

SidebarDisclosureChevron::SidebarDisclosureChevron(bool isExpanded, bool isVisible, double opacity)
    : SymbolImage("chevron.right", 9) {
    set_size_request(9, 18);
    // Opacity, not set_visible(false): GTK gives a hidden widget no space, which would shift
    // whatever stands beside the chevron.
    set_opacity(isVisible ? opacity : 0);
    hideFromAccessibility(*this);
    if (isExpanded) {
        // A quarter turn about the centre points it down.
        set_css_classes({"expanded"});
        set_name("sidebar-disclosure-expanded");
    }
}

SidebarFolderIcon::SidebarFolderIcon() : SymbolImage("folder", 15) {
    set_size_request(18, 18);
    hideFromAccessibility(*this);
}

} // namespace orvane::views

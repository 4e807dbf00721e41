#pragma once

#include "models/DeveloperToolbarControlKind.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The developer toolbar's shown controls as kept in one shared preference:
// "" means the default set, "none" means no controls, anything else is
// control ids joined by ",".
namespace DeveloperToolbarSelection {

inline constexpr DeveloperToolbarControlKind allKinds[] = {
    DeveloperToolbarControlKind::copyURL,     DeveloperToolbarControlKind::daruz,
    DeveloperToolbarControlKind::capturePage, DeveloperToolbarControlKind::developerTools,
    DeveloperToolbarControlKind::siteInfo,    DeveloperToolbarControlKind::inspectElement,
    DeveloperToolbarControlKind::extensions,  DeveloperToolbarControlKind::splitView};

// Only the working controls are implemented, and they are the defaults.
bool isImplemented(DeveloperToolbarControlKind kind);
// The default controls' ids in display order, joined by ",".
std::string defaultControlIDs();
// The stored pieces that name a control, in stored order (duplicates kept).
std::vector<std::string> selectedControlIDs(std::string_view stored);
bool isSelected(std::string_view stored, DeveloperToolbarControlKind kind);
// The controls shown, once each, in display order.
std::vector<DeveloperToolbarControlKind> visibleControls(std::string_view stored);
// The text to store after toggling one control.
std::string toggled(std::string_view stored, DeveloperToolbarControlKind kind);

} // namespace DeveloperToolbarSelection
} // namespace orvane

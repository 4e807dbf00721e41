#pragma once

#include "models/RawValueTable.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The developer toolbar's control kinds in the order the toolbar shows them;
// each identifier is the case name.
enum class DeveloperToolbarControlKind {
    copyURL,
    daruz,
    capturePage,
    developerTools,
    siteInfo,
    inspectElement,
    extensions,
    splitView
};

namespace DeveloperToolbarControlKinds {
inline constexpr const char* preferenceKey = "OrvaneDeveloperToolbarControlIDs";
inline constexpr RawValueTable<DeveloperToolbarControlKind, 8> table{{{
    {DeveloperToolbarControlKind::copyURL, "copyURL"},
    {DeveloperToolbarControlKind::daruz, "daruz"},
    {DeveloperToolbarControlKind::capturePage, "capturePage"},
    {DeveloperToolbarControlKind::developerTools, "developerTools"},
    {DeveloperToolbarControlKind::siteInfo, "siteInfo"},
    {DeveloperToolbarControlKind::inspectElement, "inspectElement"},
    {DeveloperToolbarControlKind::extensions, "extensions"},
    {DeveloperToolbarControlKind::splitView, "splitView"},
}}};
inline std::string rawValue(DeveloperToolbarControlKind kind) {
    return table.rawValue(kind);
}
// Exact, case-sensitive, untrimmed; nothing for any other text.
inline std::optional<DeveloperToolbarControlKind> fromRawValue(std::string_view text) {
    return table.fromRawValue(text);
}
} // namespace DeveloperToolbarControlKinds

} // namespace orvane

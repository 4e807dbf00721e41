#pragma once

#include <map>
#include <optional>
#include <string>

namespace orvane {

// The program's symbol names ("xmark", "chevron.up", …) and the bundled line
// icon that draws each; the icons live in resources/icons/<icon>.svg.
class SymbolIcons {
public:
    // The icon's file name without ".svg"; none for a name without an icon.
    static std::optional<std::string> iconName(const std::string& symbolName);
    static const std::map<std::string, std::string>& table();
};

} // namespace orvane

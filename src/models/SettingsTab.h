#pragma once

#include <string>
#include <vector>

namespace orvane {

// The tabs of the Settings window, in tab order.
enum class SettingsTab { general, spaces, search, privacy, sync, ask, shortcuts, icon, advanced };

namespace SettingsTabs {

const std::vector<SettingsTab>& allCases();
// Localised, except the assistant's name.
std::string title(SettingsTab tab);
const std::string& symbolName(SettingsTab tab);

} // namespace SettingsTabs

} // namespace orvane

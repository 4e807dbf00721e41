#pragma once

#include <string>

namespace orvane {

// Binds the "orvane" gettext domain; call once at start-up.
void initializeLocalization();

// The localised text for an English message id.
std::string tr(const char* english);
inline std::string tr(const std::string& english) { return tr(english.c_str()); }

} // namespace orvane

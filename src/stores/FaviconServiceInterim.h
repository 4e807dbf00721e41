#pragma once

#include "models/Url.h"

#include <optional>
#include <string>

namespace orvane::FaviconServiceInterim {

// Stands in until the favicon service lands: every address gets the globe.
inline std::string placeholderSymbol(const std::optional<Url>&) { return "globe"; }

} // namespace orvane::FaviconServiceInterim

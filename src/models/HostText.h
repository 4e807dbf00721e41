#pragma once

#include "models/Url.h"

#include <optional>
#include <string>

namespace orvane {

// The URL's host decoded and lowercased; nullopt without a host or when the
// decoded host is not UTF-8 text (a percent escape can make any bytes).
std::optional<std::string> lowercasedHost(const Url& url);

} // namespace orvane

#pragma once

#include "models/Url.h"

#include <optional>
#include <string>

namespace orvane {

// The texts of the developer site info popover for an address that may not
// have parsed.
namespace DeveloperSiteInfo {

std::string hostText(const std::optional<Url>& url);
std::string schemeText(const std::optional<Url>& url);
std::string portText(const std::optional<Url>& url);
std::string noteText(bool isLocalDevelopment);

} // namespace DeveloperSiteInfo
} // namespace orvane

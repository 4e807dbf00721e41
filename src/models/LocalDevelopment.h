#pragma once

#include "models/Url.h"

#include <string>

namespace orvane {

// Whether the URL points at this machine: localhost and *.localhost, ::1,
// 0.0.0.0, and IPv4 literals in 127.0.0.0/8. Other hosts that merely begin
// with "127." are not local.
bool isLocalDevelopment(const Url& url);

// The URL's text as the developer views show it: a bare root URL loses its
// trailing "/".
std::string localDevelopmentDisplayText(const Url& url);

} // namespace orvane

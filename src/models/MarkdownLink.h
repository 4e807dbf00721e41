#pragma once

#include "models/Url.h"

#include <string>

namespace orvane {

// "[title](address)" for pasting into Markdown. The title comes from the page,
// so "\", "[" and "]" in it are escaped and line breaks and other control
// characters become spaces; the address escapes "\", "(" and ")" and
// percent-encodes white space and "<", ">". Whatever the title holds, the
// link text stays the title and the target stays the address.
namespace MarkdownLink {

std::string escapedLinkText(const std::string& title);
std::string escapedDestination(const std::string& address);
std::string text(const std::string& title, const Url& url);

} // namespace MarkdownLink

} // namespace orvane

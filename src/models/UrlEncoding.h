#pragma once

#include "models/Url.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::UrlEncoding {

// Parses typed or scraped text as a URL the way a browser's parser does:
// characters a URL may not hold are percent-encoded (a space becomes "%20"),
// a non-ASCII host is IDNA-encoded, instead of rejecting the text. Text
// without a scheme gives no URL.
std::optional<Url> parseLeniently(std::string_view text);

// Resolves a reference (absolute, or relative to base) with the same leniency.
std::optional<Url> resolve(std::string_view reference, const Url& base);

// A query value or name percent-encoded so that a form reads it back as
// written: everything but the unreserved characters is escaped, "+" and "&"
// included, so "c++" stays "c++".
std::string encodeQueryComponent(std::string_view text);

// The items of a query in order, names and values decoded as forms do ("+" is
// a space). An item without "=" has no value; so does one whose escapes do
// not decode to UTF-8.
std::vector<std::pair<std::string, std::optional<std::string>>> queryItems(std::string_view query);

} // namespace orvane::UrlEncoding

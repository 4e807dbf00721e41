#pragma once

#include "models/Url.h"

#include <tl/expected.hpp>

#include <string>

namespace orvane {

class Preferences;

// Where the program reaches its hosted service: the API root named by the
// preference "Orvane.Cloud.BaseURL", by default the maker's own. Only https,
// or http to this computer (127.0.0.0/8, ::1, localhost), so that a session
// token never crosses a network in the clear.
namespace CloudServiceAddress {

inline constexpr const char* preferenceKey = "Orvane.Cloud.BaseURL";
inline constexpr const char* defaultAddress = "https://cloud.orvane.app/api";

// The address the text names, without a trailing "/", or the sentence
// that tells the user why the program will not connect to it.
tl::expected<Url, std::string> parse(const std::string& text);
// The preference's text, or the default when it is unset or not text.
std::string configured(const Preferences& preferences);

// 127.0.0.0/8 and ::1 as literals, and the name localhost.
bool isLoopbackHost(const std::string& host);
// scheme://host, and :port unless it is the scheme's default. Two
// addresses of one origin are one service.
std::string origin(const Url& url);
// The host, and :port when one is written: how messages name the service.
std::string displayName(const Url& url);

} // namespace CloudServiceAddress

} // namespace orvane

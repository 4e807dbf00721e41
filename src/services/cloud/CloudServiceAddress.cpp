/*
 * Turns the preference's text into a checked URL and derives from a URL the texts that identify
 * the service. The scheme and host rules are applied in parse, where each failure returns the same
 * translated sentence with the text as it was given. The origin and displayName functions check
 * nothing themselves.
 */
#include "services/cloud/CloudServiceAddress.h"

#include "platform/Localization.h"
#include "platform/Preferences.h"

#include <arpa/inet.h>

namespace orvane::CloudServiceAddress {

namespace {

std::optional<int> defaultPort(const std::string& scheme) {
    if (scheme == "https")
        return 443;
    if (scheme == "http")
        return 80;
    return std::nullopt;
}

// A colon marks an IPv6 literal, which needs brackets so that its own colons can't be taken for
// the port separator: ::1 with port 8080 becomes [::1]:8080.
std::string bracketed(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string refusal(const std::string& text) {
    return tr(
        "Orvane can’t use the service address “{address}”: it connects over https, or over http only to "
        "this computer (127.0.0.1, ::1 or localhost). Change “{key}” in the preferences file.",
        {{"address", text}, {"key", preferenceKey}});
}

} // namespace

tl::expected<Url, std::string> parse(const std::string& text) {
    auto url = Url::parse(text);
    // No user, query or fragment: nothing of the address but where it is.
    if (!url || !url->host() || url->host()->empty() || url->user() || url->query() || url->fragment())
        return tl::unexpected(refusal(text));
    const bool secure = url->scheme() == "https";
    if (!secure && !(url->scheme() == "http" && isLoopbackHost(*url->host())))
        return tl::unexpected(refusal(text));
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    auto normalised = Url::parse(trimmed);
    if (!normalised)
        return tl::unexpected(refusal(text));
    return *normalised;
}

std::string configured(const Preferences& preferences) {
    return preferences.string(preferenceKey).value_or(defaultAddress);
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1")
        return true;
    in_addr address{};
    // Only a complete dotted address passes, so a name such as 127.example.com is not loopback.
    if (inet_pton(AF_INET, host.c_str(), &address) != 1)
        return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

std::string origin(const Url& url) {
    std::string text = url.scheme() + "://" + bracketed(url.host().value_or(""));
    // A scheme without a known default compares against nothing, so its written port is kept.
    if (url.port() && url.port() != defaultPort(url.scheme()))
        text += ":" + std::to_string(*url.port());
    return text;
}

std::string displayName(const Url& url) {
    std::string text = bracketed(url.host().value_or(""));
    if (url.port())
        text += ":" + std::to_string(*url.port());
    return text;
}

} // namespace orvane::CloudServiceAddress

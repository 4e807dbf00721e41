/*
 * Decides from the lowercased host whether a URL is local, and trims a root URL's text for
 * display. Names are compared as strings, while IPv4 literals are parsed and judged by their first
 * byte.
 */
#include "models/LocalDevelopment.h"

#include "models/HostText.h"

#include <arpa/inet.h>

namespace orvane {

namespace {
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Dotted-quad literals only: a name like "127.example.com" is not an address.
bool isIPv4Loopback(const std::string& host) {
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1)
        return false;
    // s_addr is in network byte order; after ntohl the top byte is the first number, 127 for
    // 127.0.0.1.
    return (ntohl(address.s_addr) >> 24) == 127;
}
} // namespace

bool isLocalDevelopment(const Url& url) {
    auto lowered = lowercasedHost(url);
    if (!lowered)
        return false;
    const std::string& host = *lowered;
    // The dot in the suffix keeps a name like "mylocalhost" from matching.
    return host == "localhost" || endsWith(host, ".localhost") || host == "::1" || host == "0.0.0.0" ||
           isIPv4Loopback(host);
}

std::string localDevelopmentDisplayText(const Url& url) {
    std::string text = url.absoluteString();
    if (url.path() == "/" && !url.query() && !text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace orvane

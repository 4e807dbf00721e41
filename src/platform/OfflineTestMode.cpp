/*
 * Keeps HTTP sessions off the network in UI tests by pointing them at a proxy address that refuses
 * connections. apply() asks proxyAddress() for that address and stops if it is empty; otherwise it
 * gives the session a resolver built from the address and the directHosts() list. The port and the
 * host list are each worked out once, at first use, and kept for the life of the process.
 */
#include "platform/OfflineTestMode.h"

#include "platform/Paths.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <ifaddrs.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace orvane::OfflineTestMode {
namespace {

// A loopback port bound for the whole process and never listened on: a
// connection to it is refused at once, and no other program can take it.
int refusingPort() {
    // Port 0 in the zeroed address lets the kernel pick a free port, and getsockname() reads back
    // which one. The descriptor stays open on success, since closing it would give the port up.
    static const int port = [] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd >= 0)
                close(fd);
            // Port 9 (discard) is next to never served.
            return 9;
        }
        return int(ntohs(address.sin_port));
    }();
    return port;
}

} // namespace

std::string proxyAddress() {
    if (!Paths::isUITesting())
        return {};
    return "http://127.0.0.1:" + std::to_string(refusingPort());
}

const char* const* directHosts() {
    // Loopback, this machine's own addresses, and the names that never resolve.
    static const std::vector<std::string> hosts = [] {
        std::vector<std::string> found{"localhost", "127.0.0.0/8", "::1", "*.invalid"};
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return found;
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            const sockaddr* address = entry->ifa_addr;
            // An interface can be listed without an address, and other address families have no
            // text form here.
            if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
                continue;
            char text[INET6_ADDRSTRLEN] = {};
            const void* bytes =
                address->sa_family == AF_INET
                    ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                    : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
            if (inet_ntop(address->sa_family, bytes, text, sizeof text))
                found.emplace_back(text);
        }
        freeifaddrs(list);
        return found;
    }();
    // These pointers go into the strings of hosts, so that list must not change once built. The
    // final null marks the end for the resolver.
    static const std::vector<const char*> pointers = [] {
        std::vector<const char*> texts;
        for (const auto& host : hosts)
            texts.push_back(host.c_str());
        texts.push_back(nullptr);
        return texts;
    }();
    return pointers.data();
}

void apply(SoupSession* session) {
    const std::string proxy = proxyAddress();
    if (!session || proxy.empty())
        return;
    GProxyResolver* resolver = g_simple_proxy_resolver_new(proxy.c_str(), const_cast<char**>(directHosts()));
    soup_session_set_proxy_resolver(session, resolver);
    // The session keeps its own reference.
    g_object_unref(resolver);
}

} // namespace orvane::OfflineTestMode

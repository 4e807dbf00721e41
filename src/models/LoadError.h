#pragma once

#include <string>

typedef struct _GError GError;

namespace orvane {

// An error of the web engine or the network stack, as the names of its GLib
// error domain and its code (core does not see WebKit's headers).
struct LoadError {
    // g_quark_to_string of the domains the load-failure table knows.
    static constexpr const char* ioDomain = "g-io-error-quark";
    static constexpr const char* resolverDomain = "g-resolver-error-quark";
    static constexpr const char* tlsDomain = "g-tls-error-quark";
    static constexpr const char* webKitNetworkDomain = "WebKitNetworkError";
    static constexpr const char* webKitPolicyDomain = "WebKitPolicyError";

    // WebKitGTK's codes used by the table.
    static constexpr int webKitNetworkCancelled = 302;
    static constexpr int webKitPolicyFrameLoadInterrupted = 102;

    std::string domain{};
    int code = 0;
    std::string localizedDescription{};

    static LoadError fromGError(const GError& error);

    friend bool operator==(const LoadError&, const LoadError&) = default;
};

} // namespace orvane

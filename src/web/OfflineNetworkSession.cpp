/*
 * Sets the address from proxyAddress as a session's custom proxy, with directHosts as the
 * exceptions; a null session or an empty address changes nothing.
 */
#include "web/OfflineNetworkSession.h"

#include <webkit/webkit.h>

namespace orvane::OfflineTestMode {

void apply(WebKitNetworkSession* session) {
    const std::string proxy = proxyAddress();
    if (!session || proxy.empty())
        return;
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), directHosts());
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

} // namespace orvane::OfflineTestMode

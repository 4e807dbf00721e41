#include "platform/GObjectRef.h"
#include "platform/OfflineTestMode.h"
#include "support/TestEnvironment.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>

using namespace orvane;

namespace {

// Where a session's resolver sends an address: "direct://" or a proxy.
std::string routeOf(SoupSession* session, const char* address) {
    GProxyResolver* resolver = soup_session_get_proxy_resolver(session);
    if (!resolver)
        return "default";
    GError* error = nullptr;
    gchar** proxies = g_proxy_resolver_lookup(resolver, address, nullptr, &error);
    if (!proxies) {
        std::string message = error ? error->message : "no answer";
        g_clear_error(&error);
        return message;
    }
    std::string first = proxies[0] ? proxies[0] : "";
    g_strfreev(proxies);
    return first;
}

} // namespace

// In the test mode every outside host goes to a proxy that refuses at once, so
// no request asks the resolver or leaves the machine; this machine's own hosts,
// and the names that can never resolve, go direct.
TEST(OfflineTestModeTest, TheTestModeKeepsEveryRequestOnThisMachine) {
    orvane::testing::TestEnvironment env;
    env.setVariable("ORVANE_UI_TESTING", "1");
    const std::string proxy = OfflineTestMode::proxyAddress();
    ASSERT_EQ(proxy.rfind("http://127.0.0.1:", 0), 0u) << proxy;

    auto session = adoptGObject(soup_session_new());
    OfflineTestMode::apply(session.get());
    const struct {
        const char* address;
        bool direct;
    } cases[] = {
        {"https://www.apple.com/", false},     {"http://fixtures.orvane.test/home", false},
        {"https://site1.example/page", false}, {"http://127.0.0.1:8080/page", true},
        {"http://localhost:8080/", true},      {"http://[::1]:8080/", true},
        {"http://no..such.invalid/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(routeOf(session.get(), c.address), c.direct ? "direct://" : proxy) << c.address;

    // The proxy's port refuses at once rather than never answering.
    auto client = adoptGObject(g_socket_client_new());
    GError* error = nullptr;
    GSocketConnection* connection =
        g_socket_client_connect_to_uri(client.get(), proxy.c_str(), 0, nullptr, &error);
    EXPECT_EQ(connection, nullptr);
    EXPECT_TRUE(g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
        << (error ? error->message : "");
    g_clear_error(&error);
    if (connection)
        g_object_unref(connection);
}

TEST(OfflineTestModeTest, OutsideTheTestModeASessionKeepsTheSystemsProxies) {
    orvane::testing::TestEnvironment env;
    for (const char* value : {"true", "0"}) {
        env.setVariable("ORVANE_UI_TESTING", value);
        EXPECT_EQ(OfflineTestMode::proxyAddress(), "") << value;
        auto session = adoptGObject(soup_session_new());
        GProxyResolver* before = soup_session_get_proxy_resolver(session.get());
        OfflineTestMode::apply(session.get());
        EXPECT_EQ(soup_session_get_proxy_resolver(session.get()), before) << value;
    }
}

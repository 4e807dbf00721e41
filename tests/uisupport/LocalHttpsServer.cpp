/*
 * Serves one fixed page over TLS from a libsoup server on a free loopback port. The constructor
 * starts listening and reads back the address with the port the system chose; the handler answers
 * from the main context, so the main loop must run while a client waits.
 */
#include "uisupport/LocalHttpsServer.h"

#include <gtest/gtest.h>

#include <utility>

namespace orvane::testing {

LocalHttpsServer::LocalHttpsServer(GTlsCertificate* certificate, std::string body)
    : certificate_(certificate), body_(std::move(body)) {
    server_ = soup_server_new("tls-certificate", certificate_, nullptr);
    // A null path makes this the handler for every path. It is given the address of body_, which
    // must stay put while the server lives.
    soup_server_add_handler(
        server_, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
            const auto& body = *static_cast<const std::string*>(data);
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(),
                                             body.size());
        },
        &body_, nullptr);
    GError* error = nullptr;
    // A failure marks the test failed but does not stop it; url_ then stays empty.
    EXPECT_TRUE(soup_server_listen_local(
        server_, 0,
        static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS),
        &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    GSList* uris = soup_server_get_uris(server_);
    if (uris) {
        char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
        url_ = text;
        g_free(text);
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LocalHttpsServer::~LocalHttpsServer() {
    // The server goes first, while body_ still exists. The certificate's reference came from the
    // caller and is released here.
    g_clear_object(&server_);
    g_clear_object(&certificate_);
}

} // namespace orvane::testing

/*
 * Runs a libsoup server on a separate thread, which creates, uses and releases the GLib objects
 * itself. The constructor waits until that thread has stored the context, port and loop, so other
 * threads may read them from then on.
 */
#include "support/ThreadedHttpServer.h"

#include <future>

namespace orvane::testing {

ThreadedHttpServer::ThreadedHttpServer(SoupServerCallback handler, void* data) {
    // A mutex may only be unlocked by the thread that locked it.
    std::promise<void> ready;
    thread_ = std::thread([this, &ready, handler, data] {
        context_ = g_main_context_new();
        // Has to precede the listen call, as libsoup attaches its sources to the thread's default
        // context.
        g_main_context_push_thread_default(context_);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server, nullptr, handler, data, nullptr);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        soup_server_listen(server, address, static_cast<SoupServerListenOptions>(0), nullptr);
        g_object_unref(address);
        g_object_unref(loopback);
        GSList* uris = soup_server_get_uris(server);
        // Port 0 was requested, so the real port is read back; it stays 0 if listening failed.
        port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        loop_ = g_main_loop_new(context_, FALSE);
        ready.set_value();
        g_main_loop_run(loop_);
        soup_server_disconnect(server);
        g_object_unref(server);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    });
    ready.get_future().wait();
}

ThreadedHttpServer::~ThreadedHttpServer() {
    // Queued on the server's context, the quit runs inside the loop and is not lost if the loop
    // has yet to start.
    g_main_context_invoke(
        context_,
        +[](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
}

} // namespace orvane::testing

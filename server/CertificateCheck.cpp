/*
 * Runs both sides of a TLS handshake in this process over a connected socket pair and returns the
 * text of the first failure, or none. The two handshakes start on a private main context, which is
 * turned until both have reported to one shared state through the same callback. None is also the
 * answer when the pair or the client side cannot be set up, as that tells nothing about the
 * certificate.
 */
#include "CertificateCheck.h"

#include "platform/GObjectRef.h"

#include <sys/socket.h>
#include <unistd.h>

namespace orvane::cloud {

namespace {

// Sits on the stack of tlsHandshakeProblem, which must not return before pending is 0, since both
// callbacks write here. The sockets are borrowed from it.
struct Handshakes {
    int pending = 2;
    std::string failure;
    GSocket* sockets[2] = {};
};

void shaken(GObject* source, GAsyncResult* result, gpointer data) {
    auto* state = static_cast<Handshakes*>(data);
    GError* error = nullptr;
    if (!g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, &error)) {
        // Closing the sockets below makes the other handshake fail as well, so the first text is
        // kept as the one nearer the cause.
        if (state->failure.empty())
            state->failure = error->message;
        g_error_free(error);
        // The other side would wait for the failed one's next words.
        for (GSocket* socket : state->sockets)
            g_socket_close(socket, nullptr);
    }
    // Counted down after a failure too, or the loop waiting for 0 would not end.
    --state->pending;
}

} // namespace

std::optional<std::string> tlsHandshakeProblem(GTlsCertificate* certificate) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return std::nullopt;
    GError* error = nullptr;
    GObjectRef<GSocket> sockets[2];
    for (int i = 0; i < 2; ++i) {
        sockets[i] = adoptGObject(g_socket_new_from_fd(fds[i], &error));
        if (!sockets[i]) {
            g_clear_error(&error);
            // A GSocket owns its descriptor once it is made. The failed one is still ours to
            // close, and at i == 0 so is the second, not yet wrapped.
            close(fds[i]);
            if (i == 0)
                close(fds[1]);
            return std::nullopt;
        }
    }
    auto serverStream = adoptGObject(g_socket_connection_factory_create_connection(sockets[0].get()));
    auto clientStream = adoptGObject(g_socket_connection_factory_create_connection(sockets[1].get()));
    auto server =
        adoptGObject(g_tls_server_connection_new(G_IO_STREAM(serverStream.get()), certificate, &error));
    if (!server) {
        std::string message = error->message;
        g_error_free(error);
        return message;
    }
    auto client = adoptGObject(g_tls_client_connection_new(G_IO_STREAM(clientStream.get()), nullptr, &error));
    if (!client) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // Only the pair is checked here: whether clients trust the certificate
    // is theirs to say.
    g_signal_connect(client.get(), "accept-certificate",
                     G_CALLBACK(+[](GTlsConnection*, GTlsCertificate*, GTlsCertificateFlags,
                                    gpointer) -> gboolean { return TRUE; }),
                     nullptr);

    GLibPtr<GMainContext, g_main_context_unref> context(g_main_context_new());
    // An asynchronous call reports to the context that is the thread's default when it starts, so
    // this comes before both handshakes.
    g_main_context_push_thread_default(context.get());
    Handshakes state;
    state.sockets[0] = sockets[0].get();
    state.sockets[1] = sockets[1].get();
    auto cancellable = adoptGObject(g_cancellable_new());
    g_tls_connection_handshake_async(G_TLS_CONNECTION(server.get()), G_PRIORITY_DEFAULT, cancellable.get(),
                                     &shaken, &state);
    g_tls_connection_handshake_async(G_TLS_CONNECTION(client.get()), G_PRIORITY_DEFAULT, cancellable.get(),
                                     &shaken, &state);
    // A handshake that never ends is given up, and so reported.
    GLibPtr<GSource, g_source_unref> timeout(g_timeout_source_new_seconds(10));
    g_source_set_callback(
        timeout.get(),
        +[](gpointer cancellable) -> gboolean {
            // Both handshakes share this cancellable, and a cancelled one still calls shaken, so
            // pending reaches 0.
            g_cancellable_cancel(G_CANCELLABLE(cancellable));
            return G_SOURCE_REMOVE;
        },
        cancellable.get(), nullptr);
    g_source_attach(timeout.get(), context.get());
    while (state.pending > 0)
        g_main_context_iteration(context.get(), TRUE);
    g_source_destroy(timeout.get());
    g_main_context_pop_thread_default(context.get());
    if (state.failure.empty())
        return std::nullopt;
    return state.failure;
}

} // namespace orvane::cloud

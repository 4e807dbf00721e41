#pragma once

#include <libsoup/soup.h>
#include <sys/socket.h>

namespace orvane::testing {

// Answers a request by resetting its connection, as a failing server does.
inline void resetConnection(SoupServerMessage* message) {
    GSocket* socket = soup_server_message_get_socket(message);
    GIOStream* stream = soup_server_message_steal_connection(message);
    const linger abort{1, 0};
    setsockopt(g_socket_get_fd(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    g_io_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
}

} // namespace orvane::testing

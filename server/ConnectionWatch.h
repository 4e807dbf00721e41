#pragma once

#include "platform/GObjectRef.h"
#include "platform/ScopedSignalHandler.h"
#include "platform/ScopedSource.h"

#include <libsoup/soup.h>

#include <cstddef>
#include <memory>
#include <unordered_map>

namespace orvane::cloud {

// Closes the server's connections that libsoup 3.2 would keep for ever: one
// whose client closed it between two requests (libsoup's reader of the next
// request fails without telling the server, so the socket stays in
// CLOSE-WAIT), one that has had no request under way for the idle time, and
// one whose request's body has had no byte for that time.
// It follows each connection through the server's request signals and
// watches the socket of a connection that waits for its next request, at a
// priority above libsoup's own reader, so it sees the client's close first.
class ConnectionWatch {
public:
    ConnectionWatch(SoupServer* server, int idleTimeoutSeconds);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    std::size_t openConnections() const { return connections_.size(); }

private:
    struct Connection;
    static void requestStarted(SoupServer*, SoupServerMessage* message, gpointer data);
    static void requestEnded(SoupServer*, SoupServerMessage* message, gpointer data);
    static void requestAborted(SoupServer*, SoupServerMessage* message, gpointer data);
    static void gotHeaders(SoupServerMessage* message, gpointer data);
    static void gotChunk(SoupServerMessage* message, GBytes* chunk, gpointer data);
    static void gotBody(SoupServerMessage* message, gpointer data);
    static void disconnected(SoupServerMessage* message, gpointer data);
    static gboolean socketReady(gint fd, GIOCondition condition, gpointer data);

    Connection* find(SoupServerMessage* message);
    void follow(Connection& connection, SoupServerMessage* message);
    void watchSocket(Connection& connection);
    void sweep();
    // Takes the connection from the server and closes it.
    void close(GSocket* socket);

    SoupServer* server_;
    gint64 idleMicroseconds_;
    std::unordered_map<GSocket*, std::unique_ptr<Connection>> connections_;
    ScopedSignalHandler started_;
    ScopedSignalHandler finished_;
    ScopedSignalHandler aborted_;
    ScopedSource sweep_;
};

} // namespace orvane::cloud

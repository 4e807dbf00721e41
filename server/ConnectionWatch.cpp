#include "ConnectionWatch.h"

#include <glib-unix.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace orvane::cloud {

namespace {

// A TLS record this short can hold an alert (the client's close) but no
// request: the smallest request and a record's own bytes take more.
constexpr ssize_t shortestRequestRecord = 32;

// Whether libsoup keeps the connection for another request once this one is
// answered, by its own rule: HTTP/1.1 unless either side says "Connection:
// close", HTTP/1.0 only when the answer says "Keep-Alive".
bool keptForNextRequest(SoupServerMessage* message) {
    SoupMessageHeaders* request = soup_server_message_get_request_headers(message);
    SoupMessageHeaders* response = soup_server_message_get_response_headers(message);
    if (soup_message_headers_get_encoding(response) == SOUP_ENCODING_EOF)
        return false;
    if (soup_server_message_get_http_version(message) == SOUP_HTTP_1_0)
        return soup_message_headers_header_contains(response, "Connection", "Keep-Alive");
    return !soup_message_headers_header_contains(request, "Connection", "close") &&
           !soup_message_headers_header_contains(response, "Connection", "close");
}

} // namespace

struct ConnectionWatch::Connection {
    enum class State {
        waiting,    // for the next request; the socket is watched (not for the first request)
        handedOver, // bytes came while waiting; libsoup reads them
        reading,    // a request's head is arriving
        receiving,  // its body is arriving; quiet for the idle time, it is given up
        busy,       // a request is being answered
    };

    ConnectionWatch* watch = nullptr;
    GObjectRef<GSocket> socket;
    bool tls = false;
    State state = State::waiting;
    gint64 since = 0; // when the connection last became idle
    // The latest message of the connection: its signals tell when the
    // connection goes, and taking the connection goes through it.
    GObjectRef<SoupServerMessage> message;
    ScopedSignalHandler headersHandler;
    ScopedSignalHandler chunkHandler;
    ScopedSignalHandler bodyHandler;
    ScopedSignalHandler disconnectedHandler;
    ScopedSource socketWatch;
};

ConnectionWatch::ConnectionWatch(SoupServer* server, int idleTimeoutSeconds)
    : server_(server), idleMicroseconds_(gint64{idleTimeoutSeconds} * G_USEC_PER_SEC) {
    started_ = {server, g_signal_connect(server, "request-started", G_CALLBACK(&requestStarted), this)};
    finished_ = {server, g_signal_connect(server, "request-finished", G_CALLBACK(&requestEnded), this)};
    aborted_ = {server, g_signal_connect(server, "request-aborted", G_CALLBACK(&requestAborted), this)};
    guint interval = static_cast<guint>(std::clamp(idleTimeoutSeconds / 4, 1, 15));
    sweep_ = ScopedSource(g_timeout_add_seconds(
        interval,
        +[](gpointer data) -> gboolean {
            static_cast<ConnectionWatch*>(data)->sweep();
            return G_SOURCE_CONTINUE;
        },
        this));
}

ConnectionWatch::~ConnectionWatch() = default;

ConnectionWatch::Connection* ConnectionWatch::find(SoupServerMessage* message) {
    GSocket* socket = soup_server_message_get_socket(message);
    auto found = socket ? connections_.find(socket) : connections_.end();
    return found == connections_.end() ? nullptr : found->second.get();
}

void ConnectionWatch::follow(Connection& connection, SoupServerMessage* message) {
    connection.headersHandler = {};
    connection.chunkHandler = {};
    connection.bodyHandler = {};
    connection.disconnectedHandler = {};
    connection.message = refGObject(message);
    connection.headersHandler = {message,
                                 g_signal_connect(message, "got-headers", G_CALLBACK(&gotHeaders), this)};
    connection.chunkHandler = {message, g_signal_connect(message, "got-chunk", G_CALLBACK(&gotChunk), this)};
    connection.bodyHandler = {message, g_signal_connect(message, "got-body", G_CALLBACK(&gotBody), this)};
    connection.disconnectedHandler = {
        message, g_signal_connect(message, "disconnected", G_CALLBACK(&disconnected), this)};
}

// A new connection (its first message, before any byte is read) or the next
// request of a kept one (its first bytes have come).
void ConnectionWatch::requestStarted(SoupServer*, SoupServerMessage* message, gpointer data) {
    auto* self = static_cast<ConnectionWatch*>(data);
    GSocket* socket = soup_server_message_get_socket(message);
    if (!socket)
        return;
    auto& slot = self->connections_[socket];
    if (!slot) {
        slot = std::make_unique<Connection>();
        slot->watch = self;
        slot->socket = refGObject(socket);
        slot->tls = soup_server_is_https(self->server_);
        slot->since = g_get_monotonic_time();
        // Asked now, while the peer is there: libsoup asks again when the
        // connection is taken, and warns when the peer has gone by then.
        soup_server_message_get_remote_address(message);
        soup_server_message_get_local_address(message);
    } else {
        slot->state = Connection::State::reading;
        slot->socketWatch.reset();
    }
    self->follow(*slot, message);
}

// A client that stops sending in the middle of its body (gone without a
// word, or trickling nothing) would hold the connection for ever.
void ConnectionWatch::gotHeaders(SoupServerMessage* message, gpointer data) {
    if (auto* connection = static_cast<ConnectionWatch*>(data)->find(message)) {
        connection->state = Connection::State::receiving;
        connection->since = g_get_monotonic_time();
    }
}

void ConnectionWatch::gotChunk(SoupServerMessage* message, GBytes*, gpointer data) {
    if (auto* connection = static_cast<ConnectionWatch*>(data)->find(message);
        connection && connection->state == Connection::State::receiving)
        connection->since = g_get_monotonic_time();
}

void ConnectionWatch::gotBody(SoupServerMessage* message, gpointer data) {
    if (auto* connection = static_cast<ConnectionWatch*>(data)->find(message))
        connection->state = Connection::State::busy;
}

// The answer is sent. A kept connection now waits for its next request;
// one libsoup ends itself (the call said "Connection: close") is left to it:
// taking it from a message libsoup has finished would release that message
// twice.
void ConnectionWatch::requestEnded(SoupServer*, SoupServerMessage* message, gpointer data) {
    auto* self = static_cast<ConnectionWatch*>(data);
    auto* connection = self->find(message);
    if (!connection)
        return;
    if (!keptForNextRequest(message)) {
        self->connections_.erase(connection->socket.get());
        return;
    }
    connection->state = Connection::State::waiting;
    connection->since = g_get_monotonic_time();
    self->watchSocket(*connection);
}

// The request failed (the client went while sending it): libsoup ends the
// connection itself.
void ConnectionWatch::requestAborted(SoupServer*, SoupServerMessage* message, gpointer data) {
    auto* self = static_cast<ConnectionWatch*>(data);
    if (auto* connection = self->find(message))
        self->connections_.erase(connection->socket.get());
}

void ConnectionWatch::disconnected(SoupServerMessage* message, gpointer data) {
    auto* self = static_cast<ConnectionWatch*>(data);
    auto& connections = self->connections_;
    GSocket* socket = soup_server_message_get_socket(message);
    auto found = socket ? connections.find(socket) : connections.end();
    // A connection libsoup gave up itself (a request head larger than it
    // reads) has let go of its socket by now: its entry is found by its
    // message, or the sweep would later take a connection libsoup has ended.
    if (!socket)
        found = std::find_if(connections.begin(), connections.end(),
                             [&](const auto& entry) { return entry.second->message.get() == message; });
    if (found != connections.end() && found->second->message.get() == message)
        connections.erase(found);
}

void ConnectionWatch::watchSocket(Connection& connection) {
    auto condition = static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR | POLLRDHUP);
    // Above libsoup's reader: the close is seen before libsoup reads the end
    // of the stream and loses the connection.
    guint id = g_unix_fd_add_full(G_PRIORITY_HIGH, g_socket_get_fd(connection.socket.get()), condition,
                                  &ConnectionWatch::socketReady, &connection, nullptr);
    connection.socketWatch = ScopedSource(id);
}

// The source belongs to the connection, so the connection is there.
gboolean ConnectionWatch::socketReady(gint fd, GIOCondition, gpointer data) {
    Connection& connection = *static_cast<Connection*>(data);
    if (connection.state != Connection::State::waiting) {
        connection.socketWatch.reset();
        return G_SOURCE_REMOVE;
    }
    char peek[shortestRequestRecord];
    ssize_t got = recv(fd, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return G_SOURCE_CONTINUE;
    bool closing = got <= 0 || (connection.tls && got < shortestRequestRecord);
    if (closing) {
        // The source goes with the connection.
        connection.watch->close(connection.socket.get());
        return G_SOURCE_REMOVE;
    }
    // The next request: libsoup reads it and reports it started.
    connection.state = Connection::State::handedOver;
    connection.socketWatch.reset();
    return G_SOURCE_REMOVE;
}

void ConnectionWatch::sweep() {
    gint64 now = g_get_monotonic_time();
    std::vector<GSocket*> idle;
    for (auto& [socket, connection] : connections_)
        if (connection->state != Connection::State::busy && now - connection->since >= idleMicroseconds_)
            idle.push_back(socket);
    for (GSocket* socket : idle)
        close(socket);
}

void ConnectionWatch::close(GSocket* socket) {
    auto found = connections_.find(socket);
    if (found == connections_.end())
        return;
    // Taking the connection ends its entry (through "disconnected"); keep
    // what is needed meanwhile.
    GObjectRef<GSocket> held = found->second->socket;
    GObjectRef<SoupServerMessage> message = found->second->message;
    bool handedOver = found->second->state == Connection::State::handedOver;
    found->second->socketWatch.reset();
    GObjectRef<GIOStream> stream;
    // A connection whose last bytes libsoup read without starting a request
    // may have lost its reader already, and cannot be taken safely; its
    // socket is closed under it instead.
    if (!handedOver)
        stream = adoptGObject(soup_server_message_steal_connection(message.get()));
    connections_.erase(socket);
    g_socket_close(held.get(), nullptr);
}

} // namespace orvane::cloud

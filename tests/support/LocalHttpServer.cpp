/*
 * Serves canned or computed answers over real HTTP and remembers what was asked. A test registers
 * a handler per path; handle() receives each request, copies it into a Request, logs it, looks up
 * its path and sends back what the handler returns. The routes and the log share one mutex, so
 * they can be set and read from other threads than the one running the server's main context.
 */
#include "support/LocalHttpServer.h"

#include <glib/gstrfuncs.h>

#include <stdexcept>

namespace orvane::testing {

LocalHttpServer::LocalHttpServer() {
    server_ = soup_server_new(nullptr, nullptr);
    // With no path given, this one callback takes requests for any path, and the lookup in routes_
    // decides the answer.
    soup_server_add_handler(server_, nullptr, &LocalHttpServer::handle, this, nullptr);
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 asks the system for a free port, so servers in parallel test runs do not collide.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    g_object_unref(loopback);
    if (!soup_server_listen(server_, address, static_cast<SoupServerListenOptions>(0), &error)) {
        std::string message = error->message;
        g_error_free(error);
        g_object_unref(address);
        throw std::runtime_error("cannot listen: " + message);
    }
    g_object_unref(address);
    // The port actually chosen is known only after listening, so it is read back from the server's
    // own address.
    GSList* uris = soup_server_get_uris(server_);
    if (uris)
        port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LocalHttpServer::~LocalHttpServer() {
    // Stops listening and closes the open connections before the reference is given up, as the
    // callback holds a pointer to this object.
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

void LocalHttpServer::route(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    // Registering a path again replaces its handler, so a test can change a page between two
    // loads.
    routes_[path] = std::move(handler);
}

void LocalHttpServer::serve(const std::string& path, std::string body, std::string contentType, int status) {
    Response response;
    response.status = status;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    // The lambda keeps its own copy of the response, so each request gets the same page however
    // often it is asked for.
    route(path, [response](const Request&) { return response; });
}

void LocalHttpServer::serveCacheable(const std::string& path, std::string body, std::string contentType) {
    Response response;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    response.headers["Cache-Control"] = "max-age=3600";
    route(path, [response](const Request&) { return response; });
}

std::string LocalHttpServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int LocalHttpServer::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    // The query is kept apart from the path, so requests for "/page?x=1" and "/page" both count
    // towards "/page", whatever their method.
    for (auto& request : requests_)
        if (request.path == path)
            ++count;
    return count;
}

void LocalHttpServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                             gpointer data) {
    auto* self = static_cast<LocalHttpServer*>(data);
    Request request;
    request.method = soup_server_message_get_method(message);
    request.path = path;
    GUri* uri = soup_server_message_get_uri(message);
    // The query is null when the address has none, and the field then stays empty.
    if (const char* query = g_uri_get_query(uri))
        request.query = query;
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char *name = nullptr, *value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        gchar* lower = g_ascii_strdown(name, -1);
        // Lower-case names make lookups independent of the client's spelling; if a header is
        // repeated, the last value stays.
        request.headers[lower] = value;
        g_free(lower);
    }
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body && body->length > 0)
        request.body.assign(body->data, static_cast<std::size_t>(body->length));

    // The handler is copied out and called after the lock is released, so it may itself call
    // route() or requests(), which take the same mutex.
    Handler handler;
    {
        std::lock_guard lock(self->mutex_);
        // Logged before the lookup, so requests answered with 404 are counted too.
        self->requests_.push_back(request);
        auto it = self->routes_.find(request.path);
        if (it != self->routes_.end())
            handler = it->second;
    }
    Response response;
    if (handler) {
        response = handler(request);
    } else {
        response.status = 404;
        response.body = "not found";
        response.contentType = "text/plain";
    }
    SoupMessageHeaders* out = soup_server_message_get_response_headers(message);
    for (auto& [key, val] : response.headers)
        soup_message_headers_replace(out, key.c_str(), val.c_str());
    soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
    // Set after the other headers, so contentType wins over a Content-Type among them. The body is
    // copied because response ends with this call.
    soup_server_message_set_response(message, response.contentType.c_str(), SOUP_MEMORY_COPY,
                                     response.body.data(), response.body.size());
}

} // namespace orvane::testing

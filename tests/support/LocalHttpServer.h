#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::testing {

// A libsoup server on 127.0.0.1 with a port the system picks; it runs on the
// default main context, so tests spin the loop while a client talks to it.
class LocalHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string query;
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
    };
    struct Response {
        int status = 200;
        std::string contentType = "text/html; charset=utf-8";
        std::string body;
        std::map<std::string, std::string> headers;
    };
    using Handler = std::function<Response(const Request&)>;

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Exact path; unregistered paths answer 404.
    void route(const std::string& path, Handler handler);
    // A fixed page.
    void serve(const std::string& path, std::string body,
               std::string contentType = "text/html; charset=utf-8", int status = 200);
    // A fixed page that any cache may keep for an hour.
    void serveCacheable(const std::string& path, std::string body, std::string contentType);

    int port() const { return port_; }
    std::string baseURL() const; // "http://127.0.0.1:<port>"
    std::string url(const std::string& path) const { return baseURL() + path; }

    std::vector<Request> requests() const;
    int requestCount(const std::string& path) const;

    SoupServer* server() const { return server_; }

private:
    static void handle(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer);

    SoupServer* server_ = nullptr;
    int port_ = 0;
    std::map<std::string, Handler> routes_;
    std::vector<Request> requests_;
    mutable std::mutex mutex_;
};

} // namespace orvane::testing

#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <string>

namespace orvane::testing {

// An HTTPS server on 127.0.0.1 (port 0) that answers every path with one
// HTML body, under the certificate the test gives it (the server keeps it).
class LocalHttpsServer {
public:
    LocalHttpsServer(GTlsCertificate* certificate, std::string body);
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    GTlsCertificate* certificate() const { return certificate_; }
    // Empty when the server could not listen.
    const std::string& url() const { return url_; }

private:
    GTlsCertificate* certificate_ = nullptr;
    SoupServer* server_ = nullptr;
    std::string body_;
    std::string url_;
};

} // namespace orvane::testing

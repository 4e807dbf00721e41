#pragma once

#include <libsoup/soup.h>

#include <string>
#include <thread>

namespace orvane::testing {

// A libsoup server on 127.0.0.1 (a port the system picks) that runs on a
// thread and main context of its own, so it answers while the test blocks
// in a call or drives load. The handler runs on that thread.
class ThreadedHttpServer {
public:
    ThreadedHttpServer(SoupServerCallback handler, void* data);
    ~ThreadedHttpServer();
    ThreadedHttpServer(const ThreadedHttpServer&) = delete;
    ThreadedHttpServer& operator=(const ThreadedHttpServer&) = delete;

    int port() const { return port_; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    int port_ = 0;
};

} // namespace orvane::testing

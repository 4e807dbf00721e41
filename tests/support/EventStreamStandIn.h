#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing {

// An HTTP server on 127.0.0.1 (a port the system picks) that answers every
// request with the answer set last, written byte for byte as given: an
// event stream in chunked pieces that ends as it should, breaks off, or
// waits until released; or a whole body with its status. It records what
// it was sent. Runs on threads of its own, so a client on the main loop
// talks to it while the test spins the loop.
class EventStreamStandIn {
public:
    struct Request {
        std::string method;
        std::string path;  // without the query
        std::string query; // without "?"
        // Names in lower case, in the order sent.
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        // The first header of that (lower-case) name, or empty.
        std::string header(const std::string& name) const;
        bool hasHeader(const std::string& name) const;
    };
    enum class End {
        complete,         // the last chunk, as the stream ends
        breakOff,         // the connection closes in the middle of the body
        lastChunkMissing, // it closes after whole chunks, without the last one
        hold,             // the connection stays open until release()
    };
    struct Answer {
        int status = 200;
        std::string contentType = "text/event-stream";
        // Written one chunk each, in order.
        std::vector<std::string> pieces;
        End end = End::complete;
        // Waited before each piece after the first.
        std::chrono::microseconds pause{0};
    };

    EventStreamStandIn();
    ~EventStreamStandIn();
    EventStreamStandIn(const EventStreamStandIn&) = delete;
    EventStreamStandIn& operator=(const EventStreamStandIn&) = delete;

    void answer(Answer answer);
    // A whole body with a Content-Length: its own, or a larger one, as a
    // connection that closes before the end would leave it.
    void answerBody(int status, std::string contentType, std::string body,
                    std::optional<std::size_t> announcedLength = std::nullopt);
    // Lets held connections close.
    void release();

    int port() const { return port_; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Request> requests() const;
    // Connections whose answer has been written to the end (or broken off).
    int finishedConnections() const;
    // Connections the client closed while the answer was held.
    int closedByClient() const;

    // A request as this stand-in receives it: what a raw client sends to read
    // the same bytes without HTTP's client in the way.
    static std::string rawRequest(const std::string& path, const std::string& body);

private:
    void acceptLoop();
    void serve(int fd);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Answer answer_;
    bool wholeBody_ = false;
    std::optional<std::size_t> announcedLength_;
    bool released_ = false;
    bool stopping_ = false;
    int active_ = 0;
    int finished_ = 0;
    int closedByClient_ = 0;
    std::vector<Request> requests_;
    std::thread acceptor_;
};

} // namespace orvane::testing

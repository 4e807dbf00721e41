/*
 * Plays an HTTP/1.1 server over raw sockets, so that a test controls each byte of the answer,
 * including broken endings that a real server library would not produce. One thread accepts
 * connections and hands each to a detached thread, which reads a single request, records it,
 * copies the current answer and writes it before the connection closes. The mutex guards the
 * answer, the records and the counters shared by these threads and the test. The condition
 * variable wakes held connections on release and the destructor when the last connection thread is
 * done.
 */
#include "support/EventStreamStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace orvane::testing {

namespace {

// send may take only part of the bytes, so the loop continues from what was written. MSG_NOSIGNAL
// turns a write to a closed connection into a false result instead of a SIGPIPE that would end the
// test program.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::string lowercase(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Chunk sizes are written in hexadecimal without a prefix: 26 bytes give "1a".
std::string hex(std::size_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%zx", value);
    return buffer;
}

} // namespace

std::string EventStreamStandIn::Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (key == name)
            return value;
    return {};
}

bool EventStreamStandIn::Request::hasHeader(const std::string& name) const {
    // Tells a header sent with an empty value from one not sent at all, which header() cannot do.
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& entry) { return entry.first == name; });
}

EventStreamStandIn::EventStreamStandIn() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
        throw std::runtime_error("the stand-in cannot listen");
    // Binding with port 0 made the system choose, so the chosen port is read back from the socket.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, since the loop uses listener_ at once. The socket already listens, so a client
    // may connect as soon as the constructor returns.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

EventStreamStandIn::~EventStreamStandIn() {
    {
        // The order matters. The flags come first, so that the acceptor finds stopping_ set when
        // shutdown makes its accept fail, and held connections find released_ set. The listener is
        // closed only after the join, so its number cannot be reused while the acceptor still has
        // it.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        released_ = true;
    }
    changed_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    std::unique_lock lock(mutex_);
    // The connection threads are detached and use this object's members, so it must outlive them.
    // After the join no new ones can start, so active_ can only fall.
    changed_.wait(lock, [this] { return active_ == 0; });
}

void EventStreamStandIn::answer(Answer answer) {
    // Affects requests read from now on; a connection already being answered works from its own
    // copy. Clearing released_ makes a new held answer wait for its own release().
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
    wholeBody_ = false;
    released_ = false;
}

void EventStreamStandIn::answerBody(int status, std::string contentType, std::string body,
                                    std::optional<std::size_t> announcedLength) {
    std::lock_guard lock(mutex_);
    // The body becomes the single piece that serve takes with front(). The End value has no effect
    // here, because the whole-body path returns before looking at it.
    answer_ = Answer{status, std::move(contentType), {std::move(body)}, End::complete, {}};
    wholeBody_ = true;
    announcedLength_ = announcedLength;
}

void EventStreamStandIn::release() {
    {
        // The flag stays set until the next answer(), so a connection that reaches its hold after
        // this call passes straight through.
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<EventStreamStandIn::Request> EventStreamStandIn::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, as connection threads may append to the list once the lock is gone.
    return requests_;
}

int EventStreamStandIn::finishedConnections() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

int EventStreamStandIn::closedByClient() const {
    std::lock_guard lock(mutex_);
    return closedByClient_;
}

std::string EventStreamStandIn::rawRequest(const std::string& path, const std::string& body) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Blocks in accept4 until a client connects or the destructor shuts the listener down. A failure
// while not stopping is retried.
void EventStreamStandIn::acceptLoop() {
    for (;;) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // Counted before the thread exists; if the thread counted itself, the destructor could
            // see 0 and finish before it had started.
            ++active_;
        }
        std::thread([this, fd] {
            serve(fd);
            ::close(fd);
            // Notifying under the lock keeps the destructor from waking and destroying changed_
            // while notify_all is still running.
            std::lock_guard lock(mutex_);
            --active_;
            changed_.notify_all();
        }).detach();
    }
}

void EventStreamStandIn::serve(int fd) {
    // Turns off the delay that gathers small writes, so that short pieces leave as they are
    // written.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string received;
    std::size_t headerEnd = std::string::npos;
    char buffer[16384];
    // The headers may come in several reads, and the last read may already hold the start of the
    // body. A client that leaves before the blank line is not recorded.
    while ((headerEnd = received.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    Request request;
    std::string head = received.substr(0, headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    std::size_t space = requestLine.find(' ');
    request.method = requestLine.substr(0, space);
    // The target lies between the first and the last space. For "POST /a?b=1 HTTP/1.1" these are
    // at 4 and 11, so 6 characters from position 5 give "/a?b=1", which splits into path "/a" and
    // query "b=1".
    std::string target = requestLine.substr(space + 1, requestLine.rfind(' ') - space - 1);
    std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos)
        request.query = target.substr(question + 1);
    std::size_t contentLength = 0;
    // With a request line and no headers lineEnd is npos, and start would wrap round to 1; the
    // check on lineEnd skips the loop in that case.
    for (std::size_t start = lineEnd + 2; lineEnd != std::string::npos && start < head.size();) {
        std::size_t end = head.find("\r\n", start);
        std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = lowercase(line.substr(0, colon));
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            if (name == "content-length")
                contentLength = std::stoul(value);
            request.headers.emplace_back(std::move(name), std::move(value));
        }
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    // Takes the body bytes that came along with the headers; the loop then reads up to the
    // announced length. Without a Content-Length nothing more is read.
    request.body = received.substr(headerEnd + 4);
    while (request.body.size() < contentLength) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    Answer answer;
    bool wholeBody = false;
    std::optional<std::size_t> announcedLength;
    {
        // The request is recorded before any byte of the answer goes out, so a client that has
        // seen the answer can rely on finding it in requests(). Copying under the same lock lets
        // the slow writing run without it.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        answer = answer_;
        wholeBody = wholeBody_;
        announcedLength = announcedLength_;
    }

    std::string status = "HTTP/1.1 " + std::to_string(answer.status) +
                         " Stand-in\r\nContent-Type: " + answer.contentType + "\r\nConnection: close\r\n";
    if (wholeBody) {
        const std::string& body = answer.pieces.front();
        // With a body of 10 bytes and an announced length of 50, the client still expects 40 when
        // the connection closes.
        writeAll(fd, status + "Content-Length: " + std::to_string(announcedLength.value_or(body.size())) +
                         "\r\n\r\n" + body);
        std::lock_guard lock(mutex_);
        ++finished_;
        return;
    }
    if (!writeAll(fd, status + "Transfer-Encoding: chunked\r\n\r\n"))
        return;
    for (std::size_t i = 0; i < answer.pieces.size(); ++i) {
        if (i > 0 && answer.pause.count() > 0)
            std::this_thread::sleep_for(answer.pause);
        const auto& piece = answer.pieces[i];
        bool last = i + 1 == answer.pieces.size();
        if (last && answer.end == End::breakOff) {
            // A chunk that promises more than comes before the close.
            writeAll(fd, hex(piece.size() + 100) + "\r\n" + piece);
            break;
        }
        // Each piece must be non-empty: a chunk of size 0 is what marks the end of the stream.
        if (!writeAll(fd, hex(piece.size()) + "\r\n" + piece + "\r\n"))
            return;
    }
    if (answer.end == End::hold) {
        // Until released, or until the client goes away.
        for (;;) {
            {
                // Waits in steps of 20 ms, because the condition variable cannot report a client's
                // close. The lock ends with this block, so the socket is checked without it.
                std::unique_lock lock(mutex_);
                if (changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return released_; }))
                    break;
            }
            pollfd poll{fd, POLLIN, 0};
            // recv giving 0 means that the client closed its side; any bytes it sends are read and
            // dropped. Such a connection counts in closedByClient_ and not in finished_.
            if (::poll(&poll, 1, 0) > 0 && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0) {
                std::lock_guard lock(mutex_);
                ++closedByClient_;
                return;
            }
        }
    } else if (answer.end == End::complete) {
        writeAll(fd, "0\r\n\r\n");
    }
    // Reached by complete, broken-off and released answers alike; a released one closes without
    // the last chunk.
    std::lock_guard lock(mutex_);
    ++finished_;
}

} // namespace orvane::testing

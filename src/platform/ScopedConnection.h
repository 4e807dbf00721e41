#pragma once

#include <sigc++/connection.h>

#include <utility>

namespace orvane {

// One signal connection, cut when the holder goes, is reset or takes another
// one. sigc++ 3 has no such holder; a plain sigc::connection stays connected
// until someone remembers to disconnect it.
class ScopedConnection {
public:
    ScopedConnection() = default;
    // Implicit, so `member_ = signal.connect(...)` reads as it did.
    ScopedConnection(sigc::connection connection) : connection_(std::move(connection)) {}
    ~ScopedConnection() { disconnect(); }

    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ScopedConnection(ScopedConnection&& other) noexcept : connection_(other.release()) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            connection_ = other.release();
        }
        return *this;
    }

    bool connected() const { return connection_.connected(); }
    void disconnect() { connection_.disconnect(); }
    void block(bool shouldBlock = true) { connection_.block(shouldBlock); }
    void unblock() { connection_.unblock(); }

    // Hands the connection over without cutting it.
    [[nodiscard]] sigc::connection release() { return std::exchange(connection_, sigc::connection()); }

private:
    sigc::connection connection_;
};

} // namespace orvane

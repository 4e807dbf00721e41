/*
 * Gives tests a plain client socket on the loopback interface; the caller owns the returned
 * descriptor and must close it.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace orvane::testing {

// A blocking TCP connection to 127.0.0.1:port (no Nagle delay), or -1.
inline int connectToLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Network byte order: port 8080 (0x1F90) goes out as the bytes 1F 90.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    // Small writes are sent at once instead of being gathered.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace orvane::testing

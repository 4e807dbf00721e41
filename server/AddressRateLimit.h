#pragma once

#include <glib.h>

#include <string>
#include <unordered_map>

namespace orvane::cloud {

// So many calls per client address and minute, refilled evenly over the
// minute (a token bucket). Kept in memory on the main loop; each service
// counts its own calls.
class AddressRateLimit {
public:
    // perMinute 0: every call is allowed.
    explicit AddressRateLimit(int perMinute) : perMinute_(perMinute) {}

    // Counts a call; false when the address has used up its calls.
    bool allow(const std::string& address, gint64 nowMicroseconds);

private:
    struct Bucket {
        double calls = 0;
        gint64 updated = 0;
    };
    int perMinute_;
    std::unordered_map<std::string, Bucket> buckets_;
    gint64 swept_ = 0;
};

} // namespace orvane::cloud

#include "AddressRateLimit.h"

#include <algorithm>

namespace orvane::cloud {

namespace {

constexpr double minute = 60.0 * G_USEC_PER_SEC;

} // namespace

bool AddressRateLimit::allow(const std::string& address, gint64 now) {
    if (perMinute_ <= 0)
        return true;
    double capacity = perMinute_;
    // Addresses whose bucket has filled up again are forgotten, so the table
    // holds only the last minute's callers.
    if (now - swept_ > minute) {
        std::erase_if(buckets_, [&](const auto& entry) { return now - entry.second.updated > minute; });
        swept_ = now;
    }
    auto [found, added] = buckets_.try_emplace(address, Bucket{capacity, now});
    Bucket& bucket = found->second;
    bucket.calls =
        std::min(capacity, bucket.calls + static_cast<double>(now - bucket.updated) / minute * capacity);
    bucket.updated = now;
    if (bucket.calls < 1)
        return false;
    bucket.calls -= 1;
    return true;
}

} // namespace orvane::cloud

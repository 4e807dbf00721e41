#pragma once

#include <functional>
#include <memory>

namespace orvane {

// Reports whether the network is usable, first soon after start and then on
// every change. Reports arrive on the main loop; none after cancel().
class NetworkPathMonitor {
public:
    using Handler = std::function<void(bool isSatisfied)>;

    virtual ~NetworkPathMonitor() = default;
    virtual void start(Handler handler) = 0;
    virtual void cancel() = 0;
    // The network's state now, whether or not the monitor was started.
    virtual bool isSatisfied() const = 0;

    // The system's monitor (GIO's network monitor).
    static std::unique_ptr<NetworkPathMonitor> makeSystemMonitor();
};

} // namespace orvane

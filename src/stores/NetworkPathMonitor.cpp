#include "stores/NetworkPathMonitor.h"

#include "platform/ScopedConnection.h"

#include <giomm/networkmonitor.h>
#include <glibmm/main.h>

namespace orvane {
namespace {

// GIO's own monitor, with a reference of ours: giomm's get_default() hands
// out the singleton without one, and dropping that RefPtr would free it.
Glib::RefPtr<Gio::NetworkMonitor> systemMonitor() {
    return Glib::wrap(g_network_monitor_get_default(), true);
}

class GioNetworkPathMonitor : public NetworkPathMonitor {
public:
    ~GioNetworkPathMonitor() override { cancel(); }

    void start(Handler handler) override {
        cancel();
        auto monitor = systemMonitor();
        handler_ = std::make_shared<Handler>(std::move(handler));
        changed_ = monitor->signal_network_changed().connect(
            [handler = handler_](bool available) { (*handler)(available); });
        // The current state, as the first report.
        initial_ = Glib::signal_idle().connect([handler = handler_, monitor] {
            (*handler)(monitor->get_network_available());
            return false;
        });
    }

    void cancel() override {
        changed_.disconnect();
        initial_.disconnect();
        handler_.reset();
    }

    bool isSatisfied() const override { return systemMonitor()->get_network_available(); }

private:
    std::shared_ptr<Handler> handler_;
    ScopedConnection changed_;
    ScopedConnection initial_;
};

} // namespace

std::unique_ptr<NetworkPathMonitor> NetworkPathMonitor::makeSystemMonitor() {
    return std::make_unique<GioNetworkPathMonitor>();
}

} // namespace orvane

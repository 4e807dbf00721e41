#pragma once

#include <nlohmann/json.hpp>
#include <sigc++/sigc++.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvane {

struct Notification {
    std::string name;
    nlohmann::json userInfo;
    const void* sender = nullptr;
};

// In-process notifications by name ("Orvane.BrowsingDataDidClear" and so on).
// Observers run on the thread that posts; postOnMainLoop hops to the GLib main
// context first, for workers.
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    using Handler = std::function<void(const Notification&)>;
    // Disconnect the returned connection (or keep it in a scoped_connection).
    sigc::connection observe(const std::string& name, Handler handler);

    void post(const std::string& name, nlohmann::json userInfo = nullptr, const void* sender = nullptr);
    void postOnMainLoop(const std::string& name, nlohmann::json userInfo = nullptr,
                        const void* sender = nullptr);

private:
    std::map<std::string, sigc::signal<void(const Notification&)>> signals_;
    std::mutex mutex_;
};

} // namespace orvane

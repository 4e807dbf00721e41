#include "platform/NotificationCenter.h"

#include <glib.h>

namespace orvane {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

sigc::connection NotificationCenter::observe(const std::string& name, Handler handler) {
    std::lock_guard lock(mutex_);
    return signals_[name].connect(std::move(handler));
}

void NotificationCenter::post(const std::string& name, nlohmann::json userInfo, const void* sender) {
    sigc::signal<void(const Notification&)> signal;
    {
        std::lock_guard lock(mutex_);
        auto it = signals_.find(name);
        if (it == signals_.end())
            return;
        signal = it->second; // sigc signals share their slot list; emitting outside the lock
    }
    signal.emit(Notification{name, std::move(userInfo), sender});
}

void NotificationCenter::postOnMainLoop(const std::string& name, nlohmann::json userInfo,
                                        const void* sender) {
    // An idle source rather than an invoke: the post must never run on the
    // calling worker, even when no loop is running yet.
    auto* note = new Notification{name, std::move(userInfo), sender};
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* n = static_cast<Notification*>(data);
            NotificationCenter::defaultCenter().post(n->name, n->userInfo, n->sender);
            return G_SOURCE_REMOVE;
        },
        note, [](gpointer data) { delete static_cast<Notification*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

} // namespace orvane

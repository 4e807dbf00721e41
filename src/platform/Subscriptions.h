#pragma once

#include "platform/ScopedConnection.h"
#include "platform/ScopedSignalHandler.h"

#include <sigc++/connection.h>

#include <functional>
#include <vector>

namespace orvane {

// What one object listens to: its signal connections, GObject signal
// handlers and whatever else it must undo, released together when the
// holder goes or release() is called. A view calls releaseWhenDisposed() on
// itself so that nothing reaches it between GTK's disposal and its C++
// destructor, which for a managed widget runs only after finalization.
class Subscriptions {
public:
    Subscriptions() = default;
    ~Subscriptions() { release(); }
    Subscriptions(const Subscriptions&) = delete;
    Subscriptions& operator=(const Subscriptions&) = delete;

    void add(sigc::connection connection) { connections_.emplace_back(std::move(connection)); }
    Subscriptions& operator+=(sigc::connection connection) {
        add(std::move(connection));
        return *this;
    }
    void add(ScopedSignalHandler handler) { handlers_.push_back(std::move(handler)); }
    // Run once on release, after the connections are cut.
    void onRelease(std::function<void()> undo) { undo_.push_back(std::move(undo)); }

    // Releases everything when the widget (any gtkmm widget) is disposed.
    template <class Widget> void releaseWhenDisposed(Widget& widget) {
        disposed_ = widget.signal_destroy().connect([this] { release(); });
    }

    void release();
    bool empty() const { return connections_.empty() && handlers_.empty() && undo_.empty(); }

private:
    std::vector<ScopedConnection> connections_;
    std::vector<ScopedSignalHandler> handlers_;
    std::vector<std::function<void()>> undo_;
    ScopedConnection disposed_;
};

} // namespace orvane

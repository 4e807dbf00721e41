#pragma once

#include <glib-object.h>

#include <memory>

namespace orvane {

// One handler of a GObject's signal (the id g_signal_connect returns),
// disconnected when the holder goes or is reset. The holder keeps no
// reference: once the object is finalized there is nothing left to disconnect.
class ScopedSignalHandler {
public:
    ScopedSignalHandler() = default;
    ScopedSignalHandler(gpointer object, gulong handlerID);
    // Connects the callback to the object's signal and holds the handler.
    static ScopedSignalHandler connect(gpointer object, const char* signal, GCallback callback, gpointer data,
                                       GConnectFlags flags = GConnectFlags(0));
    ~ScopedSignalHandler() { disconnect(); }

    ScopedSignalHandler(ScopedSignalHandler&&) noexcept = default;
    ScopedSignalHandler& operator=(ScopedSignalHandler&& other) noexcept;
    ScopedSignalHandler(const ScopedSignalHandler&) = delete;
    ScopedSignalHandler& operator=(const ScopedSignalHandler&) = delete;

    bool connected() const;
    void disconnect();
    // The object the handler is connected to, while it lives.
    gpointer object() const { return handler_ ? handler_->object : nullptr; }

private:
    struct Handler {
        gpointer object = nullptr; // cleared by GLib when the object is finalized
        gulong id = 0;
        ~Handler();
    };
    std::unique_ptr<Handler> handler_; // on the heap: GLib keeps the address of its object field
};

} // namespace orvane

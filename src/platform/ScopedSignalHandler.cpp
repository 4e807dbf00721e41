/*
 * Ties a GObject signal handler to a holder through a heap record of the object and handler id.
 * GLib nulls the record's object field when the object goes, so destroying the record disconnects
 * only from a living object.
 */
#include "platform/ScopedSignalHandler.h"

#include <utility>

namespace orvane {

ScopedSignalHandler::ScopedSignalHandler(gpointer object, gulong handlerID) {
    // A failed connect yields id 0, which leaves the holder empty.
    if (!object || handlerID == 0)
        return;
    handler_ = std::make_unique<Handler>();
    handler_->object = object;
    handler_->id = handlerID;
    g_object_add_weak_pointer(G_OBJECT(object), &handler_->object);
}

ScopedSignalHandler ScopedSignalHandler::connect(gpointer object, const char* signal, GCallback callback,
                                                 gpointer data, GConnectFlags flags) {
    return ScopedSignalHandler(object, g_signal_connect_data(object, signal, callback, data, nullptr, flags));
}

ScopedSignalHandler& ScopedSignalHandler::operator=(ScopedSignalHandler&& other) noexcept {
    if (this != &other) {
        disconnect();
        // The record keeps its address, so GLib's weak pointer stays valid.
        handler_ = std::move(other.handler_);
    }
    return *this;
}

bool ScopedSignalHandler::connected() const {
    return handler_ && handler_->object && g_signal_handler_is_connected(handler_->object, handler_->id);
}

void ScopedSignalHandler::disconnect() {
    handler_.reset();
}

ScopedSignalHandler::Handler::~Handler() {
    if (!object)
        return;
    // Must precede the record's release, or GLib would later write null into freed memory.
    g_object_remove_weak_pointer(G_OBJECT(object), &object);
    // The handler may have gone by itself (g_signal_handlers_disconnect_*).
    if (g_signal_handler_is_connected(object, id))
        g_signal_handler_disconnect(object, id);
}

} // namespace orvane

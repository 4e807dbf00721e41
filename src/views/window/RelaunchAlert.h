#pragma once

#include "platform/ScopedConnection.h"

#include <sigc++/connection.h>

#include <memory>

namespace Gtk {
class MessageDialog;
class Widget;
} // namespace Gtk

namespace orvane {
class BrowserStore;
} // namespace orvane

namespace orvane::views {

// The window's "Relaunch Orvane" alert: on screen while the store holds a
// sync restart message, with that message and one "OK" button. Closing it in
// any way clears the message; it neither restarts nor changes a setting.
class RelaunchAlert {
public:
    // host: a widget of the window the alert belongs to.
    RelaunchAlert(BrowserStore& store, Gtk::Widget& host);
    ~RelaunchAlert();
    RelaunchAlert(const RelaunchAlert&) = delete;
    RelaunchAlert& operator=(const RelaunchAlert&) = delete;

    // The alert on screen, if any.
    Gtk::MessageDialog* dialog() const { return dialog_.get(); }

private:
    void messageChanged();
    void close();

    BrowserStore& store_;
    Gtk::Widget& host_;
    std::unique_ptr<Gtk::MessageDialog> dialog_;
    ScopedConnection messageObserver_, responseObserver_;
};

} // namespace orvane::views

#pragma once

#include "platform/ScopedConnection.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <vector>

namespace orvane {
class BrowserWindowModel;
class KivoSidebarModel;
} // namespace orvane

namespace orvane::views {

// The assistant panel at the trailing edge of the content area: for now a
// top bar with the assistant's name and the close control, the window's
// conversation as plain rows and a prompt field. It draws the window's
// assistant model and changes it only through the model's operations.
class KivoSidebarView : public Gtk::Box {
public:
    KivoSidebarView(BrowserWindowModel& window, std::function<void()> onClose);

private:
    void refreshMessages();
    void refreshPrompt();
    void refreshAgentPrompt();
    void send();

    KivoSidebarModel& model_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box messageList_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Box agentPrompt_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Entry field_;
    std::vector<ScopedConnection> observers_;
};

} // namespace orvane::views

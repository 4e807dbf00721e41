#pragma once

#include <gtkmm/button.h>

#include <functional>

namespace orvane::views {

// The composer's send button: an arrow on a white circle while there is
// something to send, greyed out otherwise.
class AISidebarComposerSendButton : public Gtk::Button {
public:
    explicit AISidebarComposerSendButton(std::function<void()> action);
};

} // namespace orvane::views

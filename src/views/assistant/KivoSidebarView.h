#pragma once

#include <gtkmm/box.h>

#include <functional>

namespace orvane {
class BrowserWindowModel;
}

namespace orvane::views {

// The assistant panel at the trailing edge of the content area: for now a
// top bar with the assistant's name and the close control.
class KivoSidebarView : public Gtk::Box {
public:
    KivoSidebarView(BrowserWindowModel& model, std::function<void()> onClose);
};

} // namespace orvane::views

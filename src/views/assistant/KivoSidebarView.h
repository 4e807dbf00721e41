#pragma once

#include <gtkmm/box.h>

#include <functional>

namespace orvane::views {

// The assistant panel at the trailing edge of the content area: for now a
// header with the assistant's name and the close control.
class KivoSidebarView : public Gtk::Box {
public:
    explicit KivoSidebarView(std::function<void()> onClose);
};

} // namespace orvane::views

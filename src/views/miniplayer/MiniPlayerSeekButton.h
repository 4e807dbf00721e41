#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace orvane::views {

// A large symbol without text that seeks; the help text is its tooltip.
class MiniPlayerSeekButton : public Gtk::Button {
public:
    MiniPlayerSeekButton(const std::string& systemImage, const std::string& help,
                         std::function<void()> action);
};

} // namespace orvane::views

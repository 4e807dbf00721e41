#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace orvane::views {

// One example prompt of the empty conversation: its title beside its symbol,
// across the width it is given, on the resting fill that darkens at once
// under the pointer. Drawn at half strength while insensitive.
class AISidebarExamplePromptButton : public Gtk::Button {
public:
    AISidebarExamplePromptButton(const std::string& title, const std::string& symbolName,
                                 std::function<void()> action);
};

} // namespace orvane::views

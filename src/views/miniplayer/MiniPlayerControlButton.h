#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace orvane::views {

// A pill of the mini player's top row: a symbol and a title; the title is also its tooltip.
class MiniPlayerControlButton : public Gtk::Button {
public:
    MiniPlayerControlButton(const std::string& title, const std::string& systemImage,
                            std::function<void()> action);
};

} // namespace orvane::views

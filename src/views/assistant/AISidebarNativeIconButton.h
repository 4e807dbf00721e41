#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace orvane::views {

class SymbolImage;

// A small reply action under an answer (feedback, copy): a 13-pixel symbol
// in the accent colour while selected, else the secondary text colour, with
// its tooltip, accessible label and selected state kept current by update().
class AISidebarNativeIconButton : public Gtk::Button {
public:
    struct Look {
        std::string symbolName;
        std::string toolTip;
        std::string accessibilityLabel;
        bool isSelected = false;
    };

    AISidebarNativeIconButton(const std::string& identifier, const Look& look, std::function<void()> action);

    void update(const Look& look);
    // Clicks run the latest action.
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    bool isSelected() const { return look_.isSelected; }

private:
    Look look_;
    SymbolImage* image_;
    std::function<void()> action_;
};

} // namespace orvane::views

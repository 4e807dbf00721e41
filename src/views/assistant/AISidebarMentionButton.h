#pragma once

#include "platform/Bytes.h"

#include <gtkmm/button.h>

#include <functional>
#include <optional>
#include <string>

namespace Gtk {
class Label;
}

namespace orvane::views {

class AISidebarMentionIcon;

// One row of the "@" menu: icon, title and an optional detail line, on the
// accent fill while selected and a light fill under the pointer. The whole
// row takes the click.
class AISidebarMentionButton : public Gtk::Button {
public:
    struct Content {
        std::string title;
        std::optional<std::string> detail;
        std::string symbolName;
        std::optional<Bytes> faviconData;
        bool isSelected = false;
        friend bool operator==(const Content&, const Content&) = default;
    };

    AISidebarMentionButton(const Content& content, std::function<void()> action);

    void update(const Content& content);
    bool isSelected() const { return content_.isSelected; }

private:
    Content content_;
    AISidebarMentionIcon* icon_;
    Gtk::Label* title_;
    Gtk::Label* detail_;
    std::function<void()> action_;
};

} // namespace orvane::views

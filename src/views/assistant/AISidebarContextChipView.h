#pragma once

#include "models/AISidebarContextChip.h"

#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <functional>

namespace orvane::views {

// One chip above the prompt: icon, title and subtitle on a rounded face; a
// remove control fades in at its corner while the pointer is over a
// removable chip; a chip with an image opens its preview when clicked,
// when the owner offers one.
class AISidebarContextChipView : public Gtk::Overlay {
public:
    AISidebarContextChipView(const AISidebarContextChip& chip, std::function<void()> onPreview,
                             std::function<void()> onRemove);

    bool isHovered() const { return isHovered_; }
    // Shows a new title or subtitle of the same chip in place; false when
    // anything else differs, which takes a new chip view.
    bool showTexts(const AISidebarContextChip& chip);

private:
    void setHovered(bool hovered);

    AISidebarContextChip chip_;
    Gtk::Label* title_ = nullptr;
    Gtk::Label* subtitle_ = nullptr;
    bool isRemovable_;
    bool isHovered_ = false;
    Gtk::Widget* remove_ = nullptr;
};

} // namespace orvane::views

#pragma once

#include "models/AISidebarContextChip.h"

#include <gtkmm/box.h>

namespace orvane::views {

// A small read-only chip over a sent prompt: icon, title and subtitle.
class AISidebarSentContextChipView : public Gtk::Box {
public:
    explicit AISidebarSentContextChipView(const AISidebarContextChip& chip);
};

} // namespace orvane::views

/*
 * Builds a chip once from its data: an icon beside one or two lines of text, in a box whose width
 * is limited.
 */
#include "views/assistant/AISidebarSentContextChipView.h"

#include "views/assistant/AISidebarMentionIcon.h"
#include "views/assistant/KivoSidebarStyle.h"
#include "views/ui/MaxWidthLayout.h"

#include <gtkmm/label.h>

namespace orvane::views {

namespace {

// A line that gives way: it is cut with an ellipsis, so a long title does not force the chip past
// its limit.
Gtk::Label* chipLine(const std::string& text, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class(cssClass);
    label->set_xalign(0);
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    return label;
}

} // namespace

AISidebarSentContextChipView::AISidebarSentContextChipView(const AISidebarContextChip& chip) {
    installKivoSidebarStyle();
    // At most 150 wide: the chip's box under the width limit.
    set_layout_manager(MaxWidthLayout::create(150));
    auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    face->add_css_class("kivo-sent-chip");
    // Takes up 18 but is drawn 22 wide, 2 over each edge of its frame.
    auto* icon = Gtk::make_managed<AISidebarMentionIcon>(
        AISidebarMentionIcon::Content{chip.symbolName, chip.faviconData, chip.previewImageData, false}, 22,
        18);
    icon->set_valign(Gtk::Align::CENTER);
    face->append(*icon);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    lines->set_valign(Gtk::Align::CENTER);
    lines->append(*chipLine(chip.title, "kivo-chip-title"));
    // Without a subtitle there is no second label, so the title alone is centred beside the icon.
    if (!chip.subtitle.empty())
        lines->append(*chipLine(chip.subtitle, "kivo-chip-subtitle"));
    face->append(*lines);
    append(*face);
}

} // namespace orvane::views

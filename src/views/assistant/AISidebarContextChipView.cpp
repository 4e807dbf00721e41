/*
 * Builds a context chip as an overlay: the face, bare or wrapped in a preview button, is the main
 * child, and the remove control lies above it. The widgets are made once, in the constructor.
 * Later changes come in two ways: showTexts rewrites the labels when nothing but the texts
 * differs, and the motion controller drives setHovered, which switches the remove control on and
 * off.
 */
#include "views/assistant/AISidebarContextChipView.h"

#include "platform/Localization.h"
#include "views/assistant/AISidebarMentionIcon.h"
#include "views/assistant/KivoSidebarStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/CssClass.h"
#include "views/ui/MaxWidthLayout.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>

namespace orvane::views {

namespace {

// Makes one left-aligned line that may end in an ellipsis. Because it can shrink below its text's
// width, a long title does not force the chip wider.
Gtk::Label* chipLine(const std::string& text, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class(cssClass);
    label->set_xalign(0);
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    return label;
}

} // namespace

AISidebarContextChipView::AISidebarContextChipView(const AISidebarContextChip& chip,
                                                   std::function<void()> onPreview,
                                                   std::function<void()> onRemove)
    : chip_(chip), isRemovable_(chip.isRemovable) {
    installKivoSidebarStyle();
    add_css_class("kivo-context-chip-host");

    auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    face->add_css_class("kivo-context-chip");
    // Room at the corner for the remove control, which straddles it.
    face->set_margin_top(8);
    face->set_margin_end(8);
    const bool hasPreview = chip.previewImageData.has_value();
    auto* cell = Gtk::make_managed<Gtk::Box>();
    // An image is drawn at 34 in a 36 x 36 cell, which leaves 1 on each side. Any other icon is 22
    // in a cell 28 wide, which leaves 3 at the left and right and 7 above and below.
    cell->set_size_request(hasPreview ? 36 : 28, 36);
    cell->set_valign(Gtk::Align::CENTER);
    // The icon centres in the cell; the chip keeps its own width.
    cell->set_hexpand(false);
    auto* icon = Gtk::make_managed<AISidebarMentionIcon>(
        AISidebarMentionIcon::Content{chip.symbolName, chip.faviconData, chip.previewImageData, false},
        hasPreview ? 34 : 22);
    icon->set_halign(Gtk::Align::CENTER);
    icon->set_valign(Gtk::Align::CENTER);
    icon->set_hexpand(true);
    cell->append(*icon);
    face->append(*cell);

    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    lines->set_valign(Gtk::Align::CENTER);
    title_ = chipLine(chip.title, "kivo-chip-title");
    lines->append(*title_);
    // The subtitle label exists just for a chip that starts with a subtitle. showTexts relies on
    // this and refuses a change between empty and filled.
    if (!chip.subtitle.empty()) {
        subtitle_ = chipLine(chip.subtitle, "kivo-chip-subtitle");
        lines->append(*subtitle_);
    }
    auto* bounded = Gtk::make_managed<Gtk::Box>();
    bounded->set_layout_manager(MaxWidthLayout::create(130));
    bounded->set_valign(Gtk::Align::CENTER);
    bounded->append(*lines);
    face->append(*bounded);

    // Without an image or a callback the face stays a plain child, so the chip is no button and
    // takes no keyboard focus for a preview.
    if (onPreview && hasPreview) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        buttonTreatment(*button, ButtonTreatment::plain);
        button->add_css_class("kivo-chip-preview");
        button->set_name("agent-attachment-preview");
        button->set_tooltip_text(tr("Preview Image"));
        setAccessibleLabel(*button, tr("Preview attached image"));
        button->set_child(*face);
        button->signal_clicked().connect(std::move(onPreview));
        set_child(*button);
    } else {
        set_child(*face);
    }

    if (isRemovable_) {
        auto* remove = Gtk::make_managed<Gtk::Button>();
        buttonTreatment(*remove, ButtonTreatment::borderless);
        remove->add_css_class("kivo-chip-remove");
        remove->set_child(*Gtk::make_managed<SymbolImage>("xmark", 9));
        remove->set_size_request(18, 18);
        remove->set_halign(Gtk::Align::END);
        remove->set_valign(Gtk::Align::START);
        remove->set_tooltip_text(tr("Remove Context"));
        setAccessibleLabel(*remove, tr("Remove Context"));
        remove->set_name("kivo-context-remove-button");
        remove->set_focus_on_click(false);
        // A transparent widget still receives clicks in GTK, so the control starts out of reach of
        // the pointer, matching isHovered_, which starts false. setHovered(true) makes it
        // clickable.
        remove->set_can_target(false);
        remove->signal_clicked().connect(std::move(onRemove));
        // As an overlay child it lies outside the preview button, so removing a chip does not also
        // open its preview.
        add_overlay(*remove);
        remove_ = remove;
    }

    auto motion = Gtk::EventControllerMotion::create();
    // The controller sits on the whole overlay, so moving from the face to the remove control does
    // not count as leaving, and the control stays usable.
    motion->signal_enter().connect([this](double, double) { setHovered(true); });
    motion->signal_leave().connect([this] { setHovered(false); });
    add_controller(motion);
}

// Puts the new texts into a copy of the current chip and compares that with the new chip: if they
// are equal, nothing but the texts changed. A title going from "Page" to "Page 2" is shown in
// place, while a different icon gives false and leaves the view untouched.
bool AISidebarContextChipView::showTexts(const AISidebarContextChip& chip) {
    auto withTexts = chip_;
    withTexts.title = chip.title;
    withTexts.subtitle = chip.subtitle;
    if (!(withTexts == chip) || chip.subtitle.empty() != chip_.subtitle.empty())
        return false;
    title_->set_text(chip.title);
    if (subtitle_)
        subtitle_->set_text(chip.subtitle);
    // Kept for the next call, which must compare with what the labels now show.
    chip_ = chip;
    return true;
}

// Records the pointer for every chip, but sets the style class just for a removable one, so
// isHovered() can be true on a chip that looks unchanged.
void AISidebarContextChipView::setHovered(bool hovered) {
    if (isHovered_ == hovered)
        return;
    isHovered_ = hovered;
    setCssClass(*this, "hovered", hovered && isRemovable_);
    // Hidden, the control takes no clicks; it fades in and out by its opacity.
    if (remove_)
        remove_->set_can_target(hovered);
}

} // namespace orvane::views

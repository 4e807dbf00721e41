/*
 * Sets up a one-line label in a width-capped box, and passes each new address through
 * linkHoverDisplayText before showing it.
 */
#include "views/ui/LinkHoverPreviewPill.h"

#include "models/LinkHoverText.h"
#include "views/ui/MaxWidthLayout.h"
#include "views/ui/ShellOverlayStyle.h"

namespace orvane::views {

namespace {
// Padding (9 + 9) and border (1 + 1) sit outside the measured content.
constexpr int kChrome = 20;
} // namespace

LinkHoverPreviewPill::LinkHoverPreviewPill(const std::string& urlString) {
    installShellOverlayStyle();
    // The cap applies to the content alone: 560 - 20 leaves 540 for the label.
    set_layout_manager(MaxWidthLayout::create(maxWidth - kChrome));
    add_css_class("orvane-link-pill");
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::END);
    // Pointer events pass through to what lies beneath the pill.
    set_can_target(false);
    set_can_focus(false);
    label_.set_single_line_mode(true);
    // Cutting the middle keeps both the start and the end of a long address readable.
    label_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    label_.set_xalign(0);
    append(label_);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    setURLString(urlString);
}

void LinkHoverPreviewPill::setURLString(const std::string& urlString) {
    label_.set_text(linkHoverDisplayText(urlString));
}

} // namespace orvane::views

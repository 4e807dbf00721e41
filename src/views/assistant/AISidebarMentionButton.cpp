/*
 * Builds the row's widgets once and fills them through update, which the constructor also uses for
 * the first contents. update compares the new contents with content_, writes the labels, the icon
 * and the selected state, and then stores them for the next comparison. A click runs action_ if
 * there is one.
 */
#include "views/assistant/AISidebarMentionButton.h"

#include "platform/Localization.h"
#include "platform/UnicodeText.h"
#include "views/assistant/AISidebarMentionIcon.h"
#include "views/assistant/KivoSidebarStyle.h"
#include "views/ui/ButtonTreatment.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace orvane::views {

namespace {

// Makes an empty line; its text comes from update.
Gtk::Label* rowLine(const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->add_css_class(cssClass);
    label->set_xalign(0);
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    return label;
}

} // namespace

AISidebarMentionButton::AISidebarMentionButton(const Content& content, std::function<void()> action)
    : icon_(Gtk::make_managed<AISidebarMentionIcon>(AISidebarMentionIcon::Content{}, 22)),
      title_(rowLine("kivo-row-title")), detail_(rowLine("kivo-row-detail")), action_(std::move(action)) {
    installKivoSidebarStyle();
    buttonTreatment(*this, ButtonTreatment::plain);
    add_css_class("kivo-mention-row");
    // A title of stacked marks would draw across the rows above and below.
    set_overflow(Gtk::Overflow::HIDDEN);
    set_focus_on_click(false);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->append(*icon_);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    lines->set_valign(Gtk::Align::CENTER);
    lines->set_hexpand(true);
    // The spacer's least width after the text.
    lines->set_margin_end(8);
    lines->append(*title_);
    lines->append(*detail_);
    row->append(*lines);
    set_child(*row);
    set_hexpand(true);
    signal_clicked().connect([this] {
        if (action_)
            action_();
    });
    // Flipping this one field makes the stored contents differ from the new ones whatever these
    // are. Otherwise a row with default contents, such as an empty title and no selection, would
    // return early from update and show a blank line in place of "Untitled".
    content_.isSelected = !content.isSelected; // the first update writes everything
    update(content);
}

void AISidebarMentionButton::update(const Content& content) {
    if (content == content_)
        return;
    const std::string& title = content.title;
    // The placeholder goes to the label alone; content_ keeps the title as given, so later
    // comparisons see the real one.
    title_->set_text(UnicodeText::isBlank(title) ? tr("Untitled") : title);
    const bool hasDetail = content.detail && !content.detail->empty();
    // Hidden rather than emptied, the line takes no height and the title centres by itself.
    detail_->set_visible(hasDetail);
    if (hasDetail)
        detail_->set_text(*content.detail);
    // The icon does its own comparison, so a change of title alone does not rebuild it. Rows pass
    // no preview image, which leaves the favicon or the symbol.
    icon_->update({content.symbolName, content.faviconData, std::nullopt, content.isSelected});
    // A state rather than a class, so that the symbol redraws in its colour.
    if (content.isSelected)
        set_state_flags(Gtk::StateFlags::CHECKED, false);
    else
        unset_state_flags(Gtk::StateFlags::CHECKED);
    content_ = content;
}

} // namespace orvane::views

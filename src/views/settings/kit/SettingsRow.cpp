/*
 * Lays out the frame that the settings rows share: symbol, stretching column of texts, then a box
 * of accessories. Derived rows pass their texts to the constructor and hand their control to
 * addAccessory().
 */
#include "views/settings/kit/SettingsRow.h"

#include "views/settings/kit/SettingsCard.h"

namespace orvane::views {

SettingsRow::SettingsRow(const std::string& systemImage, const std::string& title,
                         const std::string& subtitle)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 14), symbol_(systemImage, 14) {
    installSettingsStyle();
    add_css_class("settings-row");
    set_margin_start(14);
    set_margin_end(14);
    set_margin_top(11);
    set_margin_bottom(11);

    symbol_.add_css_class("settings-row-symbol");
    symbol_.set_size_request(20, -1);
    symbol_.set_valign(Gtk::Align::CENTER);
    append(symbol_);

    title_.set_text(title);
    title_.add_css_class("settings-row-title");
    title_.set_xalign(0);
    title_.set_wrap(true);
    subtitle_.set_text(subtitle);
    subtitle_.add_css_class("settings-row-subtitle");
    subtitle_.set_xalign(0);
    // Wraps onto as many lines as it needs; never cut off.
    subtitle_.set_wrap(true);
    // Breaks inside a word only when the word alone is wider than the line, while the natural
    // width is still measured by whole words.
    subtitle_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    subtitle_.set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
    texts_.append(title_);
    texts_.append(subtitle_);
    texts_.set_valign(Gtk::Align::CENTER);
    // Takes all spare width, which pushes the accessories to the right edge.
    texts_.set_hexpand(true);
    // Keeps at least 16 between the texts and the control.
    texts_.set_margin_end(16 - 14);
    append(texts_);

    accessories_.set_valign(Gtk::Align::CENTER);
    append(accessories_);
}

void SettingsRow::addAccessory(Gtk::Widget& accessory) {
    accessory.set_valign(Gtk::Align::CENTER);
    accessories_.append(accessory);
}

// Reads the first child anew on each pass, because removing a child unlinks it from its siblings.
// An empty box ends the loop at once.
void SettingsRow::clearAccessories() {
    while (auto* child = accessories_.get_first_child())
        accessories_.remove(*child);
}

} // namespace orvane::views

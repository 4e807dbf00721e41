/*
 * Lays out the scrolling column that settings tabs fill through content(), and lets a tab refresh
 * itself when preferences change.
 */
#include "views/settings/kit/SettingsPane.h"

#include "platform/Preferences.h"
#include "views/settings/kit/SettingsCard.h"
#include "views/ui/MaxWidthLayout.h"

namespace orvane::views {

SettingsPane::SettingsPane(int spacing) : content_(Gtk::Orientation::VERTICAL, spacing) {
    installSettingsStyle();
    add_css_class("settings-pane");
    // The page scrolls only up and down; its width is never cut off behind a scroll bar.
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_vexpand(true);
    set_hexpand(true);
    // The column keeps to 640 and sits in the middle of a wider pane.
    auto* column = Gtk::make_managed<Gtk::Box>();
    column->set_layout_manager(MaxWidthLayout::create(640));
    column->set_halign(Gtk::Align::CENTER);
    column->set_hexpand(true);
    column->set_margin_start(48);
    column->set_margin_end(48);
    column->set_margin_top(28);
    column->set_margin_bottom(30);
    content_.set_size_request(640, -1);
    column->append(content_);
    set_child(*column);
}

void SettingsPane::followPreferences(Preferences& preferences, std::function<void()> refresh) {
    // The changed key is ignored, so refresh runs for every preference, and the callback must stay
    // valid as long as the connection.
    preferencesChanged_ = preferences.signalChanged().connect(
        [refresh = std::move(refresh)](const std::string&) { refresh(); });
}

} // namespace orvane::views

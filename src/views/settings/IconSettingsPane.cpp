/*
 * Shows one tile for each icon choice and marks the one whose raw text matches the stored
 * preference. A click only writes the preference and has the program's icon updated; the marks
 * themselves move in refresh(), which runs on a preference change, on an appearance change and
 * once at the end of construction.
 */
#include "views/settings/IconSettingsPane.h"

#include "platform/Preferences.h"
#include "views/settings/DockIconChoice.h"
#include "views/settings/kit/SettingsCard.h"

namespace orvane::views {

IconSettingsPane::IconSettingsPane(Preferences& preferences) : SettingsPane(20), preferences_(preferences) {
    set_name("settings-icon-pane");
    auto* card = Gtk::make_managed<SettingsCard>();
    auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    tiles->set_valign(Gtk::Align::START);
    tiles->set_halign(Gtk::Align::START);
    tiles->set_margin(18);
    for (const auto& preference : DockIconPreference::allCases()) {
        // The choice is captured by value, so the handler does not depend on the loop's reference
        // after the constructor ends.
        auto* tile = Gtk::make_managed<DockIconChoice>(preference, false, [this, preference] {
            preferences_.setString(DockIconPreference::storageKey, preference.rawValue());
            DockIconPreference::updateApplicationIcon(preferences_);
        });
        tile->set_valign(Gtk::Align::START);
        tiles->append(*tile);
        choices_.push_back(tile);
    }
    card->append(*tiles);
    content().append(*card);
    // The system tile previews the icon of the appearance in effect.
    appearance_.signalChanged().connect([this] { refresh(); });
    followPreferences(preferences, [this] { refresh(); });
    refresh();
}

void IconSettingsPane::refresh() {
    // A stored text that is no choice selects no tile.
    const std::string stored = preferences_.string(DockIconPreference::storageKey).value_or("system");
    // With nothing stored the text compared is "system".
    for (auto* tile : choices_) {
        tile->setSelected(tile->preference().rawValue() == stored);
        tile->refreshImage();
    }
}

} // namespace orvane::views

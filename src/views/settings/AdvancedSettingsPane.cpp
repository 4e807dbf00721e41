#include "views/settings/AdvancedSettingsPane.h"

#include "models/WebInspectorConfiguration.h"
#include "platform/Localization.h"
#include "views/settings/kit/SettingsCard.h"
#include "views/settings/kit/SettingsDivider.h"
#include "views/settings/kit/SettingsStatusPill.h"
#include "views/settings/kit/SettingsToggleRow.h"

namespace orvane::views {

namespace {

// How long a background tab stays idle before it lets its page go.
constexpr long long kHibernationMinutes = 15;

std::string hibernationText() {
    return tr("Idle background tabs release their web view after {minutes} minutes.",
              {{"minutes", std::to_string(kHibernationMinutes)}});
}

} // namespace

AdvancedSettingsPane::AdvancedSettingsPane(Preferences& preferences) : SettingsPane(20) {
    set_name("settings-advanced-pane");
    auto* card = Gtk::make_managed<SettingsCard>();
    inspector_ = Gtk::make_managed<SettingsToggleRow>(
        "ladybug", tr("Web Inspector"),
        tr("Adds Inspect Element to the pages' context menu. Orvane reads this when it starts."),
        SettingsBinding<bool>::boolPreference(preferences, WebInspectorConfiguration::preferenceKey, false));
    inspector_->toggle().set_name("settings-web-inspector");
    card->append(*inspector_);
    card->append(*Gtk::make_managed<SettingsDivider>());
    auto* hibernation = Gtk::make_managed<SettingsRow>("snowflake", tr("Tab Hibernation"), hibernationText());
    hibernation->addAccessory(*Gtk::make_managed<SettingsStatusPill>(tr("On")));
    card->append(*hibernation);
    card->append(*Gtk::make_managed<SettingsDivider>());
    auto* updates = Gtk::make_managed<SettingsRow>("arrow.triangle.2.circlepath", tr("Update Checks"),
                                                   tr("Orvane's updater checks for new versions by itself, "
                                                      "with the update feed set in its preferences."));
    updates->addAccessory(*Gtk::make_managed<SettingsStatusPill>(tr("Automatic")));
    card->append(*updates);
    content().append(*card);

    followPreferences(preferences, [this] { inspector_->refresh(); });
}

} // namespace orvane::views

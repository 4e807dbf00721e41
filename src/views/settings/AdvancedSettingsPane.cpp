/*
 * Builds the Advanced tab as one card with three rows parted by dividers. The inspector row is a
 * switch bound to a stored preference; the other two pair a text with a pill and take no input.
 * Everything is put together in the constructor, and afterwards a preference change refreshes the
 * inspector switch alone.
 */
#include "views/settings/AdvancedSettingsPane.h"

#include "models/WebInspectorConfiguration.h"
#include "platform/Localization.h"
#include "services/update/AppUpdateService.h"
#include "views/settings/kit/SettingsCard.h"
#include "views/settings/kit/SettingsDivider.h"
#include "views/settings/kit/SettingsStatusPill.h"
#include "views/settings/kit/SettingsToggleRow.h"

namespace orvane::views {

namespace {

// How long a background tab stays idle before it lets its page go.
constexpr long long kHibernationMinutes = 15;

// The number goes into the translated sentence through a named placeholder, so a translation can
// put it where its grammar needs it.
std::string hibernationText() {
    return tr("Idle background tabs release their web view after {minutes} minutes.",
              {{"minutes", std::to_string(kHibernationMinutes)}});
}

} // namespace

AdvancedSettingsPane::AdvancedSettingsPane(Preferences& preferences, const AppUpdateService& updates)
    : SettingsPane(20) {
    set_name("settings-advanced-pane");
    auto* card = Gtk::make_managed<SettingsCard>();
    // The row is kept in a member because the preference callback below has to reach it; the other
    // rows are not needed again.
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
    // What the updater does in this run: it checks only with a feed and a
    // signing key set, and with automatic checks on.
    const bool automatic = updates.checksAutomatically();
    auto* updateRow = Gtk::make_managed<SettingsRow>(
        "arrow.triangle.2.circlepath", tr("Update Checks"),
        automatic ? tr("Orvane's updater checks for new versions by itself, with the update feed set in its "
                       "preferences.")
                  : tr("Orvane checks for new versions only once an update feed and its signing key are set "
                       "in its preferences and automatic checks are on."));
    auto* pill = Gtk::make_managed<SettingsStatusPill>(automatic ? tr("Automatic") : tr("Off"));
    pill->set_name("settings-update-checks-pill");
    updateRow->addAccessory(*pill);
    card->append(*updateRow);
    content().append(*card);

    followPreferences(preferences, [this] { inspector_->refresh(); });
}

} // namespace orvane::views

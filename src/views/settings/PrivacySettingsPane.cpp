/*
 * Offers a switch bound directly to the tracking preference and a button that opens the dialog for
 * clearing browsing data. The switch reads and writes through its binding, so the pane keeps no
 * copy of the value; the button only presents the dialog and clears nothing itself.
 */
#include "views/settings/PrivacySettingsPane.h"

#include "models/SiteInfoText.h"
#include "platform/Localization.h"
#include "views/history/ClearBrowsingDataDialog.h"
#include "views/settings/kit/SettingsCard.h"
#include "views/settings/kit/SettingsDivider.h"
#include "views/settings/kit/SettingsSectionTitle.h"
#include "views/settings/kit/SettingsToggleRow.h"
#include "views/ui/ButtonTreatment.h"

namespace orvane::views {

// The services are kept by reference and used at each click, so they must outlive the pane.
PrivacySettingsPane::PrivacySettingsPane(Preferences& preferences, const ApplicationServices& services)
    : SettingsPane(18), services_(services) {
    set_name("settings-privacy-pane");
    content().append(*Gtk::make_managed<SettingsSectionTitle>("Privacy and Security"));
    auto* card = Gtk::make_managed<SettingsCard>();
    // The last argument is the value for a preference that was never stored: protection counts as
    // on.
    tracking_ = Gtk::make_managed<SettingsToggleRow>(
        "hand.raised", tr("Strict tracking protection"),
        tr("Block trackers and ads with WebKit content rules. Pages already open apply the change when they "
           "reload."),
        SettingsBinding<bool>::boolPreference(preferences, SiteInfoText::trackingProtectionKey, true));
    tracking_->toggle().set_name("settings-strict-tracking-protection");
    card->append(*tracking_);
    card->append(*Gtk::make_managed<SettingsDivider>());
    auto* data = Gtk::make_managed<SettingsRow>(
        "trash", tr("Browsing data"),
        tr("Clear history, cookies, caches, and other website data across all Spaces. Private windows keep "
           "nothing to clear."));
    clear_.set_label(tr("Clear Browsing Data…"));
    clear_.set_name("settings-clear-browsing-data");
    buttonTreatment(clear_, ButtonTreatment::bordered);
    // All Spaces: Settings belongs to no window's Space.
    clear_.signal_clicked().connect(
        [this] { ClearBrowsingDataDialog::present(*this, services_, std::nullopt); });
    data->addAccessory(clear_);
    card->append(*data);
    content().append(*card);

    // Only the switch shows a stored value, so it is all that needs reading again after a change
    // made elsewhere.
    followPreferences(preferences, [this] { tracking_->refresh(); });
}

} // namespace orvane::views

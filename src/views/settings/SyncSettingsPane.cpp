/*
 * Offers the workspace and history sync switches, backed by sync_, with a message line under them.
 * A switch's setter writes to sync_ and then refreshes the whole pane, because one change can
 * affect the other switch and the message. Without a configured container both switches are greyed
 * out and read as off, whatever sync_ holds.
 */
#include "views/settings/SyncSettingsPane.h"

#include "platform/Localization.h"
#include "services/persistence/CloudKitEntitlements.h"
#include "views/settings/kit/SettingsCard.h"
#include "views/settings/kit/SettingsDivider.h"
#include "views/settings/kit/SettingsSectionTitle.h"
#include "views/settings/kit/SettingsToggleRow.h"

namespace orvane::views {

SyncSettingsPane::SyncSettingsPane(Preferences& preferences) : SettingsPane(18), sync_(preferences) {
    set_name("settings-sync-pane");
    content().append(*Gtk::make_managed<SettingsSectionTitle>("Sync"));
    auto* card = Gtk::make_managed<SettingsCard>();
    // The subtitle is chosen once, when the pane is built, while refresh() asks about the
    // container again each time.
    workspace_ = Gtk::make_managed<SettingsToggleRow>(
        "square.grid.2x2", tr("Workspace recovery"),
        CloudKitEntitlements::hasConfiguredContainer()
            ? tr("Keep Spaces, tabs, pinned sites, and bookmarks available on your other computers.")
            : tr("Sync is not available in Orvane for Linux yet; Spaces, tabs and history stay on this "
                 "computer."),
        SettingsBinding<bool>{
            [this] { return CloudKitEntitlements::hasConfiguredContainer() && sync_.workspace(); },
            [this](const bool& value) {
                // Written first, so that the refresh sees the new value when it decides whether
                // the history switch can be used.
                sync_.setWorkspace(value);
                refresh();
            }});
    workspace_->toggle().set_name("settings-workspace-sync");
    card->append(*workspace_);
    card->append(*Gtk::make_managed<SettingsDivider>());
    history_ = Gtk::make_managed<SettingsToggleRow>(
        "clock.arrow.circlepath", tr("History"), tr("History sync depends on workspace sync."),
        SettingsBinding<bool>{
            [this] { return CloudKitEntitlements::hasConfiguredContainer() && sync_.history(); },
            [this](const bool& value) {
                sync_.setHistory(value);
                refresh();
            }});
    history_->toggle().set_name("settings-history-sync");
    card->append(*history_);
    card->append(*Gtk::make_managed<SettingsDivider>());
    card->append(*Gtk::make_managed<SettingsRow>(
        "person.crop.circle", tr("Kept apart from your Orvane account"),
        tr("Signing in to your Orvane account neither controls nor deletes your browser workspace.")));
    // Kept in a member because it is hidden together with the message; otherwise a line would be
    // left at the bottom of the card.
    messageDivider_ = Gtk::make_managed<SettingsDivider>();
    card->append(*messageDivider_);
    message_.set_name("settings-sync-message");
    message_.add_css_class("settings-message");
    message_.set_xalign(0);
    message_.set_wrap(true);
    message_.set_margin_start(14);
    message_.set_margin_end(14);
    message_.set_margin_top(12);
    message_.set_margin_bottom(12);
    card->append(message_);
    content().append(*card);
    // Comes last, as it uses the rows and the divider made above, whose pointers are null until
    // then.
    refresh();
}

void SyncSettingsPane::refresh() {
    const bool canSync = CloudKitEntitlements::hasConfiguredContainer();
    workspace_->set_sensitive(canSync);
    // History needs both the container and workspace sync: with a container but workspace off,
    // only the workspace switch can be used. Greying it out writes nothing, so the stored history
    // choice is left as it was.
    history_->set_sensitive(canSync && sync_.workspace());
    workspace_->refresh();
    history_->refresh();
    // No message is different from an empty one: it is the presence of a value that shows the
    // label and its divider.
    const auto& text = sync_.message();
    message_.set_text(text.value_or(""));
    message_.set_visible(text.has_value());
    messageDivider_->set_visible(text.has_value());
}

} // namespace orvane::views

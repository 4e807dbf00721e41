/*
 * Builds two cards, one with three switches for cycling and closing tabs and one with a picker for
 * the pinned tab close shortcut. Each control reads and writes its own preference through a
 * SettingsBinding, so the pane keeps no copy of the values. Any change of the preferences runs
 * refresh(), which has the controls read their values again and rewrites the subtitles that name
 * the keys now in force.
 */
#include "views/settings/SpacesSettingsPane.h"

#include "models/ShortcutDefinition.h"
#include "models/ShortcutKeyCaps.h"
#include "platform/Localization.h"
#include "views/settings/kit/SettingsCard.h"
#include "views/settings/kit/SettingsDivider.h"
#include "views/settings/kit/SettingsPickerRow.h"
#include "views/settings/kit/SettingsToggleRow.h"

namespace orvane::views {

SpacesSettingsPane::SpacesSettingsPane(Preferences& preferences)
    : SettingsPane(20), preferences_(preferences) {
    set_name("settings-spaces-pane");
    // One entry per switch, in display order. refresh() finds the first two rows by their position
    // in toggles_, so moving or inserting an entry here means changing the indexes there too.
    struct Switch {
        const char* symbol;
        std::string title, subtitle;
        const char* key;
        bool defaultValue;
        const char* name;
    };
    // The keys in the first two subtitles and the picker's are filled in by refresh().
    const Switch switches[] = {
        {"clock.badge.xmark",
         tr("Ignore pending tabs when cycling"),
         {},
         "Orvane.Settings.ZuvOption.IgnorePendingTabsWhenCycling",
         false,
         "settings-ignore-pending-tabs"},
        {"rectangle.3.group",
         tr("Cycle within the current scope"),
         {},
         "Orvane.Settings.ZuvOption.CtrlTabCyclesWithinScope",
         false,
         "settings-cycle-within-scope"},
        {"arrow.left.arrow.right", tr("Select recently used tab on close"),
         tr("Return to the tab you used most recently."),
         "Orvane.Settings.ZuvOption.SelectRecentlyUsedOnClose", true, "settings-select-recent-on-close"},
    };
    auto* cycling = Gtk::make_managed<SettingsCard>();
    for (const auto& entry : switches) {
        // toggles_ is still empty only at the first entry, so dividers fall between the rows: two
        // for the three switches.
        if (!toggles_.empty())
            cycling->append(*Gtk::make_managed<SettingsDivider>());
        auto* row = Gtk::make_managed<SettingsToggleRow>(
            entry.symbol, entry.title, entry.subtitle,
            SettingsBinding<bool>::boolPreference(preferences, entry.key, entry.defaultValue));
        row->toggle().set_name(entry.name);
        cycling->append(*row);
        // Kept in table order, which the indexes in refresh() count on. The rows themselves are
        // managed by the card.
        toggles_.push_back(row);
    }
    content().append(*cycling);

    auto* closing = Gtk::make_managed<SettingsCard>();
    // The first text of each option is the value that is stored and the second the translated name
    // shown, so a stored choice does not depend on the language. While nothing is stored, the
    // binding gives "reset-unload-switch".
    closeBehavior_ = Gtk::make_managed<SettingsPickerRow>(
        "keyboard", tr("Pinned tab close shortcut"), std::string(),
        SettingsBinding<std::string>::stringPreference(
            preferences, "Orvane.Settings.ZuvOption.PinnedCloseShortcutBehavior", "reset-unload-switch"),
        std::vector<SettingsPickerOption>{
            {"reset-unload-switch", tr("Reset, unload, switch")},
            {"unload-switch", tr("Unload and switch")},
            {"reset-switch", tr("Reset and switch")},
            {"switch", tr("Switch")},
            {"reset", tr("Reset")},
            {"close", tr("Close")},
        });
    closeBehavior_->picker().set_name("settings-pinned-close-behavior");
    closing->append(*closeBehavior_);
    content().append(*closing);

    // Connected only once the rows exist, because refresh() uses closeBehavior_ and the first two
    // toggles without checking them. The direct call after it fills in the subtitles that were
    // left empty above.
    followPreferences(preferences, [this] { refresh(); });
    refresh();
}

namespace {

// The keys a command is pressed with now, as the menus show them; its title
// when the user has removed its shortcut.
std::string keysOf(ShortcutDefinition command, const Preferences& preferences) {
    const auto caps = ShortcutKeyCaps::current(command, preferences);
    // Falling back to the title keeps the subtitles whole sentences when there are no keys to
    // name.
    return caps.empty() ? command.title() : ShortcutKeyCaps::joined(caps);
}

} // namespace

// Runs for a change of any key, since followPreferences() does not filter them. That covers the
// pane's own settings as well as the shortcuts named in the texts.
void SpacesSettingsPane::refresh() {
    for (auto* toggle : toggles_)
        toggle->refresh();
    closeBehavior_->refresh();
    // A shortcut changed in Settings is a preference too: the texts follow it.
    const std::string cycling = keysOf(ShortcutDefinition::nextRecentTab, preferences_);
    // The keys are put in after translation, so each language can place {keys} where it needs to.
    // If keysOf() gives "Ctrl+Tab", the English text reads "Skip unloaded tabs with Ctrl+Tab." The
    // third switch names no keys and keeps its subtitle.
    toggles_[0]->setSubtitle(tr("Skip unloaded tabs with {keys}.", {{"keys", cycling}}));
    toggles_[1]->setSubtitle(tr("Keep {keys} inside the current tab group.", {{"keys", cycling}}));
    closeBehavior_->setSubtitle(tr("Choose what {keys} does on pinned tabs.",
                                   {{"keys", keysOf(ShortcutDefinition::closeCurrentTab, preferences_)}}));
}

} // namespace orvane::views

/*
 * Builds the General tab: a card each for the default browser, quitting, websites and search, and
 * sync. Most switches and pickers are bound straight to preferences, while the two sync switches
 * go through the pane's own SyncSwitches. Two methods keep the tab current: refresh() makes the
 * switches and pickers read their values again, and showDefaultBrowserStatus() redraws the first
 * row from the browser service. Changed preferences and the pane being mapped lead to the first,
 * and the service's signal leads to the second.
 */
#include "views/settings/GeneralSettingsPane.h"

#include "BuildConfig.h"
#include "models/WebsiteAppearance.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "services/pages/DefaultSearchEngineSetting.h"
#include "services/persistence/CloudKitEntitlements.h"
#include "views/settings/kit/SettingsCard.h"
#include "views/settings/kit/SettingsDivider.h"
#include "views/settings/kit/SettingsPickerRow.h"
#include "views/settings/kit/SettingsStatusPill.h"
#include "views/settings/kit/SettingsToggleRow.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/KeptFocus.h"

#include <gtkmm/window.h>

namespace orvane::views {

GeneralSettingsPane::GeneralSettingsPane(Preferences& preferences)
    : SettingsPane(20), preferences_(preferences), defaultBrowser_(ORVANE_APP_ID), sync_(preferences),
      defaultPill_(tr("Default")) {
    set_name("settings-general-pane");
    using BoolBinding = SettingsBinding<bool>;
    using TextBinding = SettingsBinding<std::string>;

    auto* browserCard = Gtk::make_managed<SettingsCard>();
    // The subtitle starts empty and the row has no accessory yet; showDefaultBrowserStatus() fills
    // in both at the end of the constructor.
    defaultBrowserRow_ = Gtk::make_managed<SettingsRow>("app.badge", tr("Default browser"), "");
    setAsDefault_.set_label(tr("Set as Default…"));
    setAsDefault_.set_name("settings-set-default-browser");
    setAsDefault_.add_css_class("settings-small-button");
    buttonTreatment(setAsDefault_, ButtonTreatment::bordered);
    defaultPill_.set_name("settings-default-browser-pill");
    browserCard->append(*defaultBrowserRow_);
    browserCard->append(*Gtk::make_managed<SettingsDivider>());
    auto* check = Gtk::make_managed<SettingsToggleRow>(
        "checkmark.seal", tr("Always check if Orvane is your default browser"),
        tr("Show a default-browser reminder at startup."),
        BoolBinding::boolPreference(preferences, "Orvane.Settings.ZuvOption.CheckDefaultBrowser", false));
    check->toggle().set_name("settings-check-default-browser");
    // Without an installed desktop entry the request installs one; what
    // stands in the way shows under the row.
    setAsDefault_.signal_clicked().connect([this, check] {
        // The button greys out while the desktop answers, then may give way
        // to the pill: the keyboard goes on to the switch below it.
        keepingFocusWithin(setAsDefault_, check->toggle(), [this] {
            // Greyed out at once, before the request goes out. showDefaultBrowserStatus() later
            // sets it again from whether a request is still running.
            setAsDefault_.set_sensitive(false);
            // The service is the pane's: its request ends with it.
            defaultBrowser_.requestDefaultBrowserRole([this] { showDefaultBrowserStatus(); });
        });
    });
    browserCard->append(*check);
    // These lists hold plain pointers to managed widgets, which belong to the cards they were
    // added to. A new switch or picker has to be listed too, or refresh() passes it by.
    toggles_.push_back(check);
    content().append(*browserCard);

    auto* quitCard = Gtk::make_managed<SettingsCard>();
    auto* quit = Gtk::make_managed<SettingsToggleRow>(
        "command", tr("Ask before quitting with Ctrl+Q"),
        tr("Confirm before quitting the app from the keyboard."),
        BoolBinding::boolPreference(preferences, "Orvane.Settings.ZuvOption.AskBeforeQuitting", true));
    quit->toggle().set_name("settings-ask-before-quitting");
    quitCard->append(*quit);
    toggles_.push_back(quit);
    content().append(*quitCard);

    auto* searchCard = Gtk::make_managed<SettingsCard>();
    std::vector<SettingsPickerOption> appearances{
        {"automatic", tr("Automatic")}, {"light", tr("Light")}, {"dark", tr("Dark")}};
    // The stored value is one of the ids above and the title is what the user reads, so a
    // translation can change without touching the preference.
    auto* appearance = Gtk::make_managed<SettingsPickerRow>(
        "macwindow", tr("Website appearance"), tr("Choose which color scheme sites should use."),
        TextBinding::stringPreference(preferences, websiteAppearancePreferenceKey, "dark"), appearances);
    appearance->picker().set_name("settings-website-appearance");
    searchCard->append(*appearance);
    pickers_.push_back(appearance);
    searchCard->append(*Gtk::make_managed<SettingsDivider>());
    std::vector<SettingsPickerOption> engines;
    for (auto& [id, title] : DefaultSearchEngineSetting::options())
        engines.push_back({id, title});
    auto* engine = Gtk::make_managed<SettingsPickerRow>(
        "magnifyingglass", tr("Search engine"), tr("Used by the command bar and address field."),
        TextBinding::stringPreference(preferences, DefaultSearchEngineSetting::key,
                                      DefaultSearchEngineSetting::defaultValue()),
        engines);
    engine->picker().set_name("settings-general-search-engine");
    searchCard->append(*engine);
    pickers_.push_back(engine);
    searchCard->append(*Gtk::make_managed<SettingsDivider>());
    auto* suggestions = Gtk::make_managed<SettingsToggleRow>(
        "lightbulb", tr("Include search suggestions"), tr("Show search completions in the command surface."),
        BoolBinding::boolPreference(preferences, DefaultSearchEngineSetting::suggestionsKey, true));
    suggestions->toggle().set_name("settings-general-search-suggestions");
    searchCard->append(*suggestions);
    toggles_.push_back(suggestions);
    content().append(*searchCard);

    // The sync switches apply at the next launch; the pane keeps its own
    // state of them from when it was made. Without sync they show off,
    // whatever is stored.
    auto* syncCard = Gtk::make_managed<SettingsCard>();
    // Taken once for the row's text and sensitivity. The bindings below ask again on each read
    // instead.
    const bool canSync = CloudKitEntitlements::hasConfiguredContainer();
    auto* workspaceSync = Gtk::make_managed<SettingsToggleRow>(
        "square.grid.2x2", tr("Sync Spaces and tabs"),
        canSync ? tr("Keep them available on your other computers.")
                : tr("Sync is not available in Orvane for Linux yet; everything stays on this computer."),
        BoolBinding{[this] { return CloudKitEntitlements::hasConfiguredContainer() && sync_.workspace(); },
                    [this](const bool& value) {
                        // Storing the value comes first, because refresh() then reads it back to
                        // decide whether the history row can be used.
                        sync_.setWorkspace(value);
                        refresh();
                    }});
    workspaceSync->toggle().set_name("settings-general-workspace-sync");
    workspaceSync->set_sensitive(canSync);
    syncCard->append(*workspaceSync);
    syncCard->append(*Gtk::make_managed<SettingsDivider>());
    // Kept in a member, unlike the Spaces row, because refresh() also changes its sensitivity and
    // not just its value.
    historySync_ = Gtk::make_managed<SettingsToggleRow>(
        "clock.arrow.circlepath", tr("Sync history"), tr("Requires Spaces sync."),
        BoolBinding{[this] { return CloudKitEntitlements::hasConfiguredContainer() && sync_.history(); },
                    [this](const bool& value) {
                        sync_.setHistory(value);
                        refresh();
                    }});
    historySync_->toggle().set_name("settings-general-history-sync");
    syncCard->append(*historySync_);
    toggles_.push_back(workspaceSync);
    toggles_.push_back(historySync_);
    content().append(*syncCard);

    // Covers answers that arrive without a click here, such as the result of a refresh on
    // returning to the window.
    defaultBrowserChanged_ = defaultBrowser_.signalChanged().connect([this] { showDefaultBrowserStatus(); });
    // A choice made in the desktop's settings shows when the user comes back.
    signal_realize().connect([this] {
        // The pane has no window while it is being constructed, so the lookup waits until it is
        // realized. A root that is not a window is left alone.
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
            windowActive_ = window->property_is_active().signal_changed().connect([this, window] {
                // The property changes both on gaining and on losing focus; the desktop is asked
                // again only on gaining it.
                if (window->is_active())
                    defaultBrowser_.refresh();
            });
    });
    signal_map().connect([this] {
        // Normalizing comes before the refresh, so the engine picker reads the value as it stands
        // afterwards.
        DefaultSearchEngineSetting::normalize(preferences_);
        refresh();
    });
    followPreferences(preferences, [this] { refresh(); });
    // The first fill: until these two calls the browser row is blank and the history row's
    // sensitivity has not been set.
    showDefaultBrowserStatus();
    refresh();
}

// Each widget reads its value again through its binding. The history row depends on the Spaces
// switch: with sync available and that switch off, it is greyed out, and turning the switch on
// frees it through the refresh in its setter.
void GeneralSettingsPane::refresh() {
    for (auto* toggle : toggles_)
        toggle->refresh();
    for (auto* picker : pickers_)
        picker->refresh();
    historySync_->set_sensitive(CloudKitEntitlements::hasConfiguredContainer() && sync_.workspace());
}

void GeneralSettingsPane::showDefaultBrowserStatus() {
    const bool isDefault = defaultBrowser_.isDefaultBrowser();
    // A problem is shown only while Orvane is not the default browser: once it is, the success
    // text wins even if a problem is still recorded. With neither, the row shows the plain
    // invitation.
    const auto& problem = defaultBrowser_.requestProblem();
    defaultBrowserRow_->setSubtitle(isDefault ? tr("Orvane is the default browser on this computer.")
                                    : problem ? *problem
                                              : tr("Set Orvane as the default browser on this computer."));
    setAsDefault_.set_sensitive(!defaultBrowser_.isRequesting());
    // Cleared first, so that the row carries either the pill or the button and repeated calls do
    // not pile them up. Both are members of the pane, so they can be taken out and put back as the
    // status changes.
    defaultBrowserRow_->clearAccessories();
    if (isDefault)
        defaultBrowserRow_->addAccessory(defaultPill_);
    else
        defaultBrowserRow_->addAccessory(setAsDefault_);
}

} // namespace orvane::views

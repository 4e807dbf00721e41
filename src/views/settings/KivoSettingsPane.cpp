/*
 * Lets the user pick how the assistant reaches a model and edit the provider's key. Every control
 * calls model_, and the pane is redrawn from model_ and the user store when either signals a
 * change, so no handler updates a widget by itself. All rows are built once, for both connections,
 * and showState() hides those that do not apply. Each time the pane is mapped, the model is told
 * and the account is checked, after which the hosted models are fetched.
 */
#include "views/settings/KivoSettingsPane.h"

#include "platform/Localization.h"
#include "stores/UserStore.h"
#include "views/settings/KivoAccountSection.h"
#include "views/settings/kit/SettingsCard.h"
#include "views/settings/kit/SettingsDivider.h"
#include "views/settings/kit/SettingsPickerRow.h"
#include "views/settings/kit/SettingsSectionTitle.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/KeptFocus.h"

namespace orvane::views {

namespace {

using TextBinding = SettingsBinding<std::string>;

// The look shared by the key card's three buttons; the name tells them apart.
void smallBorderedButton(Gtk::Button& button, const std::string& name) {
    button.set_name(name);
    button.add_css_class("settings-small-button");
    buttonTreatment(button, ButtonTreatment::bordered);
}

} // namespace

// The fetch function is handed on to the settings model, so a caller can supply another source of
// model lists than the default.
KivoSettingsPane::KivoSettingsPane(Preferences& preferences, UserStore& userStore,
                                   KivoSettingsModel::ModelFetch fetch)
    : SettingsPane(18), userStore_(userStore), model_(preferences, std::move(fetch)) {
    set_name("settings-kivo-pane");
    // The row bindings below capture this reference, which names the member and not a local. They
    // stay valid for as long as the pane does, and the rows are its children.
    auto& m = model_;
    // The assistant's name is not translated.
    content().append(*Gtk::make_managed<SettingsSectionTitle>("Kivo"));
    auto* card = Gtk::make_managed<SettingsCard>();
    // The picker deals in texts only: the binding turns the model's connection into its raw text
    // for reading and hands the chosen text to the model, which does the conversion back.
    connection_ = Gtk::make_managed<SettingsPickerRow>(
        "point.3.connected.trianglepath.dotted", tr("Connection"), "",
        TextBinding{[&m] { return KivoConnections::rawValue(m.connection()); },
                    [&m](const std::string& value) { m.chooseConnection(value); }},
        KivoSettingsModel::connectionOptions());
    connection_->picker().set_name("settings-kivo-connection");
    card->append(*connection_);
    // Stays visible with both connections: below it comes either the hosted model row or the
    // provider row, and the reasoning row has a divider of its own.
    modelDivider_ = Gtk::make_managed<SettingsDivider>();
    card->append(*modelDivider_);
    // Starts with the options for an empty list; showState() puts in the store's hosted models, at
    // the latest when the constructor ends.
    hostedModel_ = Gtk::make_managed<SettingsPickerRow>(
        "cpu", tr("Model"), "",
        TextBinding{[&m] { return m.hostedModelID(); },
                    [&m](const std::string& value) { m.chooseHostedModel(value); }},
        KivoSettingsModel::hostedModelOptions({}));
    hostedModel_->picker().set_name("settings-kivo-hosted-model");
    card->append(*hostedModel_);
    provider_ = Gtk::make_managed<SettingsPickerRow>(
        "building.2", tr("Provider"),
        tr("Direct requests use this provider's API with your own credentials."),
        TextBinding{[&m] { return AIProviders::rawValue(m.selectedProvider()); },
                    [&m](const std::string& value) { m.chooseProvider(value); }},
        KivoSettingsModel::providerOptions());
    provider_->picker().set_name("settings-kivo-provider");
    card->append(*provider_);
    // Separates provider and direct model, and is hidden with them; left visible, it would double
    // the line above the reasoning row on the hosted connection.
    providerDivider_ = Gtk::make_managed<SettingsDivider>();
    card->append(*providerDivider_);
    directModel_ = Gtk::make_managed<SettingsPickerRow>(
        "cpu", tr("Model"), "",
        TextBinding{[&m] { return m.directModelID(); },
                    [&m](const std::string& value) { m.chooseDirectModel(value); }},
        m.directModelOptions());
    directModel_->picker().set_name("settings-kivo-direct-model");
    card->append(*directModel_);
    card->append(*Gtk::make_managed<SettingsDivider>());
    reasoning_ = Gtk::make_managed<SettingsPickerRow>(
        "brain", tr("Reasoning"), tr("How much the model thinks before answering. Low is fastest."),
        TextBinding{[&m] { return AIReasoningEfforts::rawValue(m.reasoningEffort()); },
                    [&m](const std::string& value) { m.chooseReasoningEffort(value); }},
        m.reasoningOptions());
    reasoning_->picker().set_name("settings-kivo-reasoning");
    card->append(*reasoning_);
    content().append(*card);

    // The personal key of the selected provider, with that connection only.
    keyTitle_ = Gtk::make_managed<SettingsSectionTitle>(tr("Personal API Key"));
    content().append(*keyTitle_);
    keyCard_ = Gtk::make_managed<SettingsCard>();
    keyRow_ = Gtk::make_managed<SettingsRow>("lock", "",
                                             tr("Orvane keeps one key per provider in your keyring on this "
                                                "computer. Keys are never sent to Orvane."));
    keyField_.set_name("settings-kivo-api-key");
    keyField_.add_css_class("settings-key-field");
    keyField_.set_size_request(170, -1);
    // Return saves nothing: only the button does.
    keyField_.signal_changed().connect([this] { model_.setAPIKey(keyField_.get_text()); });
    keyRow_->addAccessory(keyField_);
    smallBorderedButton(saveKey_, "settings-kivo-save-key");
    saveKey_.signal_clicked().connect([this] { model_.saveAPIKey(); });
    keyRow_->addAccessory(saveKey_);
    keyCard_->append(*keyRow_);
    keyCard_->append(*Gtk::make_managed<SettingsDivider>());
    // The three state rows are built without titles, since their texts name the selected provider.
    // showState() writes the texts and picks which row is seen.
    savedRow_ = Gtk::make_managed<SettingsRow>("checkmark.shield", "", "");
    smallBorderedButton(removeKey_, "settings-kivo-remove-key");
    removeKey_.set_label(tr("Remove"));
    removeKey_.add_css_class("destructive-action");
    removeKey_.signal_clicked().connect([this] { model_.removeAPIKey(); });
    savedRow_->addAccessory(removeKey_);
    keyCard_->append(*savedRow_);
    missingRow_ = Gtk::make_managed<SettingsRow>("exclamationmark.triangle", "", "");
    keyCard_->append(*missingRow_);
    lockedRow_ = Gtk::make_managed<SettingsRow>("lock", "", "");
    smallBorderedButton(unlockKey_, "settings-kivo-unlock-key");
    unlockKey_.set_label(tr("Unlock…"));
    unlockKey_.signal_clicked().connect([this] { model_.unlockAPIKey(); });
    lockedRow_->addAccessory(unlockKey_);
    keyCard_->append(*lockedRow_);
    errorDivider_ = Gtk::make_managed<SettingsDivider>();
    keyCard_->append(*errorDivider_);
    keyError_.set_name("settings-kivo-key-error");
    keyError_.add_css_class("settings-error");
    keyError_.set_xalign(0);
    keyError_.set_wrap(true);
    keyError_.set_margin_start(14);
    keyError_.set_margin_end(14);
    keyError_.set_margin_top(12);
    keyError_.set_margin_bottom(12);
    keyCard_->append(keyError_);
    content().append(*keyCard_);

    content().append(*Gtk::make_managed<KivoAccountSection>(userStore));

    // The model is a member of this pane and cannot outlive it by any length that matters to the
    // handler, so its connection is not kept.
    model_.signalChanged().connect([this] { refresh(); });
    // The store belongs to someone else, so this connection is scoped and ends with the pane.
    userChanged_ = userStore_.signalChanged().connect([this] { refresh(); });
    // Each showing brings the account and its hosted models up to date.
    signal_map().connect([this] {
        model_.paneShown();
        // The check may finish after the pane is gone. The observer is copied into the callback
        // and asked first, because even userStore_ is reached through this pane.
        userStore_.refresh([this, alive = lifetime_.observer()] {
            if (alive.isAlive())
                userStore_.refreshHostedModels();
        });
    });
    // Fills the empty rows and hides the wrong ones before the pane is first shown.
    refresh();
}

void KivoSettingsPane::refresh() {
    // Save greys out while the keyring writes, Remove and Unlock… go with
    // their rows: the keyboard stays at the key field.
    keepingFocusWithin(*keyCard_, keyField_, [this] { showState(); });
}

// Writes the complete state each time and not just what changed, so it does not matter whether the
// model or the store signalled, or in which order. Texts of hidden rows are written as well and
// are right when a row appears.
void KivoSettingsPane::showState() {
    const bool personal = model_.connection() == KivoConnection::personalKey;
    const std::string name = AIProviders::displayName(model_.selectedProvider());
    connection_->setSubtitle(
        personal ? tr("Send requests directly from this computer to the selected provider.")
                 : tr("Requests go through Orvane Cloud, which holds the provider credentials."));
    // Reads the binding again, so the picker follows a connection that was changed elsewhere than
    // in this row.
    connection_->refresh();

    // The hosted row and the provider rows exclude each other: with a personal key provider, its
    // divider and the direct model show, otherwise only the hosted model. Reasoning applies to
    // both and is never hidden.
    hostedModel_->set_visible(!personal);
    const auto& hostedModels = userStore_.hostedModels();
    // An empty list means there are no account models to offer, so the subtitle explains what
    // Automatic does and what signing in adds.
    hostedModel_->setSubtitle(
        hostedModels.empty() ? tr("Automatic uses Orvane Cloud's default model. Signing in lets you choose "
                                  "among the models your account allows.")
                             : tr("These are the models your Orvane account allows."));
    hostedModel_->setOptions(KivoSettingsModel::hostedModelOptions(hostedModels));
    provider_->set_visible(personal);
    providerDivider_->set_visible(personal);
    directModel_->set_visible(personal);
    provider_->refresh();
    directModel_->setSubtitle(
        model_.hasLiveList() ? tr("Current {provider} models available to your key.", {{"provider", name}})
                             : tr("Curated current models for {provider}.", {{"provider", name}}));
    // Set anew at each pass, since the direct models on offer change with the provider and when a
    // live list takes the place of the curated one.
    directModel_->setOptions(model_.directModelOptions());
    reasoning_->setOptions(model_.reasoningOptions());

    keyTitle_->set_visible(personal);
    keyCard_->set_visible(personal);
    const bool saved = model_.isKeySaved();
    keyRow_->setTitle(saved ? tr("Replace your {provider} key", {{"provider", name}})
                            : tr("Save a {provider} API key", {{"provider", name}}));
    keyField_.property_placeholder_text() = AIProviders::keyPlaceholder(model_.selectedProvider());
    // Typing stores the text in the model, whose signal can lead back here. The texts are then
    // equal and the field is left alone, which keeps the cursor in place and ends the round. Only
    // a text the model changed itself, and so one that differs, is written to the field.
    if (keyField_.get_text().raw() != model_.apiKey())
        keyField_.set_text(model_.apiKey());
    saveKey_.set_label(saved ? tr("Replace") : tr("Save"));
    // The model alone decides whether the key can be saved; the field's text is not judged here.
    saveKey_.set_sensitive(model_.canSaveAPIKey());
    const bool locked = model_.isKeyLocked();
    savedRow_->set_visible(saved);
    savedRow_->setTitle(tr("{provider} key saved", {{"provider", name}}));
    savedRow_->setSubtitle(
        tr("Kivo sends direct requests with this key while {provider} is selected.", {{"provider", name}}));
    // While a key is being written, Remove and Unlock… are disabled so that no second keyring
    // operation starts from this card.
    removeKey_.set_sensitive(!model_.isWritingKey());
    lockedRow_->set_visible(locked);
    lockedRow_->setTitle(tr("{provider} key in a locked keyring", {{"provider", name}}));
    lockedRow_->setSubtitle(tr("Your keyring is locked, so Kivo can’t use this key. Unlock it to use or "
                               "replace the key."));
    unlockKey_.set_sensitive(!model_.isWritingKey());
    // Shown only when no key is saved and no keyring is locked. With saved false and locked true
    // the locked row appears alone, because a key behind a locked keyring must not be reported as
    // missing.
    missingRow_->set_visible(!saved && !locked);
    missingRow_->setTitle(tr("No {provider} key on this computer", {{"provider", name}}));
    missingRow_->setSubtitle(
        tr("Kivo can't use the direct {provider} connection until you save a key.", {{"provider", name}}));
    // Divider and text depend on the same optional, so the card has no empty last row while there
    // is no error.
    const auto& error = model_.keychainError();
    errorDivider_->set_visible(error.has_value());
    keyError_.set_visible(error.has_value());
    keyError_.set_text(error.value_or(""));
}

} // namespace orvane::views

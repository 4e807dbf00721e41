#pragma once

#include "platform/LifetimeToken.h"
#include "platform/ScopedConnection.h"
#include "stores/KivoSettingsModel.h"
#include "views/settings/kit/SettingsPane.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/passwordentry.h>

namespace orvane {
class Preferences;
class UserStore;
} // namespace orvane

namespace orvane::views {

class SettingsCard;
class SettingsDivider;
class SettingsPickerRow;
class SettingsRow;
class SettingsSectionTitle;

// The assistant's tab: how Kivo reaches a model (Orvane Cloud, or a
// provider with the user's own key), which model and how hard it reasons,
// the personal key of the selected provider, kept in the keyring, and the
// hosted account's rows.
class KivoSettingsPane : public SettingsPane {
public:
    KivoSettingsPane(Preferences& preferences, UserStore& userStore,
                     KivoSettingsModel::ModelFetch fetch = ProviderModelDirectory::models);

    KivoSettingsModel& model() { return model_; }
    SettingsPickerRow& connectionRow() { return *connection_; }
    SettingsPickerRow& directModelRow() { return *directModel_; }
    Gtk::PasswordEntry& keyField() { return keyField_; }
    Gtk::Button& saveKeyButton() { return saveKey_; }
    Gtk::Button& removeKeyButton() { return removeKey_; }
    Gtk::Button& unlockKeyButton() { return unlockKey_; }
    const Gtk::Label& keyError() const { return keyError_; }

private:
    void refresh();
    void showState();

    UserStore& userStore_;
    KivoSettingsModel model_;
    SettingsPickerRow* connection_ = nullptr;
    SettingsDivider* modelDivider_ = nullptr;
    SettingsPickerRow* hostedModel_ = nullptr;
    SettingsPickerRow* provider_ = nullptr;
    SettingsDivider* providerDivider_ = nullptr;
    SettingsPickerRow* directModel_ = nullptr;
    SettingsPickerRow* reasoning_ = nullptr;

    SettingsSectionTitle* keyTitle_ = nullptr;
    SettingsCard* keyCard_ = nullptr;
    SettingsRow* keyRow_ = nullptr;
    Gtk::PasswordEntry keyField_;
    Gtk::Button saveKey_;
    SettingsRow* savedRow_ = nullptr;
    Gtk::Button removeKey_;
    SettingsRow* missingRow_ = nullptr;
    // A key a locked keyring keeps, and the way to open it.
    SettingsRow* lockedRow_ = nullptr;
    Gtk::Button unlockKey_;
    SettingsDivider* errorDivider_ = nullptr;
    Gtk::Label keyError_;
    ScopedConnection userChanged_;
    LifetimeToken lifetime_;
};

} // namespace orvane::views

#pragma once

#include "models/ShortcutDefinition.h"
#include "models/ShortcutSettingsRowState.h"
#include "platform/ScopedConnection.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

namespace orvane {
class Preferences;
}

namespace orvane::views {

class ShortcutCaptureField;

// One command of the shortcut settings: its current shortcut, which a press
// of the shortcut button records anew, and buttons to remove, restore or
// reset it. Each action stores the command's value at once; a change made
// anywhere else shows here as well.
class ShortcutSettingsRow : public Gtk::Overlay {
public:
    ShortcutSettingsRow(Preferences& preferences, ShortcutDefinition definition);
    ~ShortcutSettingsRow() override;

    const ShortcutDefinition& definition() const { return definition_; }
    bool isRecording() const { return recording_; }
    Gtk::Button& shortcutButton() { return shortcutButton_; }
    Gtk::Button& toggleButton() { return toggleButton_; }
    Gtk::Button& resetButton() { return resetButton_; }

private:
    void startRecording();
    void endRecording();
    void refresh();
    ShortcutSettingsRowState rowState() const;

    Preferences& preferences_;
    ShortcutDefinition definition_;
    bool recording_ = false;
    Gtk::Box line_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Label shortcutLabel_;
    Gtk::Button shortcutButton_;
    SymbolImage toggleSymbol_{"minus", 16};
    Gtk::Button toggleButton_;
    Gtk::Button resetButton_;
    ShortcutCaptureField* captureField_ = nullptr;
    ScopedConnection preferencesChanged_, dropCaptureField_;
};

} // namespace orvane::views

/*
 * Shows one command's shortcut and turns presses on its buttons into stored values. The toggle and
 * reset handlers only write to the preferences; the change signal then brings the row back to
 * refresh(), which redraws it from the stored state. A recording runs from startRecording() to
 * endRecording(), with a capture field laid over the row. recording_ says whether a recording is
 * under way, while captureField_ can stay set a little longer, until an idle callback removes the
 * field.
 */
#include "views/settings/ShortcutSettingsRow.h"

#include "models/ShortcutSettingsRowState.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "views/settings/kit/SettingsCard.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/KeptFocus.h"
#include "views/ui/ShortcutCaptureField.h"

#include <glibmm/main.h>

namespace orvane::views {

ShortcutSettingsRow::ShortcutSettingsRow(Preferences& preferences, ShortcutDefinition definition)
    : preferences_(preferences), definition_(definition) {
    installSettingsStyle();
    add_css_class("shortcut-row");
    line_.set_margin_start(14);
    line_.set_margin_end(14);
    line_.set_margin_top(9);
    line_.set_margin_bottom(9);
    set_child(line_);

    auto* symbol = Gtk::make_managed<SymbolImage>(definition_.symbolName(), 14);
    symbol->add_css_class("shortcut-row-symbol");
    // Centred in a column of its own width.
    symbol->set_size_request(30, -1);
    symbol->set_halign(Gtk::Align::CENTER);
    line_.append(*symbol);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    texts->set_halign(Gtk::Align::FILL);
    auto* title = Gtk::make_managed<Gtk::Label>(definition_.title());
    title->add_css_class("shortcut-row-title");
    title->set_xalign(0);
    auto* category = Gtk::make_managed<Gtk::Label>(definition_.category());
    category->add_css_class("shortcut-row-category");
    category->set_xalign(0);
    texts->append(*title);
    texts->append(*category);
    line_.append(*texts);

    shortcutLabel_.set_size_request(132, -1);
    shortcutButton_.set_child(shortcutLabel_);
    shortcutButton_.set_valign(Gtk::Align::CENTER);
    buttonTreatment(shortcutButton_, ButtonTreatment::bordered);
    shortcutButton_.add_css_class("shortcut-row-shortcut");
    shortcutButton_.set_tooltip_text(tr("Set Shortcut"));
    shortcutButton_.signal_clicked().connect([this] { startRecording(); });
    // A recording left behind with its tab would take the first key pressed
    // back there, whatever the user came back for.
    signal_unmap().connect([this] { endRecording(); });
    line_.append(shortcutButton_);

    toggleButton_.set_child(toggleSymbol_);
    toggleButton_.set_valign(Gtk::Align::CENTER);
    buttonTreatment(toggleButton_, ButtonTreatment::borderless);
    toggleButton_.add_css_class("shortcut-row-action");
    // One button both removes and restores: the value to store is worked out at the press, from
    // the preferences as they are then. Nothing is redrawn here, as that is left to the change
    // signal connected below.
    toggleButton_.signal_clicked().connect(
        [this] { definition_.storeShortcut(preferences_, rowState().valueAfterToggle); });
    line_.append(toggleButton_);

    resetButton_.set_child(*Gtk::make_managed<SymbolImage>("arrow.counterclockwise", 16));
    resetButton_.set_valign(Gtk::Align::CENTER);
    buttonTreatment(resetButton_, ButtonTreatment::borderless);
    resetButton_.add_css_class("shortcut-row-action");
    resetButton_.set_tooltip_text(tr("Reset to Default"));
    setAccessibleLabel(resetButton_, tr("Reset to Default"));
    resetButton_.signal_clicked().connect([this] { definition_.storeShortcut(preferences_, ""); });
    line_.append(resetButton_);

    preferencesChanged_ = preferences_.signalChanged().connect([this](const std::string& key) {
        // Another command's shortcut decides whether Ctrl reaches this one.
        if (ShortcutDefinition::isStorageKey(key))
            refresh();
    });
    refresh();
}

ShortcutSettingsRow::~ShortcutSettingsRow() = default;

// Worked out anew on each call and not cached, so the toggle handler and refresh() both act on the
// stored values of that moment.
ShortcutSettingsRowState ShortcutSettingsRow::rowState() const {
    return ShortcutSettingsRowState::of(definition_, preferences_);
}

void ShortcutSettingsRow::startRecording() {
    if (recording_)
        return;
    recording_ = true;
    // The last recording's field may still be waiting for its idle removal. That callback is
    // cancelled and the field taken off here, before captureField_ is overwritten; otherwise the
    // old field would stay on the row with nothing pointing to it.
    dropCaptureField_.disconnect();
    if (captureField_)
        remove_overlay(*captureField_);
    captureField_ = Gtk::make_managed<ShortcutCaptureField>(
        [this](const std::string& text) {
            // The field stays in place for a while after endRecording(), so a text that arrives
            // then must not be stored.
            if (!recording_)
                return;
            // Stored while recording_ is still true, so a refresh set off by this write goes on
            // showing "Press Keys"; the one in endRecording() then shows the new shortcut.
            definition_.storeShortcut(preferences_, text);
            endRecording();
        },
        [this] { endRecording(); });
    add_overlay(*captureField_);
    refresh();
}

void ShortcutSettingsRow::endRecording() {
    // The capture callbacks and the unmapping of the row can each end a recording, so one that
    // finds it already ended does nothing and schedules no second removal.
    if (!recording_)
        return;
    recording_ = false;
    refresh();
    // The field is answering the key press that ended the recording; it goes
    // once that has returned.
    dropCaptureField_ = Glib::signal_idle().connect([this] {
        // Checked again because time has passed: a recording that is under way by now owns the
        // field and keeps it.
        if (captureField_ && !recording_) {
            remove_overlay(*captureField_);
            captureField_ = nullptr;
        }
        // Returning false makes the idle callback run once.
        return false;
    });
}

void ShortcutSettingsRow::refresh() {
    const auto state = rowState();
    // Set before the accessible name below, which reads the label's text back and so announces
    // "Press Keys" during a recording as well.
    shortcutLabel_.set_text(recording_ ? "Press Keys" : state.displayShortcut);
    // The button's label is its own child, which GTK does not name it after.
    setAccessibleLabel(shortcutButton_,
                       tr("{title}, {keys}", {{"title", definition_.title()},
                                              {"keys", std::string(shortcutLabel_.get_text())}}));
    toggleSymbol_.setSymbol(state.toggleSymbol);
    toggleButton_.set_tooltip_text(state.toggleTooltip);
    setAccessibleLabel(toggleButton_, state.toggleTooltip);
    // A reset greys its button out: the keyboard stays on this row.
    keepingFocusWithin(resetButton_, shortcutButton_, [&] { resetButton_.set_sensitive(state.canReset); });
}

} // namespace orvane::views

/*
 * Ties a switch to a boolean binding: a flip is written through the binding, then refresh() reads
 * back the value that was kept.
 */
#include "views/settings/kit/SettingsToggleRow.h"

#include "views/ui/Accessibility.h"

namespace orvane::views {

SettingsToggleRow::SettingsToggleRow(const std::string& systemImage, const std::string& title,
                                     const std::string& subtitle, SettingsBinding<bool> isOn)
    : SettingsRow(systemImage, title, subtitle), isOn_(std::move(isOn)) {
    setAccessibleLabel(switch_, title);
    // Runs before the handler is connected, so showing the initial value writes nothing.
    refresh();
    switch_.property_active().signal_changed().connect([this] {
        if (refreshing_)
            return;
        isOn_.set(switch_.get_active());
        // The setter may keep another value (a switch that depends on another).
        refresh();
    });
    addAccessory(switch_);
}

void SettingsToggleRow::refresh() {
    const bool value = isOn_.get();
    if (switch_.get_active() == value)
        return;
    // Setting the switch emits the same signal as a user's flip; the flag stops it from being
    // written back.
    refreshing_ = true;
    switch_.set_active(value);
    refreshing_ = false;
}

} // namespace orvane::views

#pragma once

#include "models/SettingsPickerOption.h"
#include "views/settings/kit/SettingsBinding.h"
#include "views/settings/kit/SettingsRow.h"

#include <gtkmm/dropdown.h>
#include <gtkmm/stringlist.h>

#include <vector>

namespace orvane::views {

// A settings row whose control is a pop-up of options; choosing one writes
// its id into the bound text. A bound text that matches no option shows no
// item chosen.
class SettingsPickerRow : public SettingsRow {
public:
    SettingsPickerRow(const std::string& systemImage, const std::string& title, const std::string& subtitle,
                      SettingsBinding<std::string> selection, std::vector<SettingsPickerOption> options);

    Gtk::DropDown& picker() { return dropDown_; }
    const std::vector<SettingsPickerOption>& options() const { return options_; }
    // New options (a list that arrived later); the selection is shown again.
    void setOptions(std::vector<SettingsPickerOption> options);
    // Shows the bound value again, without writing it.
    void refresh();

private:
    SettingsBinding<std::string> selection_;
    std::vector<SettingsPickerOption> options_;
    Glib::RefPtr<Gtk::StringList> titles_;
    Gtk::DropDown dropDown_;
    bool refreshing_ = false;
};

} // namespace orvane::views

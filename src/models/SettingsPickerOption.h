#pragma once

#include <string>

namespace orvane {

// One item of a settings picker: the value written into the selection and
// the text shown.
struct SettingsPickerOption {
    std::string id;
    std::string title;

    friend bool operator==(const SettingsPickerOption&, const SettingsPickerOption&) = default;
};

} // namespace orvane

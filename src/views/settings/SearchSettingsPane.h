#pragma once

#include "views/settings/kit/SettingsPane.h"

namespace orvane {
class Preferences;
}

namespace orvane::views {

class SettingsPickerRow;
class SettingsToggleRow;

// The Search tab: the default search engine and suggestions (the same
// preferences as the General tab's), and every search provider with the
// keywords that pick it from typed text.
class SearchSettingsPane : public SettingsPane {
public:
    explicit SearchSettingsPane(Preferences& preferences);

private:
    void refresh();

    Preferences& preferences_;
    SettingsPickerRow* engine_ = nullptr;
    SettingsToggleRow* suggestions_ = nullptr;
};

} // namespace orvane::views

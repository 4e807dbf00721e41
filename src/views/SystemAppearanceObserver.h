#pragma once

#include "models/ColorScheme.h"
#include "platform/ScopedConnection.h"

#include <sigc++/sigc++.h>

namespace orvane::views {

// The system's light or dark appearance for one window root, following
// changes: the desktop portal's preference, else GTK's dark-theme setting.
class SystemAppearanceObserver {
public:
    SystemAppearanceObserver();
    SystemAppearanceObserver(const SystemAppearanceObserver&) = delete;
    SystemAppearanceObserver& operator=(const SystemAppearanceObserver&) = delete;

    ColorScheme colorScheme() const { return colorScheme_; }
    sigc::signal<void()>& signalChanged() { return changed_; }

    static ColorScheme currentSystemColorScheme();

private:
    ColorScheme colorScheme_;
    ScopedConnection observer_;
    sigc::signal<void()> changed_;
};

} // namespace orvane::views

#pragma once

namespace orvane {

// WebKitGTK asks pages for the colour scheme of GTK's process-wide
// "gtk-application-prefer-dark-theme", so the website appearance is written
// there. The value the desktop had is kept aside: asking whether the system
// is dark must not read back the program's own write.
class WebsiteColorSchemeSetting {
public:
    // Asks every page for the dark (or light) scheme.
    static void apply(bool dark);
    // The desktop's own preference: the setting as found before the first
    // write, or as someone else set it since.
    static bool desktopPrefersDark();
};

} // namespace orvane

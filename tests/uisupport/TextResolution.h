#pragma once

#include <gtkmm/settings.h>

namespace orvane::testing {

// The desktop's text resolution for a test, as its large text sets it (GTK's
// Xft DPI): `scale` times the usual 96 dpi. The one before comes back when it goes.
class ScopedTextResolution {
public:
    explicit ScopedTextResolution(double scale)
        : settings_(Gtk::Settings::get_default()), before_(settings_->property_gtk_xft_dpi()) {
        set(scale);
    }
    ~ScopedTextResolution() { settings_->property_gtk_xft_dpi() = before_; }
    ScopedTextResolution(const ScopedTextResolution&) = delete;
    ScopedTextResolution& operator=(const ScopedTextResolution&) = delete;

    void set(double scale) { settings_->property_gtk_xft_dpi() = int(scale * 96 * 1024); }

private:
    Glib::RefPtr<Gtk::Settings> settings_;
    int before_;
};

} // namespace orvane::testing

#pragma once

#include <gtkmm/settings.h>
#include <gtkmm/widget.h>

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

// The height the widget asks for its text, which a parent that stretches it leaves as it is.
inline int naturalHeight(Gtk::Widget& widget) {
    int minimum = 0, natural = 0, baseline = 0, naturalBaseline = 0;
    widget.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, naturalBaseline);
    return natural;
}

} // namespace orvane::testing

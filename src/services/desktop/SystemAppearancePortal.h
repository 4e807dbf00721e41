#pragma once

#include <giomm/dbusproxy.h>
#include <sigc++/sigc++.h>

namespace orvane {

// The desktop's light or dark preference as the XDG desktop portal reports it
// (org.freedesktop.appearance color-scheme). Posts the in-process
// notification "AppleInterfaceThemeChangedNotification" when it changes.
class SystemAppearancePortal {
public:
    enum class Preference { none, dark, light };

    static SystemAppearancePortal& shared();

    // Connects to the session bus without waiting; safe to call again.
    void start();
    // What the portal said last; none when it has no preference or no portal runs.
    Preference preference() const { return preference_; }

    // The portal's color-scheme value: 1 prefers dark, 2 prefers light.
    static Preference fromColorScheme(std::uint32_t value);

private:
    void read();
    void update(const Glib::VariantBase& value);

    Glib::RefPtr<Gio::DBus::Proxy> proxy_;
    Preference preference_ = Preference::none;
    bool started_ = false;
};

} // namespace orvane

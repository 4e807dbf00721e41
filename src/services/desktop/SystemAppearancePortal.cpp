#include "services/desktop/SystemAppearancePortal.h"

#include "platform/GLibError.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "services/desktop/AppDelegate.h"

#include <giomm/init.h>
#include <glibmm/error.h>

namespace orvane {

namespace {
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// Settings values arrive wrapped in one or two variants depending on the call.
Glib::VariantBase unwrap(Glib::VariantBase value) {
    while (value && value.is_of_type(Glib::VARIANT_TYPE_VARIANT))
        value = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::VariantBase>>(value).get();
    return value;
}
} // namespace

SystemAppearancePortal& SystemAppearancePortal::shared() {
    static SystemAppearancePortal portal;
    return portal;
}

SystemAppearancePortal::Preference SystemAppearancePortal::fromColorScheme(std::uint32_t value) {
    switch (value) {
    case 1:
        return Preference::dark;
    case 2:
        return Preference::light;
    default:
        return Preference::none;
    }
}

void SystemAppearancePortal::start() {
    if (started_)
        return;
    started_ = true;
    Gio::init();
    Gio::DBus::Proxy::create_for_bus(
        Gio::DBus::BusType::SESSION, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings",
        [this](const Glib::RefPtr<Gio::AsyncResult>& result) {
            try {
                proxy_ = Gio::DBus::Proxy::create_for_bus_finish(result);
            } catch (const Glib::Error& error) {
                // No session bus: GTK's own setting decides.
                Log::write(Log::Level::info, "Appearance",
                           std::string("Could not reach the desktop's settings portal: ") + error.what());
                return;
            }
            // A portal that comes up later (or again) is read as it arrives.
            proxy_->property_g_name_owner().signal_changed().connect([this] {
                if (!proxy_->get_name_owner().empty())
                    read();
            });
            proxy_->signal_signal().connect([this](const Glib::ustring&, const Glib::ustring& name,
                                                   const Glib::VariantContainerBase& parameters) {
                if (name != "SettingChanged" || parameters.get_n_children() != 3)
                    return;
                Glib::Variant<Glib::ustring> space, key;
                parameters.get_child(space, 0);
                parameters.get_child(key, 1);
                if (space.get() != kNamespace || key.get() != kKey)
                    return;
                Glib::VariantBase value;
                parameters.get_child(value, 2);
                update(value);
            });
            read();
        },
        // Started on demand where it is not running yet: on X11 nothing else
        // starts it, and GTK reads no colour scheme of its own there.
        {}, Gio::DBus::ProxyFlags::DO_NOT_LOAD_PROPERTIES);
}

void SystemAppearancePortal::read() {
    // The C call: where no portal runs, the reply is an error, and giomm's
    // thrown one would have a start unwind through the program's tables.
    g_dbus_proxy_call(
        proxy_->gobj(), "ReadOne", g_variant_new("(ss)", kNamespace, kKey), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GLibError error;
            GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, error.out());
            if (!reply) {
                // No portal, or one without the appearance setting.
                error.log(Log::Level::info, "Appearance", "read the desktop's colour scheme");
                return;
            }
            Glib::VariantContainerBase wrapped(reply);
            Glib::VariantBase value;
            wrapped.get_child(value, 0);
            static_cast<SystemAppearancePortal*>(data)->update(value);
        },
        this);
}

void SystemAppearancePortal::update(const Glib::VariantBase& wrapped) {
    Glib::VariantBase value = unwrap(wrapped);
    if (!value || !value.is_of_type(Glib::VARIANT_TYPE_UINT32))
        return;
    auto next = fromColorScheme(Glib::VariantBase::cast_dynamic<Glib::Variant<guint32>>(value).get());
    if (next == preference_)
        return;
    preference_ = next;
    NotificationCenter::defaultCenter().post(AppDelegate::appearanceChangedNotification);
}

} // namespace orvane

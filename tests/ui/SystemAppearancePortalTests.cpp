#include "services/desktop/SystemAppearancePortal.h"
#include "support/TestEnvironment.h"
#include "uisupport/PrivateSessionBus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

using namespace orvane;
using orvane::testing::runMainLoopUntil;

namespace {

constexpr const char* portalInterface = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

// A stand-in for the desktop's portal: prefers dark, and knows no other setting.
void answerRead(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer) {
    const char* space = nullptr;
    const char* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &space, &key);
    if (g_str_equal(space, "org.freedesktop.appearance") && g_str_equal(key, "color-scheme"))
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_uint32(1)));
    else
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                   "No such setting");
}

class SystemAppearancePortalTest : public ::testing::Test {
protected:
    // On a bus of its own (uisupport/PrivateSessionBus.h): other tests' programs never meet this portal.
    static void SetUpTestSuite() { g_get_tmp_dir(); }
};

} // namespace

TEST_F(SystemAppearancePortalTest, ReadsTheDesktopsColourSchemeFromItsPortal) {
    if (orvane::testing::ranOnPrivateBus())
        return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(portalInterface, nullptr);
    ASSERT_TRUE(node);
    static const GDBusInterfaceVTable vtable{answerRead, nullptr, nullptr, {}};
    ASSERT_NE(g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                                &vtable, nullptr, nullptr, nullptr),
              0u);
    bool owned = false;
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        +[](GDBusConnection*, const char*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr,
        &owned, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return owned; }));

    auto& portal = SystemAppearancePortal::shared();
    EXPECT_EQ(portal.preference(), SystemAppearancePortal::Preference::none);
    portal.start();
    EXPECT_TRUE(
        runMainLoopUntil([&] { return portal.preference() == SystemAppearancePortal::Preference::dark; }));
    g_dbus_node_info_unref(node);
}

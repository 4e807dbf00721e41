#include "services/desktop/SystemAppearancePortal.h"
#include "support/TestEnvironment.h"
#include "uisupport/PrivateSessionBus.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace orvane;
using orvane::testing::runMainLoopFor;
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

// Serves the stand-in on the bus and takes the portal's name; false when it cannot.
bool servePortal(GDBusConnection* bus) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(portalInterface, nullptr);
    if (!node)
        return false;
    static const GDBusInterfaceVTable vtable{answerRead, nullptr, nullptr, {}};
    const guint object = g_dbus_connection_register_object(
        bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    if (!object)
        return false;
    bool owned = false;
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        +[](GDBusConnection*, const char*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr,
        &owned, nullptr);
    return runMainLoopUntil([&] { return owned; });
}

constexpr const char* servesPortalVariable = "ORVANE_TEST_SERVES_PORTAL";

} // namespace

TEST_F(SystemAppearancePortalTest, ReadsTheDesktopsColourSchemeFromItsPortal) {
    if (orvane::testing::ranOnPrivateBus())
        return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    ASSERT_TRUE(servePortal(bus));

    auto& portal = SystemAppearancePortal::shared();
    EXPECT_EQ(portal.preference(), SystemAppearancePortal::Preference::none);
    portal.start();
    EXPECT_TRUE(
        runMainLoopUntil([&] { return portal.preference() == SystemAppearancePortal::Preference::dark; }));
}

// A portal that comes up after the program (started with the session) is
// read as soon as it is there, not only at its first change.
TEST_F(SystemAppearancePortalTest, APortalThatComesUpLaterIsReadWhenItArrives) {
    if (orvane::testing::ranOnPrivateBus())
        return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    auto& portal = SystemAppearancePortal::shared();
    portal.start();
    runMainLoopFor(0.3);
    ASSERT_EQ(portal.preference(), SystemAppearancePortal::Preference::none);

    ASSERT_TRUE(servePortal(bus));
    EXPECT_TRUE(
        runMainLoopUntil([&] { return portal.preference() == SystemAppearancePortal::Preference::dark; }, 5));
}

// On X11 nothing else starts the desktop's portal, which the bus starts on
// demand: the program asks for it, as GTK does on Wayland, instead of
// staying light on a dark desktop.
TEST_F(SystemAppearancePortalTest, TheProgramStartsTheDesktopsPortalWhenNoneRunsYet) {
    if (std::getenv(servesPortalVariable)) {
        // The portal the bus started for the test below.
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_STARTER, nullptr, nullptr);
        ASSERT_TRUE(bus);
        ASSERT_TRUE(servePortal(bus));
        runMainLoopFor(30);
        return;
    }
    const std::string services =
        std::string(g_get_tmp_dir()) + "/orvane-portal-services-" + std::to_string(getpid());
    g_mkdir_with_parents(services.c_str(), 0700);
    char* self = g_file_read_link("/proc/self/exe", nullptr);
    ASSERT_TRUE(self);
    const std::string service =
        std::string("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/usr/bin/env ") +
        servesPortalVariable + "=1 " + self +
        " --gtest_filter=SystemAppearancePortalTest.TheProgramStartsTheDesktopsPortalWhenNoneRunsYet\n";
    g_free(self);
    const std::string file = services + "/org.freedesktop.portal.Desktop.service";
    ASSERT_TRUE(g_file_set_contents(file.c_str(), service.c_str(), -1, nullptr));
    const bool ran = orvane::testing::ranOnPrivateBus(services);
    g_remove(file.c_str());
    g_rmdir(services.c_str());
    if (ran)
        return;
    auto& portal = SystemAppearancePortal::shared();
    portal.start();
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return portal.preference() == SystemAppearancePortal::Preference::dark; }, 10));
}

#include "services/desktop/FileOpening.h"

#include "platform/GObjectRef.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace orvane {

namespace {

std::string uriOf(const std::filesystem::path& path) {
    GLibString uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? uri.get() : std::string();
}

void launchDefault(const std::string& uri) {
    if (uri.empty())
        return;
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
}

} // namespace

bool FileOpening::isRunnable(const std::filesystem::path& path) {
    GObjectRef<GFile> file = adoptGObject(g_file_new_for_path(path.c_str()));
    GObjectRef<GFileInfo> info = adoptGObject(g_file_query_info(file.get(),
                                                                G_FILE_ATTRIBUTE_STANDARD_TYPE
                                                                "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE
                                                                "," G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE,
                                                                G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    static constexpr std::array<const char*, 8> runnableExtensions = {
        ".desktop", ".appimage", ".sh", ".run", ".bin", ".py", ".pl", ".flatpakref"};
    const bool runnableName = std::any_of(runnableExtensions.begin(), runnableExtensions.end(),
                                          [&](const char* e) { return extension == e; });
    if (!info)
        return runnableName; // unreadable: judge by the name alone
    if (g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY)
        return false;
    if (runnableName)
        return true;
    if (g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE))
        return true;
    const char* type = g_file_info_get_content_type(info.get());
    if (!type)
        return false;
    static constexpr std::array<const char*, 5> runnableTypes = {
        "application/x-desktop", "application/x-executable", "application/vnd.appimage",
        "application/x-shellscript", "application/x-sharedlib"};
    return std::any_of(runnableTypes.begin(), runnableTypes.end(), [&](const char* t) {
        return g_content_type_equals(type, t) || g_content_type_is_a(type, t);
    });
}

void FileOpening::open(const std::filesystem::path& path) {
    if (isRunnable(path)) {
        reveal(path);
        return;
    }
    launchDefault(uriOf(path));
}

void FileOpening::reveal(const std::filesystem::path& path) {
    const std::string uri = uriOf(path);
    if (uri.empty())
        return;
    auto* folder = new std::string(uriOf(path.parent_path()));
    GObjectRef<GDBusConnection> bus = adoptGObject(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) {
        launchDefault(*folder);
        delete folder;
        return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri.c_str());
    g_dbus_connection_call(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply) {
                g_variant_unref(reply);
                return;
            }
            // No file manager on the bus: its folder is the next best thing.
            g_clear_error(&error);
            launchDefault(*folder);
        },
        folder);
}

void FileOpening::openFolder(const std::filesystem::path& folder) {
    launchDefault(uriOf(folder));
}

} // namespace orvane

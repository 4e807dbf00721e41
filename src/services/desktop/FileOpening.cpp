#include "services/desktop/FileOpening.h"

#include "platform/GLibError.h"
#include "platform/GObjectRef.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace orvane {

namespace {

constexpr const char* logCategory = "Files";

std::string uriOf(const std::filesystem::path& path) {
    GLibError error;
    GLibString uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
    error.log(Log::Level::info, logCategory, "name the file " + path.string());
    return uri ? uri.get() : std::string();
}

void launchDefault(const std::string& uri) {
    if (uri.empty())
        return;
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            GLibError error;
            if (!g_app_info_launch_default_for_uri_finish(result, error.out()))
                error.log(Log::Level::error, logCategory, "open the file in its application");
        },
        nullptr);
}

// Types some handler on the desktop would run, install or launch when such
// a file is opened; their subtypes count too.
constexpr std::array runnableTypes = {
    // Programs and libraries
    "application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
    "application/vnd.appimage", "application/x-iso9660-appimage",
    // Desktop entries and scripts of any interpreter
    "application/x-desktop", "application/x-shellscript", "application/x-perl", "application/x-ruby",
    "text/x-python", "application/x-php", "text/x-tcl", "text/x-lua", "application/x-awk",
    "application/javascript", "application/x-shar", "application/x-makeself",
    // Java
    "application/x-java-archive", "application/x-java-jnlp-file", "application/x-java",
    // Windows and DOS programs, scripts and links, as Wine runs them
    "application/x-ms-dos-executable", "application/x-msdownload", "application/x-dosexec",
    "application/vnd.microsoft.portable-executable", "application/x-ms-ne-executable", "application/x-bat",
    "application/x-ms-shortcut", "text/vbscript", "text/x-ms-regedit", "application/x-powershell",
    // Installers and packages
    "application/x-msi", "application/vnd.debian.binary-package", "application/x-rpm",
    "application/vnd.flatpak", "application/vnd.flatpak.ref", "application/vnd.flatpak.repo",
    "application/vnd.snap", "application/x-xpinstall"};

// The same by name, for a type database that lacks one of them or a file
// that cannot be read.
constexpr std::array runnableExtensions = {
    ".desktop", ".appimage", ".sh",         ".bash",        ".zsh",   ".ksh",  ".csh", ".fish", ".run",
    ".bin",     ".py",       ".pyw",        ".pyz",         ".pl",    ".rb",   ".php", ".lua",  ".tcl",
    ".js",      ".mjs",      ".jar",        ".jnlp",        ".class", ".exe",  ".com", ".scr",  ".pif",
    ".bat",     ".cmd",      ".msi",        ".msp",         ".msix",  ".appx", ".lnk", ".vbs",  ".vbe",
    ".jse",     ".wsf",      ".wsh",        ".hta",         ".ps1",   ".psm1", ".reg", ".cpl",  ".deb",
    ".rpm",     ".flatpak",  ".flatpakref", ".flatpakrepo", ".snap",  ".apk",  ".xpi"};

bool isRunnableType(const char* type) {
    return type && std::any_of(runnableTypes.begin(), runnableTypes.end(),
                               [&](const char* runnable) { return g_content_type_is_a(type, runnable); });
}

bool hasRunnableName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(g_ascii_tolower(c)); });
    if (std::find(runnableExtensions.begin(), runnableExtensions.end(), extension) !=
        runnableExtensions.end())
        return true;
    GLibString guessed(g_content_type_guess(path.filename().c_str(), nullptr, 0, nullptr));
    return isRunnableType(guessed.get());
}

// The first bytes of a regular file, enough for the type database's magic.
// Opened without blocking, so a pipe put in its place cannot hold the caller.
std::string leadingBytes(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        bytes.resize(4096);
        const ssize_t count = ::read(fd, bytes.data(), bytes.size());
        bytes.resize(count > 0 ? std::size_t(count) : 0);
    }
    ::close(fd);
    return bytes;
}

} // namespace

bool FileOpening::isRunnable(const std::filesystem::path& path) {
    GObjectRef<GFile> file = adoptGObject(g_file_new_for_path(path.c_str()));
    GLibError error;
    GObjectRef<GFileInfo> info = adoptGObject(
        g_file_query_info(file.get(),
                          G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE
                                                         "," G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE,
                          G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
    // Not found is the usual reason; the check below needs no more.
    if (!error.matches(G_IO_ERROR, G_IO_ERROR_NOT_FOUND))
        error.log(Log::Level::info, logCategory, "read what " + path.string() + " is");
    const GFileType type = info ? g_file_info_get_file_type(info.get()) : G_FILE_TYPE_UNKNOWN;
    if (type == G_FILE_TYPE_DIRECTORY)
        return false;
    if (hasRunnableName(path))
        return true;
    if (!info)
        return false; // gone or unreadable, and not named like a program
    // A pipe, socket or device opens nothing a user means to.
    if (type != G_FILE_TYPE_REGULAR)
        return true;
    if (g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE))
        return true;
    if (isRunnableType(g_file_info_get_content_type(info.get())))
        return true;
    // The type the desktop sees may come from the name alone; what the bytes
    // say counts too, so a renamed program is still one.
    const std::string head = leadingBytes(path);
    if (head.rfind("#!", 0) == 0)
        return true; // a script, whatever its interpreter
    if (head.empty())
        return false;
    GLibString sniffed(
        g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(head.data()), head.size(), nullptr));
    return isRunnableType(sniffed.get());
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
    GLibError busError;
    GObjectRef<GDBusConnection> bus =
        adoptGObject(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, busError.out()));
    if (!bus) {
        busError.log(Log::Level::info, logCategory, "reach the session bus to show the file");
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
            GLibError error;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
            if (reply) {
                g_variant_unref(reply);
                return;
            }
            // No file manager on the bus: its folder is the next best thing.
            error.log(Log::Level::info, logCategory, "ask the file manager to show the file");
            launchDefault(*folder);
        },
        folder);
}

void FileOpening::openFolder(const std::filesystem::path& folder) {
    launchDefault(uriOf(folder));
}

} // namespace orvane

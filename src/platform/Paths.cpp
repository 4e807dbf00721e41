#include "platform/Paths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace orvane::Paths {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::filesystem::path xdg(const char* name, const char* fallbackBelowHome) {
    std::string value = env(name);
    if (!value.empty() && value.front() == '/')
        return value;
    return homeDirectory() / fallbackBelowHome;
}

// Reads XDG_DOWNLOAD_DIR from user-dirs.dirs, as xdg-user-dirs writes it.
std::filesystem::path userDirsDownload() {
    std::ifstream in(xdg("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOWNLOAD_DIR=";
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = homeDirectory().string() + value.substr(5);
        // A download folder equal to HOME means "not set" for xdg-user-dirs.
        if (value.empty() || value.front() != '/' || std::filesystem::path(value) == homeDirectory())
            return {};
        return value;
    }
    return {};
}

} // namespace

std::filesystem::path homeDirectory() {
    std::string home = env("HOME");
    return home.empty() ? std::filesystem::path("/tmp") : std::filesystem::path(home);
}

std::filesystem::path applicationSupportDirectory() { return xdg("XDG_DATA_HOME", ".local/share") / "Orvane"; }

std::filesystem::path configDirectory() { return xdg("XDG_CONFIG_HOME", ".config") / "Orvane"; }

std::filesystem::path cacheDirectory() { return xdg("XDG_CACHE_HOME", ".cache") / "Orvane"; }

std::filesystem::path temporaryDirectory() {
    std::string tmp = env("TMPDIR");
    return tmp.empty() ? std::filesystem::path("/tmp") : std::filesystem::path(tmp);
}

std::filesystem::path downloadsDirectory() {
    std::filesystem::path dir = userDirsDownload();
    return dir.empty() ? homeDirectory() / "Downloads" : dir;
}

bool hasUserDownloadsDirectory() { return !userDirsDownload().empty(); }

bool isUITesting() { return env("ORVANE_UI_TESTING") == "1"; }

bool ensureDirectory(const std::filesystem::path& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec && !std::filesystem::is_directory(dir)) {
        if (error)
            *error = ec.message();
        return false;
    }
    return true;
}

} // namespace orvane::Paths

/*
 * Works out the program's folders from environment variables, and offers file operations that
 * report failure with a reason: making a folder, moving a file aside under a free name and
 * replacing a file by rename. The folder functions build on env() and xdg(), where an unset
 * variable and an empty one count the same. They only compute paths; ensureDirectory() is what
 * creates a folder.
 */
#include "platform/Paths.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace orvane::Paths {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A relative value is ignored: XDG_CONFIG_HOME=conf gives .config below the home folder, while
// /srv/conf is used as it stands.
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
        // The first line that starts with the key decides the result; later ones are not looked
        // at.
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With HOME=/home/u, the value $HOME/Files loses its first five characters and becomes
        // /home/u/Files.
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

std::filesystem::path applicationSupportDirectory() {
    return xdg("XDG_DATA_HOME", ".local/share") / "Orvane";
}

std::filesystem::path configDirectory() {
    return configHome() / "Orvane";
}

std::filesystem::path configHome() {
    return xdg("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path cacheDirectory() {
    return xdg("XDG_CACHE_HOME", ".cache") / "Orvane";
}

std::filesystem::path temporaryDirectory() {
    std::string tmp = env("TMPDIR");
    return tmp.empty() ? std::filesystem::path("/tmp") : std::filesystem::path(tmp);
}

std::filesystem::path downloadsDirectory() {
    std::filesystem::path dir = userDirsDownload();
    return dir.empty() ? homeDirectory() / "Downloads" : dir;
}

bool hasUserDownloadsDirectory() {
    return !userDirsDownload().empty();
}

bool isUITesting() {
    return env("ORVANE_UI_TESTING") == "1";
}

bool ensureDirectory(const std::filesystem::path& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // An error does not matter if the folder is there all the same.
    if (ec && !std::filesystem::is_directory(dir)) {
        if (error)
            *error = ec.message();
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file, const std::string& tag,
                                               std::string* error) {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    localtime_r(&now, &parts);
    char stamp[32];
    // This format gives 17 characters and a null, which fit in the 32 bytes; the stamp is in local
    // time.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &parts);
    const std::string base = (file.parent_path() / (file.stem().string() + "-" + tag + "-" + stamp)).string();
    const std::string extension = file.extension().string();
    for (int n = 1; n < 1000; ++n) {
        // For notes.json and the tag "damaged", the first name tried is notes-damaged-STAMP.json,
        // the second notes-damaged-STAMP-2.json, and the last one ends in -999.
        std::filesystem::path candidate(base + (n == 1 ? "" : "-" + std::to_string(n)) + extension);
        // Checking first and renaming after could replace a file kept in between.
        int result = ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL) {
            // A file system without the flag: a hard link fails on a taken name too.
            result = ::link(file.c_str(), candidate.c_str());
            if (result == 0)
                ::unlink(file.c_str());
        }
        if (result == 0)
            return candidate;
        // Only a taken name leads to another try. errno comes from whichever call failed last, the
        // rename or the link.
        if (errno != EEXIST) {
            if (error)
                *error = std::strerror(errno);
            return std::nullopt;
        }
    }
    if (error)
        *error = std::strerror(EEXIST);
    return std::nullopt;
}

std::optional<AtomicWriteFailure> writeAtomically(const std::filesystem::path& file,
                                                  std::string_view contents, const char* temporarySuffix) {
    auto temporary = file;
    // The suffix is appended without a separator, so a.json becomes a.json.tmp in the same folder,
    // and the rename replaces the file in one step.
    temporary += temporarySuffix;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return AtomicWriteFailure{false, "cannot write " + temporary.string()};
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        // The removal has its own error code, so the reason returned below is still the rename's.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return AtomicWriteFailure{true, ec.message()};
    }
    return std::nullopt;
}

} // namespace orvane::Paths

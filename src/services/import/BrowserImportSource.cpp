#include "services/import/BrowserImportSource.h"

#include "models/RawValueTable.h"
#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace orvane::BrowserImportSources {
namespace {

using S = BrowserImportSource;
constexpr RawValueTable<S, 4> rawValues{
    {{{S::safari, "safari"}, {S::chrome, "chrome"}, {S::zir, "zir"}, {S::firefox, "firefox"}}}};

std::vector<std::filesystem::path> profileHomes(BrowserImportSource source) {
    const auto home = userHomeDirectory();
    switch (source) {
    case S::safari:
        return {home / "Library" / "Safari"};
    case S::chrome:
        return {home / ".config/google-chrome", home / ".config/chromium",
                home / "snap/chromium/common/chromium",
                home / ".var/app/com.google.Chrome/config/google-chrome",
                home / ".var/app/org.chromium.Chromium/config/chromium"};
    case S::zir:
        return {home / "Library" / "Application Support/Zir"};
    case S::firefox:
        return {home / ".mozilla/firefox", home / "snap/firefox/common/.mozilla/firefox",
                home / ".var/app/org.mozilla.firefox/.mozilla/firefox"};
    }
    return {home};
}

} // namespace

std::string rawValue(BrowserImportSource source) {
    return rawValues.rawValue(source);
}

std::optional<BrowserImportSource> fromRawValue(std::string_view text) {
    return rawValues.fromRawValue(text);
}

std::string name(BrowserImportSource source) {
    switch (source) {
    case S::safari:
        return "Safari";
    case S::chrome:
        return "Chrome";
    case S::zir:
        return "Zir";
    case S::firefox:
        return "Firefox";
    }
    return "Safari";
}

std::string bundleIdentifier(BrowserImportSource source) {
    switch (source) {
    case S::safari:
        return "com.apple.Safari";
    case S::chrome:
        return "com.google.Chrome";
    case S::zir:
        return "company.zir.Browser";
    case S::firefox:
        return "org.mozilla.firefox";
    }
    return "com.apple.Safari";
}

std::filesystem::path suggestedProfileFolder(BrowserImportSource source) {
    const auto homes = profileHomes(source);
    for (const auto& folder : homes) {
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec))
            return folder;
    }
    return homes.front();
}

std::filesystem::path userHomeDirectory() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    return Paths::homeDirectory();
}

} // namespace orvane::BrowserImportSources

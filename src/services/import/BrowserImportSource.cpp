/*
 * Maps each importable browser to its fixed texts and to the folders where its profile may lie.
 * suggestedProfileFolder() walks the list from profileHomes() and probes each folder with
 * holdsProfileData(), which looks for that browser's data files. Nothing is cached, so each probe
 * searches the disk again.
 */
#include "services/import/BrowserImportSource.h"

#include "models/RawValueTable.h"
#include "platform/Paths.h"
#include "services/import/BrowserImportReading.h"

namespace orvane::BrowserImportSources {
namespace {

using S = BrowserImportSource;
// These texts also name the files of remembered folders, so changing one leaves the record saved
// under the old text unused.
constexpr RawValueTable<S, 5> rawValues{{{{S::safari, "safari"},
                                          {S::chrome, "chrome"},
                                          {S::chromium, "chromium"},
                                          {S::zir, "zir"},
                                          {S::firefox, "firefox"}}}};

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
    case S::chromium:
        return "Chromium";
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
    case S::chromium:
        return "org.chromium.Chromium";
    case S::zir:
        return "company.zir.Browser";
    case S::firefox:
        return "org.mozilla.firefox";
    }
    return "com.apple.Safari";
}

// Order matters, as suggestedProfileFolder() takes the first match: the plain config folder of
// Chrome or Chromium wins over its snap or flatpak home.
std::vector<std::filesystem::path> profileHomes(BrowserImportSource source) {
    const auto home = userHomeDirectory();
    const auto config = Paths::configHome();
    switch (source) {
    case S::safari:
        return {home / "Library" / "Safari"};
    case S::chrome:
        return {config / "google-chrome", home / ".var/app/com.google.Chrome/config/google-chrome"};
    case S::chromium:
        return {config / "chromium", home / "snap/chromium/common/chromium",
                home / ".var/app/org.chromium.Chromium/config/chromium"};
    case S::zir:
        return {home / "Library" / "Application Support/Zir"};
    case S::firefox:
        return {home / ".mozilla/firefox", config / "mozilla/firefox",
                home / "snap/firefox/common/.mozilla/firefox",
                home / ".var/app/org.mozilla.firefox/.mozilla/firefox",
                home / ".var/app/org.mozilla.firefox/config/mozilla/firefox"};
    }
    // Keeps the list non-empty even for a value outside the enum, since suggestedProfileFolder()
    // calls front() on it.
    return {home};
}

bool holdsProfileData(BrowserImportSource source, const std::filesystem::path& folder) {
    // A search that fails counts as no data, so the caller gets false and not an error. The 2
    // equals what the Chromium and Firefox readers pass, so that probe and later read search
    // alike.
    auto found = [&](const char* fileName, const std::filesystem::path& below) {
        auto files = BrowserImportReading::candidateFiles(fileName, below, 2, name(source));
        return files && !files->empty();
    };
    switch (source) {
    case S::safari:
        return found("Bookmarks.plist", folder);
    case S::chrome:
    case S::chromium:
        return found("Bookmarks", folder);
    case S::zir:
        // Either kind of file is enough. The second search accepts both the outer folder and the
        // inner one: "/x/Zir" is searched at "/x/Zir/User Data", while "/x/User Data" is searched
        // as it stands.
        return found("StorableSidebar.json", folder) ||
               found("Bookmarks", folder.filename() == "User Data" ? folder : folder / "User Data");
    case S::firefox:
        return found("places.sqlite", folder);
    }
    return false;
}

std::filesystem::path suggestedProfileFolder(BrowserImportSource source) {
    const auto homes = profileHomes(source);
    // Data counts more than position: if the config folder of Chromium exists but is empty and the
    // snap folder holds a "Bookmarks" file, the snap folder is returned. Mere existence decides
    // only in the second loop, after no folder was found to hold data.
    for (const auto& folder : homes) {
        if (holdsProfileData(source, folder))
            return folder;
    }
    for (const auto& folder : homes) {
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec))
            return folder;
    }
    // This folder was not found to be a directory, so callers must not take the answer as proof
    // that a profile is there.
    return homes.front();
}

std::filesystem::path userHomeDirectory() {
    return Paths::homeDirectory();
}

} // namespace orvane::BrowserImportSources

#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A browser whose bookmarks can be imported; raw values are the case names.
// Chrome and Chromium keep the same files in folders of their own.
enum class BrowserImportSource { safari, chrome, chromium, zir, firefox };

namespace BrowserImportSources {

inline constexpr std::array<BrowserImportSource, 5> allCases = {
    BrowserImportSource::safari, BrowserImportSource::chrome, BrowserImportSource::chromium,
    BrowserImportSource::zir, BrowserImportSource::firefox};

std::string rawValue(BrowserImportSource source);
// Exactly one of the raw values (case-sensitive).
std::optional<BrowserImportSource> fromRawValue(std::string_view text);
// "Safari", "Chrome", "Chromium", "Zir", "Firefox".
std::string name(BrowserImportSource source);
std::string bundleIdentifier(BrowserImportSource source);

// The folders where the browser keeps its profiles, most likely first, below
// $HOME and $XDG_CONFIG_HOME as the browsers themselves find them: Chrome and
// Chromium in the config folder (and their snap and flatpak homes), Firefox
// in ~/.mozilla/firefox or, for profiles made by newer releases, in
// $XDG_CONFIG_HOME/mozilla/firefox. Safari and Zir have no Linux build; theirs
// is the macOS layout below the home folder, which only a copied Mac home
// has, so for them a folder the user picks is what works.
std::vector<std::filesystem::path> profileHomes(BrowserImportSource source);
// Whether the folder (or file) holds the data a reader of the source takes,
// found as that reader searches.
bool holdsProfileData(BrowserImportSource source, const std::filesystem::path& folder);
// Where the browser keeps its data by default: the first of its profile homes
// that holds its data, else the first that exists, else the first.
std::filesystem::path suggestedProfileFolder(BrowserImportSource source);
// $HOME, which the browsers follow too.
std::filesystem::path userHomeDirectory();

} // namespace BrowserImportSources

} // namespace orvane

#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A browser whose bookmarks can be imported; raw values are the case names.
enum class BrowserImportSource { safari, chrome, zir, firefox };

namespace BrowserImportSources {

inline constexpr std::array<BrowserImportSource, 4> allCases = {
    BrowserImportSource::safari, BrowserImportSource::chrome, BrowserImportSource::zir,
    BrowserImportSource::firefox};

std::string rawValue(BrowserImportSource source);
// Exactly one of the four raw values (case-sensitive).
std::optional<BrowserImportSource> fromRawValue(std::string_view text);
// "Safari", "Chrome", "Zir", "Firefox".
std::string name(BrowserImportSource source);
std::string bundleIdentifier(BrowserImportSource source);

// Where the browser keeps its data by default. Chrome and Firefox: the first
// of their usual Linux homes (native, snap, flatpak) that exists, else the
// native one. Safari and Zir have no Linux build; theirs is the macOS layout
// below the home folder, which only a copied Mac home has, so for them a
// folder the user picks is what works.
std::filesystem::path suggestedProfileFolder(BrowserImportSource source);
// The real home of the real user id (the user database), else $HOME.
std::filesystem::path userHomeDirectory();

} // namespace BrowserImportSources

} // namespace orvane

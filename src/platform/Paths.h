#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::Paths {

// Environment is read at every call (never cached), so test mode and tests can
// point the XDG folders elsewhere before use.

// $XDG_DATA_HOME/Orvane: the "application support" folder (not created).
std::filesystem::path applicationSupportDirectory();
// $XDG_CONFIG_HOME/Orvane
std::filesystem::path configDirectory();
// $XDG_CONFIG_HOME itself (~/.config when unset or relative), where other
// programs keep their settings too.
std::filesystem::path configHome();
// $XDG_CACHE_HOME/Orvane
std::filesystem::path cacheDirectory();
// $TMPDIR or /tmp
std::filesystem::path temporaryDirectory();
// The XDG download folder, or ~/Downloads when none is set.
std::filesystem::path downloadsDirectory();
// Whether the user's XDG download folder is set (downloadsDirectory() falls back otherwise).
bool hasUserDownloadsDirectory();
std::filesystem::path homeDirectory();

// ORVANE_UI_TESTING is "1".
bool isUITesting();

// Creates the folder and its parents; false (with the reason) when it cannot.
bool ensureDirectory(const std::filesystem::path& dir, std::string* error = nullptr);

// Renames a damaged file to "<stem>-<tag>-<date and time><extension>" beside
// it ("-2", "-3"... added when taken), never replacing a file kept earlier.
// The new path, or nothing (with the reason) when the file could not be moved.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file, const std::string& tag,
                                               std::string* error = nullptr);

// What writeAtomically could not do; the file stays as it was.
struct AtomicWriteFailure {
    bool renaming = false; // written in full, but not put in place
    std::string reason;    // "cannot write <temporary>", or the rename's error
};

// Writes the contents beside the file (its name and the suffix), then renames
// that over it, so a crash never leaves half a file and a full disk never
// leaves an empty one. What was written is checked once the stream is closed,
// since a full disk shows only when its buffer goes out; a temporary that is
// not put in place is removed.
std::optional<AtomicWriteFailure> writeAtomically(const std::filesystem::path& file,
                                                  std::string_view contents,
                                                  const char* temporarySuffix = ".tmp");

} // namespace orvane::Paths

#pragma once

#include <filesystem>
#include <optional>

namespace orvane::TestModeIsolation {

// In test mode (ORVANE_UI_TESTING is "1") points every XDG folder the program
// uses (data, config, cache, state and the download folder) at a fresh folder
// below the temporary directory and reloads the standard preferences, so a test
// run never reads or removes the user's own data. Call first thing, before
// anything reads a preference or a file. Returns the folder, or nothing
// outside test mode.
std::optional<std::filesystem::path> apply();

// Removes a folder made by apply(); best effort.
void remove(const std::filesystem::path& root);

} // namespace orvane::TestModeIsolation

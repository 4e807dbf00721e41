#pragma once

#include "services/import/BrowserImportService.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace orvane::LaunchFixtures {

// Nothing unless ORVANE_UI_TESTING is exactly "1" and
// ORVANE_UI_TESTING_BROWSER_IMPORT_FIXTURE names a fixture; then a service
// that reads a generated profile for that browser and remembers no folder. A
// fixture that cannot be made ends the launch: a test run must never import
// from the user's real browsers instead.
std::optional<BrowserImportService> uiTestingBrowserImportService();

// The fixture service for a name ("unreadable-safari", "chrome", "zir",
// "firefox", "safari"), its profile made in a private folder of its own below
// the temporary directory, removed when the last copy of the service goes.
// Nothing for any other name; the reason when the profile cannot be made.
tl::expected<std::optional<BrowserImportService>, std::string>
browserImportFixture(const std::optional<std::string>& name);

// A places database holding one bookmark "Firefox Import Fixture" in the
// folder "E2E Firefox" on the toolbar; an existing file is replaced.
tl::expected<void, std::string> createFirefoxImportFixture(const std::filesystem::path& file);

} // namespace orvane::LaunchFixtures

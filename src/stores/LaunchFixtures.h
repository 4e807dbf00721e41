#pragma once

#include "models/BrowserWindowState.h"

#include <optional>
#include <string>

namespace orvane {

// The fixed starting workspaces of the deterministic test mode. A normal
// window asks once, while its store is built; outside the test mode there is
// no fixture. Every builder reads nothing but the environment (the selector)
// and writes nothing; identifiers, names, addresses and flags are the same on
// every call, only time stamps that are not fixed take the time of the call.
namespace LaunchFixtures {

// The one host of the fixture test domain (a reserved testing domain).
inline constexpr const char* fixtureTestHost = "fixtures.orvane.test";
// The host of the inactive-favorites workspace (reserved for documentation).
inline constexpr const char* exampleHost = "example.com";
// 1,800,000,000 s after the start of 1970: 2027-01-15 08:00:00 UTC.
Date referenceTime();

// Nothing unless ORVANE_UI_TESTING is exactly "1"; then the workspace named by
// ORVANE_UI_TESTING_FIXTURE (the testing-bot workspace with seed tabs when
// unset or unlisted), or nothing for "persisted-workspace".
std::optional<BrowserWindowState> uiTestingFixtureState();
// The choice for a given fixture name; nullopt name: the variable is unset.
std::optional<BrowserWindowState> fixtureState(const std::optional<std::string>& name);

BrowserWindowState testingBotFixtureState(bool includesSeedTabs);
BrowserWindowState crossSpaceDuplicateURLFixtureState();
BrowserWindowState splitViewSpacesFixtureState();
BrowserWindowState inactiveFavoritesFixtureState();
// "ask-agent-navigation", "ask-agent-normalized-navigation" or "ask-agent-selection".
BrowserWindowState assistantAgentFixtureState(const std::string& name);
BrowserWindowState websiteAppearanceFixtureState();

} // namespace LaunchFixtures

} // namespace orvane

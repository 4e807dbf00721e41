#pragma once

#include <string>

namespace orvane {
class BrowserStore;
class BrowserWindowModel;
class OnboardingModel;
} // namespace orvane

namespace orvane::testing {

// Walks a shown first run through the onboarding's own moves, as the screens
// call them: past the welcome, skipping the import, the first Space named
// `name`, "Not Now" on the account step when it shows, and past the tour.
void walkFirstRun(BrowserStore& store, OnboardingModel& onboarding, const std::string& name = "Personal");
void walkFirstRun(BrowserWindowModel& window, const std::string& name = "Personal");

// What the account store records for "Not Now" when no session can be made:
// the choice, so the account step is not offered again.
void recordLocalAccountChoice();

} // namespace orvane::testing

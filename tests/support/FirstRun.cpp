/*
 * Takes a first run to its end by calling the onboarding's steps in order, asking before the Space
 * and account steps whether they are presented.
 */
#include "support/FirstRun.h"

#include "platform/Preferences.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/OnboardingModel.h"
#include "stores/UserStore.h"

namespace orvane::testing {

void walkFirstRun(BrowserStore& store, OnboardingModel& onboarding, const std::string& name) {
    onboarding.completeInitialWelcome();
    onboarding.completeInitialImport();
    if (onboarding.isInitialSpaceSetupPresented()) {
        // Needs at least one Space to exist; its symbol is passed back unchanged, so only the name
        // is new.
        const BrowserSpace space = store.spaces().front();
        onboarding.completeInitialSpaceSetup({.name = name, .symbolName = space.symbolName});
    }
    if (onboarding.isInitialAccountSetupPresented()) {
        // The choice is recorded before the step is completed, so it already stands when
        // onboarding moves on.
        recordLocalAccountChoice();
        onboarding.completeInitialAccountSetup();
    }
    onboarding.completeInitialTour();
}

void walkFirstRun(BrowserWindowModel& window, const std::string& name) {
    walkFirstRun(window.store(), window.onboarding(), name);
}

void recordLocalAccountChoice() {
    Preferences::standard().setBool(UserStore::hasCompletedAccountChoiceKey, true);
}

} // namespace orvane::testing

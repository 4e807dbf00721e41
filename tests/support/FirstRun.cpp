#include "support/FirstRun.h"

#include "platform/Preferences.h"
#include "stores/BrowserStore.h"
#include "stores/UserStore.h"

namespace orvane::testing {

void walkFirstRun(BrowserStore& store, const std::string& name) {
    store.completeInitialWelcome();
    store.completeInitialImport();
    if (store.isInitialSpaceSetupPresented()) {
        const BrowserSpace space = store.spaces().front();
        store.completeInitialSpaceSetup({.name = name, .symbolName = space.symbolName});
    }
    if (store.isInitialAccountSetupPresented()) {
        recordLocalAccountChoice();
        store.completeInitialAccountSetup();
    }
    store.completeInitialTour();
}

void recordLocalAccountChoice() {
    Preferences::standard().setBool(UserStore::hasCompletedAccountChoiceKey, true);
}

} // namespace orvane::testing

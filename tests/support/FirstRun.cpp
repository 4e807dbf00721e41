#include "support/FirstRun.h"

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
        UserStore::shared().continueOnThisMac();
        store.completeInitialAccountSetup();
    }
    store.completeInitialTour();
}

} // namespace orvane::testing

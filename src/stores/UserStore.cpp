#include "stores/UserStore.h"

#include "models/SettingsOption.h"
#include "platform/Preferences.h"

namespace orvane {
namespace {

const char* const accountChoiceKey = "Orvane.HasCompletedAccountChoice";

} // namespace

UserStore& UserStore::shared() {
    static UserStore store;
    return store;
}

bool UserStore::hasStoredAccountDecision() {
    return SettingsOption::boolean(Preferences::standard(), accountChoiceKey, false);
}

void UserStore::continueOnThisMac() {
    if (isWorking_)
        return;
    errorMessage_.reset();
    Preferences::standard().setBool(accountChoiceKey, true);
    changed_.emit();
}

} // namespace orvane

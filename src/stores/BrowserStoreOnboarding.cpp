#include "stores/BrowserStore.h"

#include "models/BrowserInternalPage.h"
#include "platform/Preferences.h"
#include "platform/UnicodeText.h"

namespace orvane {
namespace {

const char* const stepKey = "Orvane.InitialOnboarding.Step";
const char* const completedKey = "Orvane.InitialOnboarding.Completed";
const char* const tourCompletedKey = "Orvane.InitialOnboarding.TourCompleted";

} // namespace

bool BrowserStore::needsInitialSpaceSetup() const {
    return spaces().size() == 1 && UnicodeText::isBlank(spaces().front().name);
}

void BrowserStore::setInitialOnboardingStep(const std::optional<InitialOnboardingStep>& step, bool persists) {
    initialOnboardingStep.set(step);
    initialTourTip.set(std::nullopt);
    preparingInitialTourTip.set(std::nullopt);
    if (step == InitialOnboardingStep::tour) {
        bool hasWelcomeTab = false;
        for (const auto& tab : tabs())
            hasWelcomeTab = hasWelcomeTab || tab.isWelcomePage();
        if (!hasWelcomeTab) {
            initialTourReturnTabID_ = activeTabID();
            newTab(BrowserInternalPage::welcomeURL());
        }
    }
    if (!persists)
        return;
    if (step)
        Preferences::standard().setString(stepKey, InitialOnboardingSteps::rawValue(*step));
    else
        Preferences::standard().remove(stepKey);
}

bool BrowserStore::isInitialOnboardingBlockingBrowsing() const {
    const auto step = initialOnboardingStep();
    return step && *step != InitialOnboardingStep::tour;
}

bool BrowserStore::isSpaceSetupPresented() const {
    return isCreateSpacePresented() || initialOnboardingStep() == InitialOnboardingStep::space ||
           editingSpaceID().has_value();
}

void BrowserStore::completeInitialTour() {
    if (initialOnboardingStep() != InitialOnboardingStep::tour)
        return;
    Preferences::standard().setBool(completedKey, true);
    Preferences::standard().setBool(tourCompletedKey, true);
    setInitialOnboardingStep(std::nullopt, true);

    std::vector<Uuid> welcomeTabs;
    for (const auto& tab : tabs()) {
        if (tab.isWelcomePage())
            welcomeTabs.push_back(tab.id);
    }
    for (const auto& id : welcomeTabs) {
        if (activeTabID() == id)
            activeTabID.set(std::nullopt);
        tabs.modify([&](std::vector<BrowserTab>& list) {
            std::erase_if(list, [&](const BrowserTab& t) { return t.id == id; });
        });
        webCoordinator_->removeWebView(id, HibernationData::discard);
    }
    const auto returnTab = std::exchange(initialTourReturnTabID_, std::nullopt);
    if (returnTab && tabIndex(*returnTab))
        switchTab(*returnTab);
    else if (!activeTabID())
        switchSpace(activeSpaceID());
    flushSession();
}

} // namespace orvane

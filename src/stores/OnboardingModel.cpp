#include "stores/OnboardingModel.h"

#include "models/BrowserInternalPage.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "platform/UnicodeText.h"
#include "services/pages/FaviconService.h"
#include "stores/UserStore.h"

#include <algorithm>

namespace orvane {
namespace {

const char* const stepKey = "Orvane.InitialOnboarding.Step";
const char* const completedKey = "Orvane.InitialOnboarding.Completed";
const char* const tourCompletedKey = "Orvane.InitialOnboarding.TourCompleted";

struct StarterFavorite {
    const char* title;
    const char* url;
};
constexpr StarterFavorite starterFavorites[] = {
    {"YouTube", "https://www.youtube.com/"}, {"Wikipedia", "https://www.wikipedia.org/"},
    {"Gmail", "https://mail.google.com/"},   {"Google Maps", "https://maps.google.com/"},
    {"GitHub", "https://github.com/"},
};

} // namespace

OnboardingModel::OnboardingModel(BrowserStore& store)
    : initialOnboardingStep(), store_(store), preferences_(store.preferences()) {
    chooseInitialOnboardingStep();
    dropWelcomeTabsOfAnEndedTour();
    // Closing the welcome tab during the tour ends it.
    tabClosed_ = store_.signalTabClosed().connect([this](const BrowserTab& tab) {
        if (tab.isWelcomePage() && initialOnboardingStep() == InitialOnboardingStep::tour)
            completeInitialTour();
    });
    remoteStateApplied_ =
        store_.signalRemoteStateApplied().connect([this](BrowserStore::RemoteChange change) {
            // Another window's save never decides which step this window shows.
            if (change == BrowserStore::RemoteChange::elsewhere)
                chooseStepAfterRemoteChange();
        });
}

OnboardingModel::~OnboardingModel() = default;

bool OnboardingModel::hasStoredAccountDecision() {
    return UserStore::hasStoredAccountDecision();
}

void OnboardingModel::chooseInitialOnboardingStep() {
    if (store_.isPrivate())
        return;
    const bool needsSpaceSetup = store_.beganWithoutWorkspace() || needsInitialSpaceSetup();
    std::optional<InitialOnboardingStep> stored;
    if (const auto text = preferences_.string(stepKey))
        stored = InitialOnboardingSteps::fromRawValue(*text);
    const bool completed = store_.boolSetting(completedKey, false);

    std::optional<InitialOnboardingStep> step;
    if (stored && !completed) {
        step = stored;
        if (needsSpaceSetup && stored == InitialOnboardingStep::tour)
            step = InitialOnboardingStep::space;
        else if (needsSpaceSetup && stored == InitialOnboardingStep::restoredWorkspace)
            step = InitialOnboardingStep::welcome;
    } else if (needsSpaceSetup) {
        step = InitialOnboardingStep::welcome;
    } else if (!completed) {
        // A workspace of its own but no trace of a first run (the preferences
        // were lost): that first run happened, and is not started again over it.
    } else if (!hasStoredAccountDecision()) {
        step = InitialOnboardingStep::account;
    } else if (!store_.boolSetting(tourCompletedKey, false)) {
        step = InitialOnboardingStep::tour;
    }
    setInitialOnboardingStep(step, StepStorage::stored);
}

// A replayed tour is not stored, so one the program quit in the middle of
// does not come back: its welcome tab went into the saved workspace all the
// same, and goes now as the tour's end would take it, unless the user kept it.
void OnboardingModel::dropWelcomeTabsOfAnEndedTour() {
    if (store_.isPrivate() || initialOnboardingStep() == InitialOnboardingStep::tour)
        return;
    std::vector<Uuid> leftover;
    for (const auto& tab : store_.tabs())
        if (tab.isWelcomePage() && !tab.isFavorite && !tab.isPinned)
            leftover.push_back(tab.id);
    if (leftover.empty())
        return;
    const auto active = store_.activeTabID();
    const bool activeGoes = active && std::find(leftover.begin(), leftover.end(), *active) != leftover.end();
    // The page the tour was started from was the one used last before it.
    std::optional<Uuid> replacement;
    if (activeGoes)
        replacement = store_.replacementTabIDAfterClosing(*active, ReplacementOrder::recentlyUsed);
    store_.discardTabs(leftover);
    if (activeGoes) {
        if (replacement)
            store_.switchTab(*replacement, AccessTime::keep);
        else
            store_.clearActiveTab();
    }
    store_.flushSession();
}

void OnboardingModel::chooseStepAfterRemoteChange() {
    std::optional<InitialOnboardingStep> step;
    if (initialOnboardingStep() && !preferences_.boolValue(completedKey, false) && !needsInitialSpaceSetup())
        step = InitialOnboardingStep::restoredWorkspace;
    else if (needsInitialSpaceSetup())
        step = InitialOnboardingStep::welcome;
    else if (!preferences_.boolValue(tourCompletedKey, false))
        step = InitialOnboardingStep::tour;
    setInitialOnboardingStep(step, StepStorage::stored);
}

bool OnboardingModel::needsInitialSpaceSetup() const {
    const auto& spaces = store_.spaces();
    return spaces.size() == 1 && UnicodeText::isBlank(spaces.front().name);
}

void OnboardingModel::setInitialOnboardingStep(const std::optional<InitialOnboardingStep>& step,
                                               StepStorage storage) {
    const auto previous = initialOnboardingStep();
    // The window's tour tips start again with any step.
    initialOnboardingStep.set(step);
    // Only a replay has a tab to return to; showQuickTour names it.
    if (step == InitialOnboardingStep::tour)
        prepareWelcomeTab();
    if (storage == StepStorage::stored) {
        if (step)
            preferences_.setString(stepKey, InitialOnboardingSteps::rawValue(*step));
        else
            preferences_.remove(stepKey);
    }
    // What the user did during the step is kept even if the program dies right after.
    if (previous && previous != step)
        store_.flushSession();
}

bool OnboardingModel::isInitialOnboardingBlockingBrowsing() const {
    const auto step = initialOnboardingStep();
    return step && *step != InitialOnboardingStep::tour;
}

bool OnboardingModel::hasCompletedInitialOnboarding() const {
    return store_.boolSetting(completedKey, false);
}

void OnboardingModel::completeInitialWelcome() {
    if (initialOnboardingStep() == InitialOnboardingStep::welcome)
        setInitialOnboardingStep(InitialOnboardingStep::importData, StepStorage::stored);
}

void OnboardingModel::completeInitialImport() {
    if (initialOnboardingStep() == InitialOnboardingStep::importData)
        setInitialOnboardingStep(InitialOnboardingStep::space, StepStorage::stored);
}

void OnboardingModel::goBackInInitialOnboarding() {
    if (initialOnboardingStep() == InitialOnboardingStep::space)
        setInitialOnboardingStep(InitialOnboardingStep::importData, StepStorage::stored);
    else if (initialOnboardingStep() == InitialOnboardingStep::account)
        setInitialOnboardingStep(InitialOnboardingStep::space, StepStorage::stored);
}

std::optional<InitialOnboardingStep> OnboardingModel::stepAfterAccountChoice() const {
    if (needsInitialSpaceSetup())
        return InitialOnboardingStep::space;
    if (store_.boolSetting(tourCompletedKey, false))
        return std::nullopt;
    return InitialOnboardingStep::tour;
}

void OnboardingModel::reconcileAccountSetup(bool hasCompletedAccountChoice) {
    if (!isInitialAccountSetupPresented() || !hasCompletedAccountChoice)
        return;
    // Reaching no step here does not mark onboarding as completed.
    setInitialOnboardingStep(stepAfterAccountChoice(), StepStorage::stored);
}

void OnboardingModel::completeInitialAccountSetup() {
    if (isInitialAccountSetupPresented() && hasStoredAccountDecision())
        reconcileAccountSetup(true);
}

void OnboardingModel::completeRestoredWorkspaceWelcome() {
    if (initialOnboardingStep() != InitialOnboardingStep::restoredWorkspace)
        return;
    preferences_.setBool(completedKey, true);
    preferences_.setBool(tourCompletedKey, true);
    setInitialOnboardingStep(std::nullopt, StepStorage::stored);
    store_.flushSession();
}

void OnboardingModel::prepareWelcomeTab() {
    // One welcome tab at most: an existing one, in any Space or section, is re-used.
    for (const auto& tab : store_.tabs()) {
        if (tab.isWelcomePage()) {
            store_.switchTab(tab.id, AccessTime::update);
            return;
        }
    }
    const Uuid id = store_.newTab(BrowserInternalPage::welcomeURL()).id;
    store_.labelInternalPageTab(id, tr("Welcome to Orvane"), "hand.wave");
    store_.flushSession();
}

void OnboardingModel::completeInitialTour() {
    if (initialOnboardingStep() == InitialOnboardingStep::tour)
        finishInitialOnboarding();
}

void OnboardingModel::finishInitialOnboarding() {
    const auto returnTab = std::exchange(initialTourReturnTabID_, std::nullopt);
    preferences_.setBool(completedKey, true);
    preferences_.setBool(tourCompletedKey, true);
    setInitialOnboardingStep(std::nullopt, StepStorage::stored);

    std::vector<Uuid> welcomeTabs, unkeptWelcomeTabs;
    for (const auto& tab : store_.tabs()) {
        if (!tab.isWelcomePage())
            continue;
        welcomeTabs.push_back(tab.id);
        if (!tab.isFavorite && !tab.isPinned)
            unkeptWelcomeTabs.push_back(tab.id);
    }
    auto hasTab = [this](const Uuid& id) {
        const auto& tabs = store_.tabs();
        return std::any_of(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == id; });
    };
    // Not closed: nothing is remembered for reopening.
    if (!unkeptWelcomeTabs.empty())
        store_.discardTabs(unkeptWelcomeTabs);

    if (returnTab && hasTab(*returnTab)) {
        // A replayed tour leaves no welcome tab behind, kept or not.
        std::vector<Uuid> remaining;
        for (const auto& id : welcomeTabs)
            if (hasTab(id))
                remaining.push_back(id);
        if (!remaining.empty())
            store_.discardTabs(remaining);
        store_.switchTab(*returnTab, AccessTime::update);
    } else if (auto kept = std::find_if(store_.tabs().begin(), store_.tabs().end(),
                                        [](const BrowserTab& t) { return t.isWelcomePage(); });
               kept != store_.tabs().end()) {
        store_.switchTab(kept->id, AccessTime::update);
    } else if (!store_.activeTabID() || !hasTab(*store_.activeTabID())) {
        // Back to the page the user had before the tour (the address the
        // program was started with, or one handed over meanwhile), loaded
        // already. Without one no tab is chosen: the starter favorites and
        // imported bookmarks load only once the user opens one.
        if (const auto last = store_.lastOpenedTabID(store_.activeSpaceID()))
            store_.switchTab(*last, AccessTime::update);
        else
            store_.clearActiveTab();
    }
    store_.flushSession();
}

void OnboardingModel::showQuickTour() {
    // The first run's setup ends in its own tour: replaying it now would skip
    // the setup and leave the window with a Space that has no name.
    if (isInitialOnboardingBlockingBrowsing())
        return;
    std::optional<Uuid> returnTab;
    if (auto tab = store_.activeTab(); tab && !tab->isWelcomePage())
        returnTab = tab->id;
    setInitialOnboardingStep(InitialOnboardingStep::tour, StepStorage::notStored);
    initialTourReturnTabID_ = returnTab;
}

void OnboardingModel::completeInitialSpaceSetup(const BrowserStore::SpaceDesign& design) {
    store_.setUpInitialSpace(design, [this] {
        if (!isInitialSpaceSetupPresented())
            return;
        // Repaired with the Space: a favorite takes its address as the one it returns to.
        seedStarterFavoritesIfNeeded();
        setInitialOnboardingStep(hasStoredAccountDecision() ? InitialOnboardingStep::tour
                                                            : InitialOnboardingStep::account,
                                 StepStorage::stored);
    });
}

void OnboardingModel::seedStarterFavoritesIfNeeded() {
    for (const auto& tab : store_.tabs())
        if (tab.isFavorite)
            return;
    std::vector<BrowserTab> seeded;
    double order = 0;
    for (const auto& favorite : starterFavorites) {
        BrowserTab::Fields fields;
        fields.title = favorite.title;
        fields.url = Url::parse(favorite.url);
        fields.faviconSymbol = FaviconService::placeholderSymbol(fields.url);
        fields.isFavorite = true;
        fields.spaceID = store_.activeSpaceID();
        fields.sortOrder = order++;
        fields.lastAccessedAt = store_.scheduler().now();
        fields.hasBeenActivated = false;
        seeded.emplace_back(fields);
    }
    store_.insertTabs({}, std::move(seeded));
}

} // namespace orvane

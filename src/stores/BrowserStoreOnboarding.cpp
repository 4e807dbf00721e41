/*
 * Leads a new user through setup one step at a time: welcome, import, Space, account, tour, then
 * no step. The public methods check that the user is on the step they belong to and pass the next
 * one to setInitialOnboardingStep, which publishes it, readies the welcome tab for the tour,
 * stores the step and flushes the session. The account step is skipped when a decision is already
 * stored. The tour ends in finishInitialOnboarding, which marks onboarding as completed, clears up
 * welcome tabs and picks the tab to show; showQuickTour runs the same tour again without storing
 * its step.
 */
#include "stores/BrowserStore.h"

#include "models/BrowserInternalPage.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "platform/UnicodeText.h"

namespace orvane {
namespace {

// The step key is removed once there is no step, while the two flags stay behind as the record of
// what has been done.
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

// The sole Space having a blank name is what marks its setup as still to do. No Space at all, or
// two of them, gives false.
bool BrowserStore::needsInitialSpaceSetup() const {
    return spaces().size() == 1 && UnicodeText::isBlank(spaces().front().name);
}

void BrowserStore::setInitialOnboardingStep(const std::optional<InitialOnboardingStep>& step,
                                            StepStorage storage) {
    // Read before the new step is set, because the flush at the end depends on whether the step
    // changed.
    const auto previous = initialOnboardingStep();
    // The window's tour tips start again with any step.
    initialOnboardingStep.set(step);
    // Only a replay has a tab to return to; showQuickTour names it.
    if (step == InitialOnboardingStep::tour)
        prepareWelcomeTab();
    // A step that is not stored leaves the key as it was, so replaying the tour does not write a
    // step into preferences.
    if (storage == StepStorage::stored) {
        if (step)
            preferences_->setString(stepKey, InitialOnboardingSteps::rawValue(*step));
        else
            preferences_->remove(stepKey);
    }
    // What the user did during the step is kept even if the program dies right after.
    if (previous && previous != step)
        flushSession();
}

bool BrowserStore::isInitialOnboardingBlockingBrowsing() const {
    const auto step = initialOnboardingStep();
    // The tour runs on top of normal browsing, so it does not block; neither does having no step.
    return step && *step != InitialOnboardingStep::tour;
}

bool BrowserStore::hasCompletedInitialOnboarding() const {
    return boolSetting(completedKey, false);
}

void BrowserStore::completeInitialWelcome() {
    // The check makes a repeated call harmless: the first moves on to importData, the second no
    // longer finds welcome and does nothing. The other step methods rely on the same kind of
    // check.
    if (initialOnboardingStep() == InitialOnboardingStep::welcome)
        setInitialOnboardingStep(InitialOnboardingStep::importData, StepStorage::stored);
}

void BrowserStore::completeInitialImport() {
    if (initialOnboardingStep() == InitialOnboardingStep::importData)
        setInitialOnboardingStep(InitialOnboardingStep::space, StepStorage::stored);
}

// Going back works from the Space and account steps; on the others the call does nothing.
void BrowserStore::goBackInInitialOnboarding() {
    if (initialOnboardingStep() == InitialOnboardingStep::space)
        setInitialOnboardingStep(InitialOnboardingStep::importData, StepStorage::stored);
    else if (initialOnboardingStep() == InitialOnboardingStep::account)
        setInitialOnboardingStep(InitialOnboardingStep::space, StepStorage::stored);
}

// An unnamed Space comes first, even if the tour was completed. With a named Space, a completed
// tour gives no step and an open one gives the tour.
std::optional<InitialOnboardingStep> BrowserStore::stepAfterAccountChoice() const {
    if (needsInitialSpaceSetup())
        return InitialOnboardingStep::space;
    if (boolSetting(tourCompletedKey, false))
        return std::nullopt;
    return InitialOnboardingStep::tour;
}

void BrowserStore::reconcileAccountSetup(bool hasCompletedAccountChoice) {
    if (!isInitialAccountSetupPresented() || !hasCompletedAccountChoice)
        return;
    // Reaching no step here does not mark onboarding as completed.
    setInitialOnboardingStep(stepAfterAccountChoice(), StepStorage::stored);
}

void BrowserStore::completeInitialAccountSetup() {
    if (isInitialAccountSetupPresented() && hasStoredAccountDecision())
        reconcileAccountSetup(true);
}

void BrowserStore::completeRestoredWorkspaceWelcome() {
    if (initialOnboardingStep() != InitialOnboardingStep::restoredWorkspace)
        return;
    preferences_->setBool(completedKey, true);
    // The tour counts as completed too, so stepAfterAccountChoice does not offer it later to a
    // user whose workspace was restored.
    preferences_->setBool(tourCompletedKey, true);
    setInitialOnboardingStep(std::nullopt, StepStorage::stored);
    flushSession();
}

void BrowserStore::prepareWelcomeTab() {
    // One welcome tab at most: an existing one, in any Space or section, is re-used.
    for (const auto& tab : tabs()) {
        if (tab.isWelcomePage()) {
            switchTab(tab.id, AccessTime::update);
            return;
        }
    }
    const Uuid id = newTab(BrowserInternalPage::welcomeURL()).id;
    // The tab is looked up again by its id, since updateTab works on a position in the list.
    if (auto i = tabIndex(id))
        updateTab(*i, [](BrowserTab& tab) {
            tab.title = tr("Welcome to Orvane");
            tab.faviconSymbol = "hand.wave";
        });
    flushSession();
}

void BrowserStore::completeInitialTour() {
    if (initialOnboardingStep() == InitialOnboardingStep::tour)
        finishInitialOnboarding();
}

void BrowserStore::finishInitialOnboarding() {
    // Taken and cleared in one go, so that a later finish cannot return to a tab remembered for
    // this tour.
    const auto returnTab = std::exchange(initialTourReturnTabID_, std::nullopt);
    preferences_->setBool(completedKey, true);
    preferences_->setBool(tourCompletedKey, true);
    setInitialOnboardingStep(std::nullopt, StepStorage::stored);

    // Ids are collected first and removed afterwards, because removal changes the list this loop
    // walks. Favorite and pinned welcome tabs go into the first list but not the second.
    std::vector<Uuid> welcomeTabs, unkeptWelcomeTabs;
    for (const auto& tab : tabs()) {
        if (!tab.isWelcomePage())
            continue;
        welcomeTabs.push_back(tab.id);
        if (!tab.isFavorite && !tab.isPinned)
            unkeptWelcomeTabs.push_back(tab.id);
    }
    // Bypasses closing a tab: nothing is remembered for reopening.
    auto removeTabs = [this](const std::vector<Uuid>& ids) {
        for (const auto& id : ids) {
            webCoordinator_->removeWebView(id, HibernationData::discard);
            forgetMediaState(id);
        }
        tabs.modify([&](std::vector<BrowserTab>& list) {
            std::erase_if(list, [&](const BrowserTab& t) {
                return std::find(ids.begin(), ids.end(), t.id) != ids.end();
            });
        });
    };
    if (!unkeptWelcomeTabs.empty())
        removeTabs(unkeptWelcomeTabs);

    // The return tab may have been closed during the tour; then the branches below choose as they
    // do after a first tour.
    if (returnTab && tabIndex(*returnTab)) {
        // A replayed tour leaves no welcome tab behind, kept or not.
        std::vector<Uuid> remaining;
        // welcomeTabs still names the tabs removed above. With three welcome tabs, one of them
        // pinned, two are already gone and this leaves the pinned one.
        for (const auto& id : welcomeTabs)
            if (tabIndex(id))
                remaining.push_back(id);
        if (!remaining.empty())
            removeTabs(remaining);
        switchTab(*returnTab, AccessTime::update);
    } else if (auto kept = std::find_if(tabs().begin(), tabs().end(),
                                        [](const BrowserTab& t) { return t.isWelcomePage(); });
               kept != tabs().end()) {
        switchTab(kept->id, AccessTime::update);
    } else if (!activeTabID() || !tabIndex(*activeTabID())) {
        // Back to the page the user had before the tour (the address the
        // program was started with, or one handed over meanwhile), loaded
        // already. Without one no tab is chosen: the starter favorites and
        // imported bookmarks load only once the user opens one.
        if (const auto last = lastOpenedTabID(activeSpaceID())) {
            switchTab(*last, AccessTime::update);
        } else {
            // The active id may still name a removed welcome tab, so it is cleared before the
            // navigation state is worked out.
            activeTabID.set(std::nullopt);
            updateNavigationState();
        }
    }
    flushSession();
}

void BrowserStore::showQuickTour() {
    std::optional<Uuid> returnTab;
    // Read before the step is set, because setting the tour step switches to the welcome tab. A
    // replay started on a welcome page has no tab to return to.
    if (auto tab = activeTab(); tab && !tab->isWelcomePage())
        returnTab = tab->id;
    setInitialOnboardingStep(InitialOnboardingStep::tour, StepStorage::notStored);
    initialTourReturnTabID_ = returnTab;
}

void BrowserStore::completeInitialSpaceSetup(const SpaceDesign& design) {
    // A missing name counts as empty, and a name that is empty once normalized leaves everything
    // as it was, including the step.
    const std::string name = BrowserSpace::normalizedName(design.name.value_or(""));
    if (name.empty())
        return;
    if (spaces().empty()) {
        BrowserSpace::Fields fields;
        fields.name = name;
        fields.createdAt = scheduler_->now();
        BrowserSpace space(fields);
        // Unless the design names a data store, the Space's own id serves as one.
        space.dataStoreID = design.dataStoreID.value_or(space.id);
        spaces.set({space});
        activeSpaceID.set(space.id);
    }
    // An active id that matches no Space falls back to the first one; the block above makes sure
    // that there is one.
    const std::size_t i = spaceIndex(activeSpaceID()).value_or(0);
    const Uuid targetID = spaces()[i].id;
    // Kept from before the design is applied, so that recreateWebViewsIfNeeded can tell whether
    // the data store changed. For a Space just created with the design's store, both are equal and
    // no web view is replaced.
    const Uuid previousStore = spaces()[i].dataStoreID;
    applySpaceDesign(i, name, design);
    if (design.dataStoreID)
        spaces.modify([&](std::vector<BrowserSpace>& list) { list[i].dataStoreID = *design.dataStoreID; });
    // Set before seeding, which puts its favorites into the active Space.
    activeSpaceID.set(targetID);

    // Outside this step the method still applies the design but neither seeds favorites nor moves
    // onboarding on.
    if (initialOnboardingStep() == InitialOnboardingStep::space) {
        seedStarterFavoritesIfNeeded();
        setInitialOnboardingStep(hasStoredAccountDecision() ? InitialOnboardingStep::tour
                                                            : InitialOnboardingStep::account,
                                 StepStorage::stored);
    }
    recreateWebViewsIfNeeded(targetID, previousStore, spaces()[i].dataStoreID);
    repairSessionState();
    updateNavigationState();
    flushSession();
}

void BrowserStore::seedStarterFavoritesIfNeeded() {
    // One favorite in any Space is enough to stop seeding, so going back to the Space step and
    // completing it again adds no second set.
    for (const auto& tab : tabs())
        if (tab.isFavorite)
            return;
    std::vector<BrowserTab> seeded;
    double order = 0;
    for (const auto& favorite : starterFavorites) {
        BrowserTab::Fields fields;
        fields.title = favorite.title;
        fields.url = Url::parse(favorite.url);
        fields.faviconSymbol = placeholderSymbol(fields.url);
        fields.isFavorite = true;
        fields.spaceID = activeSpaceID();
        // Counts up in list order, so the five entries get 0 to 4.
        fields.sortOrder = order++;
        fields.lastAccessedAt = scheduler_->now();
        fields.hasBeenActivated = false;
        seeded.emplace_back(fields);
    }
    tabs.modify(
        [&](std::vector<BrowserTab>& list) { list.insert(list.end(), seeded.begin(), seeded.end()); });
}

} // namespace orvane

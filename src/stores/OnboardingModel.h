#pragma once

#include "models/InitialOnboardingStep.h"
#include "models/Uuid.h"
#include "platform/ScopedConnection.h"
#include "stores/BrowserStore.h"
#include "stores/Published.h"

#include <optional>

namespace orvane {

// The first run of one window: which onboarding step it shows, how each
// screen moves it on or back, the first Space with its starter favorites,
// the tour's welcome tab and the end of onboarding, and its replay from the
// menu. The step is chosen when the window opens and stored, so an
// interrupted first run resumes. Reaches the workspace through the store's
// operations. Main loop only.
class OnboardingModel {
public:
    // Chooses the window's step (none in a private window) and stores it.
    explicit OnboardingModel(BrowserStore& store);
    ~OnboardingModel();
    OnboardingModel(const OnboardingModel&) = delete;
    OnboardingModel& operator=(const OnboardingModel&) = delete;

    Published<std::optional<InitialOnboardingStep>, OnboardingModel> initialOnboardingStep;

    // A stored step is where the next launch resumes.
    enum class StepStorage { stored, notStored };
    void setInitialOnboardingStep(const std::optional<InitialOnboardingStep>& step, StepStorage storage);
    bool needsInitialSpaceSetup() const;
    bool isInitialOnboardingPresented() const { return initialOnboardingStep().has_value(); }
    bool isInitialOnboardingBlockingBrowsing() const;
    bool isInitialSpaceSetupPresented() const {
        return initialOnboardingStep() == InitialOnboardingStep::space;
    }
    bool isInitialAccountSetupPresented() const {
        return initialOnboardingStep() == InitialOnboardingStep::account;
    }
    // The stored flag, read each time.
    bool hasCompletedInitialOnboarding() const;
    // An account choice is stored, so onboarding skips the account step.
    static bool hasStoredAccountDecision();

    // Each move acts only in its own step, so a late or repeated call from a
    // screen changes nothing.
    void completeInitialWelcome();
    void completeInitialImport();
    // The Space step back to the import step, the account step back to the Space step.
    void goBackInInitialOnboarding();
    // Leaves the account step once a choice exists.
    void reconcileAccountSetup(bool hasCompletedAccountChoice);
    // The account screen's report that the choice was made: moves on only
    // when a decision is stored.
    void completeInitialAccountSetup();
    // Ends onboarding from the welcome-back screen after a restore.
    void completeRestoredWorkspaceWelcome();
    // Ends the tour (only in the tour step): onboarding counts as done, the
    // welcome tab goes, the user is put back on a sensible tab, and it saves.
    void completeInitialTour();
    // Replays the tour from the menu: enters the tour step without storing
    // it and remembers the tab to return to when it ends.
    void showQuickTour();
    // The first-run Space step's save: writes the design into the active (or
    // first) Space, moves the onboarding on from the Space step, and saves.
    void completeInitialSpaceSetup(const BrowserStore::SpaceDesign& design);

private:
    void chooseInitialOnboardingStep();
    void dropWelcomeTabsOfAnEndedTour();
    // A workspace mirrored in from elsewhere: a first run over a ready
    // workspace greets the user back, an unnamed only Space starts again.
    void chooseStepAfterRemoteChange();
    // The tour's welcome tab: an existing one is re-used, else one opens.
    void prepareWelcomeTab();
    void finishInitialOnboarding();
    // Where onboarding goes once the first Space exists and an account choice is made.
    std::optional<InitialOnboardingStep> stepAfterAccountChoice() const;
    void seedStarterFavoritesIfNeeded();

    BrowserStore& store_;
    Preferences& preferences_;
    std::optional<Uuid> initialTourReturnTabID_;
    ScopedConnection tabClosed_;
    ScopedConnection remoteStateApplied_;
};

} // namespace orvane

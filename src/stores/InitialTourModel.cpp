#include "stores/InitialTourModel.h"

#include "stores/OnboardingModel.h"

namespace orvane {

InitialTourModel::InitialTourModel(OnboardingModel& onboarding)
    : initialTourTip(), preparingInitialTourTip(), onboarding_(onboarding) {
    // Told only when the step changes: a new step, the tour entered anew
    // included, clears the tips; a replay asked while the tour runs keeps the
    // tip it shows.
    stepObserver_ = onboarding_.initialOnboardingStep.signalChanged().connect([this] {
        initialTourTip.set(std::nullopt);
        preparingInitialTourTip.set(std::nullopt);
    });
}

void InitialTourModel::startInitialTour() {
    if (onboarding_.initialOnboardingStep() != InitialOnboardingStep::tour || initialTourTip() ||
        preparingInitialTourTip())
        return;
    initialTourTip.set(InitialTourTip::commandBar);
}

void InitialTourModel::showNextInitialTourTip() {
    const auto tip = initialTourTip();
    if (!tip)
        return;
    const auto next = InitialTourTips::next(*tip);
    if (!next) {
        onboarding_.completeInitialTour();
        return;
    }
    // The assistant tip waits until the window has opened the assistant.
    if (*next == InitialTourTip::ask) {
        initialTourTip.set(std::nullopt);
        preparingInitialTourTip.set(InitialTourTip::ask);
        return;
    }
    initialTourTip.set(next);
}

void InitialTourModel::showPreviousInitialTourTip() {
    const auto tip = initialTourTip();
    if (!tip)
        return;
    if (const auto previous = InitialTourTips::previous(*tip))
        initialTourTip.set(previous);
}

void InitialTourModel::presentPreparedInitialTourTip(InitialTourTip tip) {
    if (onboarding_.initialOnboardingStep() != InitialOnboardingStep::tour ||
        preparingInitialTourTip() != tip)
        return;
    preparingInitialTourTip.set(std::nullopt);
    initialTourTip.set(tip);
}

} // namespace orvane

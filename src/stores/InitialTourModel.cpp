#include "stores/InitialTourModel.h"

#include "stores/BrowserStore.h"

namespace orvane {

InitialTourModel::InitialTourModel(BrowserStore& store)
    : initialTourTip(), preparingInitialTourTip(), store_(store) {
    // Told after each assignment of the step, an equal one too: entering the
    // tour again starts it from its first tip.
    stepObserver_ = store_.initialOnboardingStep.signalChanged().connect([this] {
        initialTourTip.set(std::nullopt);
        preparingInitialTourTip.set(std::nullopt);
    });
}

void InitialTourModel::startInitialTour() {
    if (store_.initialOnboardingStep() != InitialOnboardingStep::tour || initialTourTip() ||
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
        store_.completeInitialTour();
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
    if (store_.initialOnboardingStep() != InitialOnboardingStep::tour || preparingInitialTourTip() != tip)
        return;
    preparingInitialTourTip.set(std::nullopt);
    initialTourTip.set(tip);
}

} // namespace orvane

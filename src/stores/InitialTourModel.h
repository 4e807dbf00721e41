#pragma once

#include "models/InitialTourTip.h"
#include "platform/ScopedConnection.h"
#include "stores/Published.h"

#include <optional>

namespace orvane {

class OnboardingModel;

// The tips of the first run's tour in one window: the one shown and the one
// waiting for the window to make room for it (the assistant tip needs the
// assistant open). The tour step itself, its end and its replay are the
// window's onboarding's; any new step clears the tips. Main loop only.
class InitialTourModel {
public:
    explicit InitialTourModel(OnboardingModel& onboarding);
    InitialTourModel(const InitialTourModel&) = delete;
    InitialTourModel& operator=(const InitialTourModel&) = delete;

    Published<std::optional<InitialTourTip>, InitialTourModel> initialTourTip;
    Published<std::optional<InitialTourTip>, InitialTourModel> preparingInitialTourTip;

    // The welcome page asks for the first tip; only in the tour step while no
    // tip is shown or waiting, so a running tour is never restarted.
    void startInitialTour();
    // The bubble's Next (Done on the last tip, which ends the tour) and Back.
    void showNextInitialTourTip();
    void showPreviousInitialTourTip();
    // The window has made itself ready for the waiting tip: shows it. A
    // stale call changes nothing.
    void presentPreparedInitialTourTip(InitialTourTip tip);

private:
    OnboardingModel& onboarding_;
    ScopedConnection stepObserver_;
};

} // namespace orvane

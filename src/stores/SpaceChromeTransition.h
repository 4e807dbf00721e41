#pragma once

#include "models/Uuid.h"

#include <sigc++/sigc++.h>

#include <optional>

namespace orvane {

// An in-progress Space switch, shared by the sidebar and the window backdrops:
// the destination Space and how far the switch has gone (0 to 1).
class SpaceChromeTransition {
public:
    // How long the backdrops ease to the fraction of a settle.
    static constexpr double settleSeconds = 0.2;

    const std::optional<Uuid>& destinationSpaceID() const { return destinationSpaceID_; }
    double fraction() const { return fraction_; }
    // The easing time of the latest change: 0 while fingers move the blend,
    // settleSeconds while a settle carries it on to the end.
    double animationSeconds() const { return animationSeconds_; }

    // Assigns the destination, then the fraction, each only when it differs;
    // every assignment notifies.
    void update(double fraction, const std::optional<Uuid>& destinationSpaceID, double animationSeconds = 0);
    void reset() { update(0, std::nullopt); }

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    std::optional<Uuid> destinationSpaceID_;
    double fraction_ = 0;
    double animationSeconds_ = 0;
    sigc::signal<void()> changed_;
};

} // namespace orvane

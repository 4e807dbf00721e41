#pragma once

#include "models/Uuid.h"

#include <sigc++/sigc++.h>

#include <optional>

namespace orvane {

// An in-progress Space switch, shared by the sidebar and the window backdrops:
// the destination Space and how far the switch has gone (0 to 1).
class SpaceChromeTransition {
public:
    const std::optional<Uuid>& destinationSpaceID() const { return destinationSpaceID_; }
    double fraction() const { return fraction_; }

    // Assigns each value only when it differs from the current one.
    void update(double fraction, const std::optional<Uuid>& destinationSpaceID);

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    std::optional<Uuid> destinationSpaceID_;
    double fraction_ = 0;
    sigc::signal<void()> changed_;
};

} // namespace orvane

#pragma once

#include "models/AppUpdate.h"

#include <functional>
#include <optional>

namespace orvane::views {

// What the window root hands its sidebar beside the window's model.
struct SidebarInputs {
    std::optional<AppUpdate> availableUpdate{};
    bool isInstallingUpdate = false;
    std::function<bool()> automaticUpdatesEnabled{};
    std::function<void(bool)> setAutomaticUpdatesEnabled{};
    std::function<void()> onUpdateBannerTapped{};
    bool isWhatsNewVisible = false;
    std::function<void()> onWhatsNewTapped{};
    std::function<void()> onWhatsNewDismissed{};
    std::function<void()> onToggleSidebar{};
    bool isSidebarPinned = true;
};

} // namespace orvane::views

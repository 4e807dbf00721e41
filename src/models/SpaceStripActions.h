#pragma once

#include "models/BrowserSpace.h"
#include "models/Uuid.h"

#include <string>
#include <vector>

namespace orvane {

// The rules behind the Space strip's buttons and their context menu.
struct SpaceStripActions {
    // The key caps of a Space button's tooltip: Control and the position for
    // the first nine Spaces, none after them or for a Space not in the list.
    static std::vector<std::string> switchShortcutKeys(const std::vector<BrowserSpace>& spaces,
                                                       const Uuid& spaceID);

    // Which context-menu items of a Space's button can act; the others are
    // shown disabled rather than doing nothing.
    struct MenuAvailability {
        bool canMoveLeft = false;
        bool canMoveRight = false;
        bool canDelete = false;
        friend bool operator==(const MenuAvailability&, const MenuAvailability&) = default;
    };
    static MenuAvailability menuAvailability(const std::vector<BrowserSpace>& spaces, const Uuid& spaceID);

    // The delete confirmation's message, the name shown as it is.
    static std::string deleteMessage(const std::string& spaceName);
};

} // namespace orvane

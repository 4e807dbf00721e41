/*
 * Works out what a Space's button offers from the order of the list and the Space's identifier.
 */
#include "models/SpaceStripActions.h"

#include "models/ShortcutKeyCaps.h"
#include "platform/Localization.h"

namespace orvane {

std::vector<std::string> SpaceStripActions::switchShortcutKeys(const std::vector<BrowserSpace>& spaces,
                                                               const Uuid& spaceID) {
    // Positions count from 1 for the user: index 0 gives "1" and index 8 gives "9".
    for (std::size_t i = 0; i < spaces.size() && i < 9; ++i)
        if (spaces[i].id == spaceID)
            return ShortcutKeyCaps::spaceDigit(std::to_string(i + 1));
    return {};
}

SpaceStripActions::MenuAvailability
SpaceStripActions::menuAvailability(const std::vector<BrowserSpace>& spaces, const Uuid& spaceID) {
    if (spaces.empty())
        return {};
    // A single Space is both first and last, so it can neither move nor be deleted.
    return {.canMoveLeft = spaces.front().id != spaceID,
            .canMoveRight = spaces.back().id != spaceID,
            .canDelete = spaces.size() >= 2};
}

std::string SpaceStripActions::deleteMessage(const std::string& spaceName) {
    return tr("Delete \"{name}\" and close its tabs?", {{"name", spaceName}});
}

} // namespace orvane

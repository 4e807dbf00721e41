#pragma once

#include "models/SpaceColor.h"
#include "models/Uuid.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// What the Space composer is doing: making a new Space, setting up the first
// one during onboarding, or editing an existing one.
enum class SpaceComposerMode { create, initial, edit };

std::string title(SpaceComposerMode mode);
std::string subtitle(SpaceComposerMode mode);
std::string primaryButtonTitle(SpaceComposerMode mode);
std::string defaultName(SpaceComposerMode mode);

// The website data store a new Space uses: a store of its own, the active
// Space's, or one of four shared profiles whose stores every window and
// launch finds again by their fixed identifiers.
enum class SpaceDataMode { isolated, shareCurrent, personal, work, banking, shopping };

inline constexpr std::array<SpaceDataMode, 6> allSpaceDataModes = {
    SpaceDataMode::isolated, SpaceDataMode::shareCurrent, SpaceDataMode::personal,
    SpaceDataMode::work,     SpaceDataMode::banking,      SpaceDataMode::shopping};

std::string rawValue(SpaceDataMode mode);
std::optional<SpaceDataMode> spaceDataModeFromRawValue(std::string_view text);
std::string title(SpaceDataMode mode);
std::string detailText(SpaceDataMode mode);
std::string symbolName(SpaceDataMode mode);
SpaceRgb tint(SpaceDataMode mode);
// The store identifier for a Space made with this mode; `current` is the
// active Space's store, when there is one.
Uuid dataStoreID(SpaceDataMode mode, const std::optional<Uuid>& current);

// The segments of the icon picker.
enum class SpaceIconPickerMode { emojis, symbols, icons };

inline constexpr std::array<SpaceIconPickerMode, 3> allSpaceIconPickerModes = {
    SpaceIconPickerMode::emojis, SpaceIconPickerMode::symbols, SpaceIconPickerMode::icons};

std::string rawValue(SpaceIconPickerMode mode);
std::optional<SpaceIconPickerMode> spaceIconPickerModeFromRawValue(std::string_view text);
std::string title(SpaceIconPickerMode mode);
std::string searchPlaceholder(SpaceIconPickerMode mode);

// One choice of the icon picker, identified by its symbol name.
struct SpaceIconOption {
    std::string symbolName; // a symbol name, or "emoji:" and the emoji
    std::string title;

    static SpaceIconOption fromEmoji(const std::string& emoji, const std::string& title) {
        return {"emoji:" + emoji, title};
    }
    // The text after "emoji:", none for a plain symbol.
    static std::optional<std::string> emoji(const std::string& symbolName);
    std::optional<std::string> emoji() const { return emoji(symbolName); }
    const std::string& id() const { return symbolName; }
};

} // namespace orvane

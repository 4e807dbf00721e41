/*
 * Supplies the texts, symbols, colours, raw values and data store identifiers behind the Space
 * composer's choices. Nearly everything is a direct lookup from an enum value and keeps no state.
 * The exception is dataStoreID, which decides whether a new Space shares website data by handing
 * out a fresh identifier, the caller's current one or a fixed one.
 */
#include "models/SpaceComposerModels.h"

#include "models/BrowserCommandTitles.h"
#include "models/RawValueTable.h"
#include "platform/Localization.h"

namespace orvane {

namespace {

// Both directions of the conversion read these texts, so after a change here a value written under
// the old text no longer reads.
constexpr RawValueTable<SpaceDataMode, 6> dataModeRawValues{{{
    {SpaceDataMode::isolated, "isolated"},
    {SpaceDataMode::shareCurrent, "shareCurrent"},
    {SpaceDataMode::personal, "personal"},
    {SpaceDataMode::work, "work"},
    {SpaceDataMode::banking, "banking"},
    {SpaceDataMode::shopping, "shopping"},
}}};

constexpr RawValueTable<SpaceIconPickerMode, 3> iconPickerRawValues{{{
    {SpaceIconPickerMode::emojis, "emojis"},
    {SpaceIconPickerMode::symbols, "symbols"},
    {SpaceIconPickerMode::icons, "icons"},
}}};

// Stored Spaces carry these; they must never change.
Uuid fixedID(const char* text) {
    // The parse result is dereferenced without a test, so the text must be a well-formed
    // identifier; the callers below pass literals.
    return *Uuid::parse(text);
}

} // namespace

std::string title(SpaceComposerMode mode) {
    // Only editing has its own wording here; creating and the initial setup share the other title.
    return mode == SpaceComposerMode::edit ? tr("Edit Space") : tr("Create a Space");
}

std::string subtitle(SpaceComposerMode mode) {
    return mode == SpaceComposerMode::edit ? tr("Update this Space's name, icon, and theme.")
                                           : tr("Spaces organize your tabs and sessions.");
}

std::string primaryButtonTitle(SpaceComposerMode mode) {
    return mode == SpaceComposerMode::edit ? tr("Save Changes") : BrowserCommandTitles::createSpace();
}

// Only the initial setup starts with a name filled in; the other modes start with an empty one.
std::string defaultName(SpaceComposerMode mode) {
    return mode == SpaceComposerMode::initial ? tr("Personal") : std::string();
}

std::string rawValue(SpaceDataMode mode) {
    return dataModeRawValues.rawValue(mode);
}

std::optional<SpaceDataMode> spaceDataModeFromRawValue(std::string_view text) {
    return dataModeRawValues.fromRawValue(text);
}

// The switch has no default, so a compiler that checks enum switches can point out a new mode
// without a title. The return after it is reached only for a value outside the enum.
std::string title(SpaceDataMode mode) {
    switch (mode) {
    case SpaceDataMode::isolated:
        return tr("Default");
    case SpaceDataMode::shareCurrent:
        return tr("Current");
    case SpaceDataMode::personal:
        return tr("Personal");
    case SpaceDataMode::work:
        return tr("Work");
    case SpaceDataMode::banking:
        return tr("Banking");
    case SpaceDataMode::shopping:
        return tr("Shopping");
    }
    return {};
}

std::string detailText(SpaceDataMode mode) {
    switch (mode) {
    case SpaceDataMode::isolated:
        return tr("Separate browsing session");
    case SpaceDataMode::shareCurrent:
        return tr("Share active Space session");
    case SpaceDataMode::personal:
        return tr("Shared personal profile");
    case SpaceDataMode::work:
        return tr("Shared work profile");
    case SpaceDataMode::banking:
        return tr("Shared finance profile");
    case SpaceDataMode::shopping:
        return tr("Shared shopping profile");
    }
    return {};
}

// These are identifiers for looking up an image, not text for reading, so they do not go through
// tr.
std::string symbolName(SpaceDataMode mode) {
    switch (mode) {
    case SpaceDataMode::isolated:
        return "person.crop.circle";
    case SpaceDataMode::shareCurrent:
        return "link";
    case SpaceDataMode::personal:
        return "person.crop.circle.fill";
    case SpaceDataMode::work:
        return "briefcase.fill";
    case SpaceDataMode::banking:
        return "dollarsign.circle.fill";
    case SpaceDataMode::shopping:
        return "cart.fill";
    }
    return {};
}

SpaceRgb tint(SpaceDataMode mode) {
    switch (mode) {
    case SpaceDataMode::isolated:
        return {0.0, 0.48, 1.0};
    case SpaceDataMode::shareCurrent:
        return {0.2, 0.78, 0.35};
    case SpaceDataMode::personal:
        return {0.2, 0.68, 0.9};
    case SpaceDataMode::work:
        return {1.0, 0.58, 0.0};
    case SpaceDataMode::banking:
        return {0.39, 0.82, 0.18};
    case SpaceDataMode::shopping:
        return {1.0, 0.18, 0.33};
    }
    // A value outside the enum gets zero in each channel, which is black.
    return {};
}

// The profile modes give the same identifier on every call, but isolated gives a new one each
// time. Call this once for a new Space and keep the result, since a second call would name a
// different store.
Uuid dataStoreID(SpaceDataMode mode, const std::optional<Uuid>& current) {
    switch (mode) {
    case SpaceDataMode::isolated:
        return Uuid::random();
    case SpaceDataMode::shareCurrent:
        // Without an active Space to share with, this mode acts like isolated.
        return current.value_or(Uuid::random());
    case SpaceDataMode::personal:
        return fixedID("69E60654-3E84-4761-87DA-B13A2C7195E3");
    case SpaceDataMode::work:
        return fixedID("3ED24A8B-6573-46BE-9059-8E8E331F0143");
    case SpaceDataMode::banking:
        return fixedID("28166B44-6387-4216-9EAE-39A569C6014D");
    case SpaceDataMode::shopping:
        return fixedID("72BC27D2-3D02-459A-A0AF-98036B15CF13");
    }
    // A value outside the enum gets a store of its own rather than joining a shared one.
    return Uuid::random();
}

std::string rawValue(SpaceIconPickerMode mode) {
    return iconPickerRawValues.rawValue(mode);
}

std::optional<SpaceIconPickerMode> spaceIconPickerModeFromRawValue(std::string_view text) {
    return iconPickerRawValues.fromRawValue(text);
}

std::string title(SpaceIconPickerMode mode) {
    switch (mode) {
    case SpaceIconPickerMode::emojis:
        return "Emojis";
    case SpaceIconPickerMode::symbols:
        return "Symbols";
    case SpaceIconPickerMode::icons:
        return "Icons";
    }
    return {};
}

std::string searchPlaceholder(SpaceIconPickerMode mode) {
    return mode == SpaceIconPickerMode::emojis ? tr("Search emojis") : tr("Search icons");
}

// A search with rfind from position 0 can match only at the start, so this tests for the prefix.
// "emoji:" alone gives an empty text, not none.
std::optional<std::string> SpaceIconOption::emoji(const std::string& symbolName) {
    constexpr std::string_view prefix = "emoji:";
    if (symbolName.rfind(prefix, 0) != 0)
        return std::nullopt;
    return symbolName.substr(prefix.size());
}

} // namespace orvane

/*
 * Keeps each window's size and maximised state as a small dictionary in the standard preferences,
 * with the autosave name as the key. Entries are checked on every load, so a damaged one reads as
 * no saved frame, and save() goes through load() to avoid needless writes.
 */
#include "services/window/WindowFrameAutosave.h"

#include "platform/Preferences.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace orvane::WindowFrameAutosave {

std::optional<SavedWindowFrame> load(const std::string& autosaveName) {
    auto stored = Preferences::standard().dictionary(autosaveName);
    if (!stored)
        return std::nullopt;
    const auto& value = *stored;
    // Both sizes must be stored as integers: 1280 passes, 1280.0 or "1280" discards the whole
    // entry. A missing or non-boolean "maximized" merely counts as false.
    if (!value.contains("width") || !value["width"].is_number_integer() || !value.contains("height") ||
        !value["height"].is_number_integer())
        return std::nullopt;
    SavedWindowFrame frame;
    frame.width = value["width"].get<int>();
    frame.height = value["height"].get<int>();
    frame.maximized =
        value.contains("maximized") && value["maximized"].is_boolean() && value["maximized"].get<bool>();
    if (frame.width <= 0 || frame.height <= 0)
        return std::nullopt;
    return frame;
}

void save(const std::string& autosaveName, const SavedWindowFrame& frame) {
    // A missing or invalid entry loads as nullopt, which equals no frame, so it is overwritten.
    if (load(autosaveName) == frame)
        return;
    Preferences::standard().setObject(
        autosaveName, {{"width", frame.width}, {"height", frame.height}, {"maximized", frame.maximized}});
}

void forget(const std::string& autosaveName) {
    Preferences::standard().remove(autosaveName);
}

void forgetAllBut(const std::string& prefix, const std::vector<std::string>& autosaveNames) {
    // With an empty name list every key under the prefix goes.
    for (const auto& key : Preferences::standard().keys())
        if (key.starts_with(prefix) &&
            std::find(autosaveNames.begin(), autosaveNames.end(), key) == autosaveNames.end())
            forget(key);
}

} // namespace orvane::WindowFrameAutosave

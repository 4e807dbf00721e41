/*
 * Stores the list of window scenes as one JSON file, an object whose "windows" array holds the
 * storage objects. Nothing is cached: record() and remove() read the whole file through scenes(),
 * change the list and write it back, while keepOnly() replaces it without reading. A scene is
 * identified by its autosave id, and one without an id is not kept.
 */
#include "services/window/WindowSceneRegistry.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace orvane {

namespace {
// A missing id and one that is not a string both come back as an empty string, which callers treat
// as no id.
std::string autosaveID(const nlohmann::json& storage) {
    auto found = storage.find(WindowSceneRegistry::windowAutosaveIDKey);
    return found != storage.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The id is captured by value, so the predicate does not depend on the caller's string staying
// alive.
auto withID(const std::string& id) {
    return [id](const nlohmann::json& scene) { return autosaveID(scene) == id; };
}
} // namespace

WindowSceneRegistry::WindowSceneRegistry(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path WindowSceneRegistry::standardFile() {
    return Paths::applicationSupportDirectory() / "WindowScenes.json";
}

std::vector<nlohmann::json> WindowSceneRegistry::scenes() const {
    std::ifstream in(file_);
    if (!in)
        return {};
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns exceptions off: malformed text gives a discarded value, which fails
    // the is_object() test below and ends as an empty list.
    auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    std::vector<nlohmann::json> result;
    if (!parsed.is_object() || !parsed.contains("windows") || !parsed["windows"].is_array())
        return result;
    for (const auto& scene : parsed["windows"])
        if (scene.is_object() && !autosaveID(scene).empty())
            result.push_back(scene);
    return result;
}

void WindowSceneRegistry::record(const nlohmann::json& storage) {
    const std::string id = autosaveID(storage);
    if (id.empty())
        return;
    auto list = scenes();
    // A known window keeps its place: recording A again in [A, B] gives [A, B], not [B, A].
    auto found = std::find_if(list.begin(), list.end(), withID(id));
    if (found != list.end())
        *found = storage;
    else
        list.push_back(storage);
    write(list);
}

void WindowSceneRegistry::remove(const std::string& autosaveID_) {
    auto list = scenes();
    auto end = std::remove_if(list.begin(), list.end(), withID(autosaveID_));
    // An unknown id leaves the file untouched.
    if (end == list.end())
        return;
    list.erase(end, list.end());
    write(list);
}

void WindowSceneRegistry::keepOnly(const std::vector<nlohmann::json>& storages) {
    std::vector<nlohmann::json> kept;
    for (const auto& storage : storages) {
        const std::string id = autosaveID(storage);
        // The first scene with an id wins: ids A, B, A keep the first A and B. An empty input
        // still writes, which clears the record.
        if (!id.empty() && std::none_of(kept.begin(), kept.end(), withID(id)))
            kept.push_back(storage);
    }
    write(kept);
}

// Failures are logged and not returned, so callers do not learn that the list was not saved.
void WindowSceneRegistry::write(const std::vector<nlohmann::json>& list) const {
    std::string error;
    if (!Paths::ensureDirectory(file_.parent_path(), &error)) {
        Log::failure("save the open windows", error);
        return;
    }
    if (auto failure = Paths::writeAtomically(file_, nlohmann::json{{"windows", list}}.dump(2)))
        Log::failure("save the open windows", failure->reason);
}

} // namespace orvane

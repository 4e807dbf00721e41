#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace orvane {

// The normal browser windows open at the end of a run, each with its scene
// storage (an object of "orvane."-prefixed keys such as
// "orvane.windowAutosaveID"), so the next launch brings the same windows back
// with their own saved frames. Private windows are never recorded.
class WindowSceneRegistry {
public:
    static constexpr const char* windowAutosaveIDKey = "orvane.windowAutosaveID";

    explicit WindowSceneRegistry(std::filesystem::path file);
    // WindowScenes.json in the application support folder.
    static std::filesystem::path standardFile();

    // The recorded scenes in the order they were opened; empty when the file
    // is missing or unreadable.
    std::vector<nlohmann::json> scenes() const;
    // Records a scene under its autosave id, replacing an earlier record.
    void record(const nlohmann::json& storage);
    void remove(const std::string& autosaveID);
    // Leaves exactly these scenes recorded, in the given order.
    void keepOnly(const std::vector<nlohmann::json>& storages);

private:
    void write(const std::vector<nlohmann::json>& scenes) const;

    std::filesystem::path file_;
};

} // namespace orvane

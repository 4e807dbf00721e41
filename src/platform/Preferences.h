#pragma once

#include "platform/Bytes.h"

#include <nlohmann/json_fwd.hpp>
#include <sigc++/sigc++.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The user's preferences: one JSON object of typed values (bool, integer,
// double, string, data, array, dictionary) in
// $XDG_CONFIG_HOME/Orvane/preferences.json, rewritten atomically on every
// change. A value of the wrong type reads as absent, so callers get their
// default.
class Preferences {
public:
    // The process-wide instance at the current XDG config folder.
    static Preferences& standard();
    // Tests and test mode point the XDG folders elsewhere, then reload. The
    // earlier instance stays valid, no longer the standard one.
    static void resetStandard();

    explicit Preferences(std::filesystem::path file);
    ~Preferences();

    bool contains(const std::string& key) const;
    std::vector<std::string> keys() const;
    std::optional<nlohmann::json> object(const std::string& key) const;

    std::optional<bool> boolean(const std::string& key) const;
    bool boolValue(const std::string& key, bool defaultValue) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const; // integers read as doubles
    std::optional<std::string> string(const std::string& key) const;
    std::optional<Bytes> data(const std::string& key) const;
    std::optional<nlohmann::json> array(const std::string& key) const;
    std::optional<nlohmann::json> dictionary(const std::string& key) const;

    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, std::int64_t value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setData(const std::string& key, const Bytes& value);
    void setObject(const std::string& key, const nlohmann::json& value);
    void remove(const std::string& key);

    // Emitted on the calling thread after a key changes (set or removed).
    sigc::signal<void(const std::string&)>& signalChanged() { return changed_; }

    const std::filesystem::path& file() const { return file_; }

    // The file could not be read when loaded: it was kept aside under
    // keptAs (or could not be, for reason) and the defaults are in use.
    struct LoadProblem {
        std::optional<std::filesystem::path> keptAs;
        std::string reason;
    };
    const std::optional<LoadProblem>& loadProblem() const { return loadProblem_; }

private:
    void load();
    void save() const;
    void store(const std::string& key, nlohmann::json value);

    std::filesystem::path file_;
    // Held apart so that the header needs only the JSON declarations.
    std::unique_ptr<nlohmann::json> values_;
    std::optional<LoadProblem> loadProblem_;
    mutable std::mutex mutex_;
    sigc::signal<void(const std::string&)> changed_;
};

} // namespace orvane

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class Preferences;

// The user's choice of the application icon: follow the system appearance,
// always light or always dark. Stored as its raw value under
// "Orvane.Settings.DockIconPreference"; absent means `system`. On Linux the
// icon is the one the windows show.
class DockIconPreference {
public:
    enum Case : unsigned char { system, light, dark };
    static constexpr const char* storageKey = "Orvane.Settings.DockIconPreference";

    constexpr DockIconPreference(Case value) : case_(value) {}

    static const std::vector<DockIconPreference>& allCases();
    // Exactly one of the three raw values, else nothing.
    static std::optional<DockIconPreference> fromRawValue(const std::string& rawValue);
    // The stored choice; missing or unparseable reads as `system`.
    static DockIconPreference stored(const Preferences& preferences);

    Case value() const { return case_; }
    std::string id() const { return rawValue(); }
    std::string rawValue() const;
    std::string title() const;
    // "DockIconLight" or "DockIconDark"; `system` follows the appearance now.
    std::string imageName() const;

    // What the toolkit gives: the system's appearance, and a setter that
    // shows the named icon and reports false when there is no such image.
    struct Platform {
        std::function<bool()> isDarkAppearance;
        std::function<bool(const std::string& imageName)> applyIcon;
    };
    static void install(Platform platform);
    // Applies the stored choice; a missing image leaves the icon as it was.
    static void updateApplicationIcon(const Preferences& preferences);

    bool operator==(const DockIconPreference&) const = default;

private:
    Case case_;
};

} // namespace orvane

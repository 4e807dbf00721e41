/*
 * Maps the stored icon choice to an image name and hands it to the toolkit's setter. The toolkit's
 * functions sit in one static Platform, empty until install is called; before that, the system
 * choice gives the light icon and updateApplicationIcon does nothing. The appearance is read at
 * the moment of the call, so a later change of setting or appearance shows only after another
 * update.
 */
#include "models/DockIconPreference.h"

#include "platform/Localization.h"
#include "platform/Preferences.h"

namespace orvane {

namespace {

DockIconPreference::Platform& platform() {
    // A function-local static is built on first use, so install works whatever the order of static
    // initialisation.
    static DockIconPreference::Platform installed;
    return installed;
}

} // namespace

const std::vector<DockIconPreference>& DockIconPreference::allCases() {
    static const std::vector<DockIconPreference> cases{system, light, dark};
    return cases;
}

std::optional<DockIconPreference> DockIconPreference::fromRawValue(const std::string& rawValue) {
    for (const auto& preference : allCases())
        if (preference.rawValue() == rawValue)
            return preference;
    return std::nullopt;
}

DockIconPreference DockIconPreference::stored(const Preferences& preferences) {
    // Absent and unknown texts both fail to match a case and end as system.
    return fromRawValue(preferences.string(storageKey).value_or("")).value_or(system);
}

std::string DockIconPreference::rawValue() const {
    switch (case_) {
    case light:
        return "light";
    case dark:
        return "dark";
    case system:
        break;
    }
    return "system";
}

std::string DockIconPreference::title() const {
    switch (case_) {
    case light:
        return tr("Light");
    case dark:
        return tr("Dark");
    case system:
        break;
    }
    return tr("Follow System");
}

std::string DockIconPreference::imageName() const {
    bool darkIcon = case_ == dark;
    // Calling an empty std::function throws, so it is tested first.
    if (case_ == system)
        darkIcon = platform().isDarkAppearance && platform().isDarkAppearance();
    return darkIcon ? "DockIconDark" : "DockIconLight";
}

void DockIconPreference::install(Platform installed) {
    platform() = std::move(installed);
}

void DockIconPreference::updateApplicationIcon(const Preferences& preferences) {
    if (platform().applyIcon)
        platform().applyIcon(stored(preferences).imageName());
}

} // namespace orvane

/*
 * Reads a yes-or-no preference that may be stored as a boolean or as a number.
 */
#include "models/SettingsOption.h"

#include "platform/Preferences.h"

#include <nlohmann/json.hpp>

namespace orvane {

bool SettingsOption::boolean(const Preferences& preferences, const std::string& key, bool defaultValue) {
    auto value = preferences.object(key);
    if (!value)
        return defaultValue;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number()) {
        // Integers and fractions compare alike as double: 1 and 1.0 are true, while 2 or 0.5 falls
        // through to the default.
        const double number = value->get<double>();
        if (number == 1)
            return true;
        if (number == 0)
            return false;
    }
    return defaultValue;
}

} // namespace orvane

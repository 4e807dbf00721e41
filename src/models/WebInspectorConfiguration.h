#pragma once

namespace orvane {

class Preferences;

// Whether web views are inspectable: the "OrvaneEnableWebInspector"
// preference. The engine reads it once per process, so a change applies from
// the next launch.
struct WebInspectorConfiguration {
    static constexpr const char* preferenceKey = "OrvaneEnableWebInspector";
    static bool isEnabled(const Preferences& preferences);
};

} // namespace orvane

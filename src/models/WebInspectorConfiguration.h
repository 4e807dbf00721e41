#pragma once

namespace orvane {

// Whether web views are inspectable: the "OrvaneEnableWebInspector"
// preference, read once per process, so a change applies from the next launch.
struct WebInspectorConfiguration {
    static constexpr const char* preferenceKey = "OrvaneEnableWebInspector";
    static bool isEnabled();
};

} // namespace orvane

/*
 * Turns untyped JSON from pages into plain values, testing the type of each field before reading
 * it, so that a wrong type gives a default and not an exception. A link hover yields a string; a
 * media message yields a state whose video rectangle passes a stricter check of its own. No state
 * is kept between calls.
 */
#include "services/pages/PageScriptMessages.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace orvane {

namespace {

bool booleanField(const nlohmann::json& body, const char* key) {
    auto found = body.find(key);
    // The type test must precede get, which throws on a mismatch; the number 1 and the string
    // "true" both count as false here.
    return found != body.end() && found->is_boolean() && found->get<bool>();
}

double numberField(const nlohmann::json& body, const char* key) {
    auto found = body.find(key);
    return found != body.end() && found->is_number() ? found->get<double>() : 0;
}

} // namespace

std::optional<std::string> PageScriptMessages::hoveredLink(const nlohmann::json& body) {
    if (!body.is_object())
        return std::nullopt;
    auto found = body.find("href");
    if (found == body.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::optional<TabMediaState> PageScriptMessages::mediaState(const nlohmann::json& body) {
    if (!body.is_object())
        return std::nullopt;
    TabMediaState state;
    state.hasMedia = booleanField(body, "hasMedia");
    state.isPlaying = booleanField(body, "isPlaying");
    state.isMuted = booleanField(body, "isMuted");
    state.isMiniPlayerEligible = booleanField(body, "isMiniPlayerEligible");
    state.currentTime = numberField(body, "currentTime");
    state.duration = numberField(body, "duration");
    // A missing or rejected rectangle costs only the frame; the other fields are still returned.
    if (auto rect = body.find("videoRect"); rect != body.end())
        state.pageVideoFrame = videoFrame(*rect);
    return state;
}

std::optional<Rect> PageScriptMessages::videoFrame(const nlohmann::json& value) {
    if (!value.is_object())
        return std::nullopt;
    double numbers[4];
    const char* keys[] = {"x", "y", "width", "height"};
    for (int index = 0; index < 4; ++index) {
        auto found = value.find(keys[index]);
        if (found == value.end() || !found->is_number())
            return std::nullopt;
        numbers[index] = found->get<double>();
        if (!std::isfinite(numbers[index]))
            return std::nullopt;
    }
    // x and y may be negative, as for a video scrolled partly out of view: -20, 0, 640, 360
    // passes, while a width of 0 gives nothing.
    if (!(numbers[2] > 0) || !(numbers[3] > 0))
        return std::nullopt;
    return Rect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

} // namespace orvane

/*
 * Builds the JavaScript text that plays, pauses or seeks a page's media; nothing here runs it. The
 * playback and seek scripts are each one function called on the spot, so their constants stay out
 * of the page's globals and an early return is allowed. Numbers enter the scripts through
 * numberLiteral, which does not depend on the locale.
 */
#include "services/pages/MediaCommandScripts.h"

#include <charconv>
#include <cmath>

namespace orvane::MediaCommandScripts {

namespace {

constexpr const char* candidates = R"((() => {
  const chosen = window.__orvaneSelectMedia?.();
  return chosen ? [chosen] : Array.from(document.querySelectorAll('video, audio'));
})())";

// The medium a seek moves: the chosen one, else the first playing, else the first started.
constexpr const char* seekMedium = R"(
  const chosen = window.__orvaneSelectMedia?.();
  const all = Array.from(document.querySelectorAll('video, audio'));
  const media = chosen || all.find((m) => !m.paused && !m.ended) || all.find((m) => m.currentTime > 0);
  if (!media) return;
)";

} // namespace

std::string numberLiteral(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    // to_chars writes no terminating null, so the text ends at result.ptr; 64 bytes exceed the
    // longest shortest form of a double.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string reportScript() {
    return "window.__orvaneReportMediaState?.()";
}

// If anything plays, all of it is paused; otherwise one medium starts, preferably one already
// begun, else one with data for its current position.
std::string togglePlaybackScript() {
    return std::string("(() => {\n  const media = ") + candidates + R"(;
  const playing = media.filter((m) => !m.paused && !m.ended);
  if (playing.length > 0) {
    for (const m of playing) m.pause();
    return;
  }
  const next = media.find((m) => m.currentTime > 0 && !m.ended) || media.find((m) => m.readyState >= 2);
  if (next) next.play()?.catch?.(() => {});
})())";
}

std::string pausePlaybackScript() {
    return std::string("(() => {\n  const media = ") + candidates + R"(;
  for (const m of media) if (!m.paused && !m.ended) m.pause();
  window.__orvaneReportMediaState?.();
})())";
}

// From 5 s, an offset of -10 gives -5, raised to 0; from 95 s of 100, +10 gives 105, cut to 100.
std::string seekByScript(double offsetSeconds) {
    return std::string("(() => {") + seekMedium + "  const target = media.currentTime + (" +
           numberLiteral(offsetSeconds) + R"();
  const limited = Number.isFinite(media.duration) ? Math.min(target, media.duration) : target;
  media.currentTime = Math.max(0, limited);
  window.__orvaneReportMediaState?.();
})())";
}

std::string seekToScript(double seconds) {
    // NaN needs its own test because NaN < 0 is false.
    if (std::isnan(seconds) || seconds < 0)
        seconds = 0;
    return std::string("(() => {") + seekMedium + "  const target = " + numberLiteral(seconds) + R"(;
  media.currentTime = Number.isFinite(media.duration) ? Math.min(target, media.duration) : target;
  window.__orvaneReportMediaState?.();
})())";
}

} // namespace orvane::MediaCommandScripts

#pragma once

#include <string>

namespace orvane {

// The scripts the mini player's commands run in a page, in the program's
// script world, without waiting for a result. The candidates are the media
// observer's chosen video, else every audio and video element in order.
namespace MediaCommandScripts {

std::string reportScript();
std::string togglePlaybackScript();
std::string pausePlaybackScript();
// Seeks by a signed offset, inside 0...duration when the duration is finite.
std::string seekByScript(double offsetSeconds);
// Seeks to a time; below 0 or not a number means 0.
std::string seekToScript(double seconds);

// The shortest decimal text that reads back to the same double, always with
// a decimal point or an exponent (15 gives "15.0").
std::string numberLiteral(double value);

} // namespace MediaCommandScripts

} // namespace orvane

#pragma once

#include <filesystem>
#include <string>

namespace orvane::testing {

// Sixty seconds of a small moving picture without sound, made in the folder
// with GStreamer's test source (gst-launch-1.0): long enough, shown large,
// for the page's media observer to take it for the page's video. The bytes
// of an Ogg Theora file, or empty (with a failed expectation) when it could
// not be made.
std::string testPicture(const std::filesystem::path& folder);

// Sixty seconds of the same picture as WebM (VP8), whose length the page reads in full.
std::string testVideo(const std::filesystem::path& folder);

// The same sixty seconds as WebM with a silent sound track: a page hidden
// from view plays it on, as it does any video with sound.
std::string testVideoWithSound(const std::filesystem::path& folder);

// A page showing the picture at 640x360 from /picture.ogv, playing by itself.
std::string testPicturePage();

} // namespace orvane::testing

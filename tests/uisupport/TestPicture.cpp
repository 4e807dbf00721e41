/*
 * Makes small test videos by running gst-launch-1.0 and handing back the bytes of the file it
 * wrote. The two silent clips differ only in caps, encoder and muxer and share one straight
 * pipeline; the clip with sound needs a pipeline of two branches meeting in one muxer. The
 * pipelines all go through one runner, which waits for the tool to end and fails the test when it
 * does not succeed.
 */
#include "uisupport/TestPicture.h"

#include "support/TestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <vector>

namespace orvane::testing {

namespace {

// Runs gst-launch-1.0 with the pipeline given, which ends in the file.
std::string madeWithPipeline(const std::filesystem::path& file, std::vector<std::string> pipeline) {
    pipeline.insert(pipeline.begin(), {"gst-launch-1.0", "-q"});
    // These point into the strings of the pipeline, so the vector must not change from here until
    // the spawn returns.
    std::vector<char*> argv;
    for (auto& word : pipeline)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                  nullptr, nullptr, &status, &error);
    // An expectation does not end the function: the error is still freed, and a file left by a
    // failed run is still read.
    EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr))
        << "gst-launch-1.0 (gstreamer1.0-tools): " << (error ? error->message : "failed");
    if (error)
        g_error_free(error);
    return std::filesystem::exists(file) ? readFile(file) : std::string();
}

// Sixty frames of videotestsrc, one a second, into the file, through the encoder and muxer given.
std::string madeWithTestSource(const std::filesystem::path& file, const char* caps, const char* encoder,
                               const char* muxer) {
    // The length comes from the caps: 60 buffers at framerate=1/1 are 60 seconds of video.
    return madeWithPipeline(file, {"videotestsrc", "num-buffers=60", "!", caps, "!", encoder, "!", muxer, "!",
                                   "filesink", "location=" + file.string()});
}

} // namespace

std::string testPicture(const std::filesystem::path& folder) {
    return madeWithTestSource(folder / "picture.ogv", "video/x-raw,width=64,height=36,framerate=1/1",
                              "theoraenc", "oggmux");
}

std::string testVideo(const std::filesystem::path& folder) {
    return madeWithTestSource(folder / "video.webm", "video/x-raw,width=64,height=36,framerate=1/1", "vp8enc",
                              "webmmux");
}

std::string testVideoWithSound(const std::filesystem::path& folder) {
    // The muxer comes first and is named, so that both encoder branches can end in "mux." and join
    // it.
    const auto file = folder / "sounding.webm";
    // 2584 buffers of 1024 samples at 44.1 kHz make the same sixty seconds.
    return madeWithPipeline(file, {"webmmux",
                                   "name=mux",
                                   "!",
                                   "filesink",
                                   "location=" + file.string(),
                                   "videotestsrc",
                                   "num-buffers=60",
                                   "!",
                                   "video/x-raw,width=64,height=36,framerate=1/1",
                                   "!",
                                   "vp8enc",
                                   "!",
                                   "mux.",
                                   "audiotestsrc",
                                   "wave=silence",
                                   "num-buffers=2584",
                                   "!",
                                   "audio/x-raw,rate=44100",
                                   "!",
                                   "audioconvert",
                                   "!",
                                   "vorbisenc",
                                   "!",
                                   "mux."});
}

// The server in the test must give the bytes of testPicture at /picture.ogv. At 640x360 the 64x36
// picture is scaled ten times both ways, so its shape fits the element exactly.
std::string testPicturePage() {
    return "<html><head><title>Picture</title></head><body style='margin:0'>"
           "<video id='v' autoplay loop style='width:640px;height:360px' "
           "src='/picture.ogv'></video></body></html>";
}

} // namespace orvane::testing

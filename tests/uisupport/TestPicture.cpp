#include "uisupport/TestPicture.h"

#include "support/TestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace orvane::testing {

namespace {

// Runs gst-launch-1.0 on videotestsrc into the file, through the encoder and muxer given.
std::string madeWithTestSource(const std::filesystem::path& file, const char* caps, const char* encoder,
                               const char* muxer) {
    const std::string location = "location=" + file.string();
    const char* argv[] = {"gst-launch-1.0",
                          "-q",
                          "videotestsrc",
                          "num-buffers=60",
                          "!",
                          caps,
                          "!",
                          encoder,
                          "!",
                          muxer,
                          "!",
                          "filesink",
                          location.c_str(),
                          nullptr};
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                  nullptr, nullptr, nullptr, &status, &error);
    EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr))
        << "gst-launch-1.0 (gstreamer1.0-tools): " << (error ? error->message : "failed");
    if (error)
        g_error_free(error);
    return std::filesystem::exists(file) ? readFile(file) : std::string();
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

std::string testPicturePage() {
    return "<html><head><title>Picture</title></head><body style='margin:0'>"
           "<video id='v' autoplay loop style='width:640px;height:360px' "
           "src='/picture.ogv'></video></body></html>";
}

} // namespace orvane::testing

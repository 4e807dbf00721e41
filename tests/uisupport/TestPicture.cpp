#include "uisupport/TestPicture.h"

#include "support/TestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace orvane::testing {

std::string testPicture(const std::filesystem::path& folder) {
    const auto file = folder / "picture.ogv";
    const std::string location = "location=" + file.string();
    const char* argv[] = {"gst-launch-1.0",
                          "-q",
                          "videotestsrc",
                          "num-buffers=60",
                          "!",
                          "video/x-raw,width=64,height=36,framerate=1/1",
                          "!",
                          "theoraenc",
                          "!",
                          "oggmux",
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

std::string testPicturePage() {
    return "<html><head><title>Picture</title></head><body style='margin:0'>"
           "<video id='v' autoplay loop style='width:640px;height:360px' "
           "src='/picture.ogv'></video></body></html>";
}

} // namespace orvane::testing

#pragma once

#include "platform/Image.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The text visible in an image (a capture of a page, a picture the user
// attaches), one recognised line a line, read by tesseract's English model.
class ImageTextRecognizer {
public:
    static constexpr std::size_t characterLimit = 6000;
    // Lines lower than this share of the image's height are not read.
    static constexpr double minimumTextHeight = 0.01;

    // Blocks until the image is read, so never on the main loop; none when
    // nothing readable is found or the image cannot be read.
    static std::optional<std::string> recognizedText(const Image& image);
    // Reads on a worker thread and answers on the main loop.
    static void recognizeText(Image image, std::function<void(std::optional<std::string>)> completion);

    // The result made of recognised lines: each with its white space runs
    // made single spaces and trimmed, empty ones dropped, joined one a line
    // and cut to the character limit.
    static std::optional<std::string> joinedLines(const std::vector<std::string>& lines);
};

} // namespace orvane

#pragma once

#include "platform/Bytes.h"
#include "platform/Image.h"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvane {

// A file or image the user attaches to a prompt, made ready for the
// assistant: the text that goes with the prompt and, for an image, the
// thumbnail of its chip and the large picture of its preview. Every call
// blocks (reading, decoding, recognising text), so never on the main loop.
class AttachmentReader {
public:
    // Files larger than this are refused, read no further than one byte past it.
    static constexpr std::size_t byteLimit = 20 * 1024 * 1024;
    // Images with more pixels are refused before they are decoded.
    static constexpr std::uint64_t pixelLimit = 50'000'000;
    static constexpr std::size_t textCharacterLimit = 8000;
    static constexpr int thumbnailSide = 96;
    static constexpr int previewSide = 1600;

    struct Attachment {
        std::string text;
        std::optional<Bytes> thumbnail; // images only
        std::optional<Bytes> preview;   // images only
        bool isImage = false;
    };

    // Why nothing was attached: a file refused (the user is told why), or
    // one with nothing in it to attach (told nothing).
    enum class Refusal { cannotRead, notRegularFile, tooLarge, tooManyPixels, nothingToAttach };
    using Read = tl::expected<Attachment, Refusal>;

    // A chosen file: a regular file within the limit, decided by its content
    // type (image or text). Refused when it is not a regular file, cannot be
    // read, is too large; nothing to attach in an image that does not
    // decode, text that is not UTF-8 or holds nothing but white space.
    static Read readFile(const std::filesystem::path& file);
    // Encoded image bytes (PNG, JPEG, ...); nothing to attach when they do
    // not decode.
    static Read readImage(const Bytes& data);
    // What the user is told of a refusal of the named attachment, with the
    // way on; none when there was only nothing to attach.
    static std::optional<std::string> refusalSentence(Refusal refusal, const std::string& name);

    // Uploaded text as it goes with a prompt: white space runs made one
    // space, trimmed, cut to the character limit; none when not UTF-8 or empty.
    static std::optional<std::string> normalizedText(std::string_view text);
    // The sentence an image goes with the prompt as.
    static std::string recognizedTextSentence(const std::optional<std::string>& recognized);
    // The size an image of that size is drawn at with its longest side at
    // most `limit`: never enlarged, neither side below 1; none for no size.
    static std::optional<std::pair<int, int>> scaledSize(int width, int height, int limit);
    // A PNG of the image at scaledSize, or none.
    static std::optional<Bytes> scaledPNG(const Image& image, int limit);
    // Decodes encoded image bytes, refusing images above the pixel limit
    // (and saying so through tooManyPixels).
    static Image decodedImage(const Bytes& data, bool* tooManyPixels = nullptr);
};

} // namespace orvane

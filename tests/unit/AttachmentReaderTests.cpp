// Attachments made ready for the assistant: the scaled copies of a picture,
// text read from a picture by the real recogniser, and pictures too large to
// hold refused before their pixels are made.

#include "services/assistant/context/AttachmentReader.h"

#include "support/LogCapture.h"
#include "support/PngBytes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orvane;
using namespace orvane::testing;

namespace {

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::pair<int, int> sizeOf(const std::optional<Bytes>& png) {
    if (!png)
        return {0, 0};
    const Image image = AttachmentReader::decodedImage(*png);
    return image ? std::pair{gdk_pixbuf_get_width(image.get()), gdk_pixbuf_get_height(image.get())}
                 : std::pair{0, 0};
}

// The 4-byte big-endian value and a PNG chunk with its checksum.
void appendChunk(std::string& png, const std::string& type, const std::string& data) {
    auto be = [&](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png += static_cast<char>((value >> shift) & 0xFF);
    };
    be(static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : body) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    png += body;
    be(crc ^ 0xFFFFFFFF);
}

TEST(AttachmentReaderTest, PicturesAreScaledDownToTheirLimitsAndNeverUp) {
    struct Case {
        int width, height;
        std::pair<int, int> thumbnail, preview;
    } cases[] = {
        {48, 30, {48, 30}, {48, 30}},
        {3200, 1600, {96, 48}, {1600, 800}},
        {10000, 20, {96, 1}, {1600, 3}}, // the short side held at 1
        {96, 96, {96, 96}, {96, 96}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AttachmentReader::scaledSize(c.width, c.height, 96), c.thumbnail)
            << c.width << "x" << c.height;
        EXPECT_EQ(AttachmentReader::scaledSize(c.width, c.height, 1600), c.preview);
    }
    EXPECT_FALSE(AttachmentReader::scaledSize(0, 10, 96));

    // The copies made of a real picture are PNGs of those sizes.
    const auto read = AttachmentReader::readImage(bytesOf(pngBytes(3200, 1600)));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isImage);
    EXPECT_EQ(sizeOf(read->thumbnail), (std::pair{96, 48}));
    EXPECT_EQ(sizeOf(read->preview), (std::pair{1600, 800}));
    EXPECT_EQ(read->text, "Uploaded image with no recognized text.");
}

TEST(AttachmentReaderTest, ThePicturesTextGoesWithItAndAnyTypeOfFileNameCounts) {
    TestEnvironment env;
    const auto picture = env.tmp() / "sign.dat"; // a picture by its contents, whatever its name
    const std::string command = "convert -size 900x160 xc:white -font DejaVu-Sans -pointsize 40 -fill black "
                                "-annotate +30+95 'Harbour lights open at nine' png:'" +
                                picture.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "ImageMagick draws the picture";
    const auto read = AttachmentReader::readFile(picture);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isImage);
    EXPECT_EQ(read->text, "Uploaded image OCR text:\nHarbour lights open at nine");
    EXPECT_EQ(sizeOf(read->thumbnail), (std::pair{96, 17}));
}

TEST(AttachmentReaderTest, APictureTooLargeToHoldIsRefusedBeforeItsPixelsAreMade) {
    // A header claiming 60 million pixels (240 MB once decoded), no pixels.
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    for (std::uint32_t side : {10000u, 6000u})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += static_cast<char>((side >> shift) & 0xFF);
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    appendChunk(png, "IEND", "");
    LogCapture log;
    EXPECT_FALSE(AttachmentReader::readImage(bytesOf(png)));
    EXPECT_NE(log.text().find("more pixels than the limit"), std::string::npos) << log.text();
}

} // namespace

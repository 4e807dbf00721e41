/*
 * Turns a file or encoded image bytes into an Attachment, or into a Refusal giving the reason.
 * readFile loads the bytes under the size limit and branches on the guessed content type: an image
 * goes to readImage, which decodes it once and takes the recognised text, the thumbnail and the
 * preview from that one Image, while other content goes through normalizedText. A Refusal passes
 * back as the error of the expected value, and refusalSentence words it for the user. Nothing is
 * kept between calls.
 */
#include "services/assistant/context/AttachmentReader.h"

#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/TextPattern.h"
#include "platform/UnicodeText.h"
#include "services/assistant/context/ImageTextRecognizer.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr const char* logCategory = "Kivo";

using Refusal = AttachmentReader::Refusal;

// The file's bytes, never more than the limit: special files (FIFOs,
// devices, sockets) are not opened for reading at all, since a read of one
// may never end.
tl::expected<Bytes, Refusal> readRegularFile(const std::filesystem::path& file) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could tell what it
    // is. O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
    // descriptor out of programs executed meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Log::failure("attach a file", "it cannot be opened");
        return tl::unexpected(Refusal::cannotRead);
    }
    // Closes the descriptor on each way out below, early refusals included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks the open descriptor, not the path, so the type and size checked belong to the very file
    // that is read, even if the path is replaced in between.
    if (::fstat(fd, &info) != 0) {
        Log::failure("attach a file", "it cannot be read");
        return tl::unexpected(Refusal::cannotRead);
    }
    if (!S_ISREG(info.st_mode)) {
        Log::failure("attach a file", "it is not a regular file");
        return tl::unexpected(Refusal::notRegularFile);
    }
    // Refuses an oversized file before reading a byte. The reported size is only a first check,
    // since the loop below counts what really arrives.
    if (static_cast<std::uint64_t>(info.st_size) > AttachmentReader::byteLimit) {
        Log::failure("attach a file", "it is larger than the limit");
        return tl::unexpected(Refusal::tooLarge);
    }
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[64 * 1024];
    // A file that grows while it is read is stopped at the limit all the same.
    while (bytes.size() <= AttachmentReader::byteLimit) {
        // With exactly byteLimit bytes held, the loop reads once more: a count of 0 means the file
        // fits, while further bytes end the loop and lead to tooLarge.
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            // A signal came before any byte did, so the same read is simply asked for again.
            if (errno == EINTR)
                continue;
            Log::failure("attach a file", "it cannot be read");
            return tl::unexpected(Refusal::cannotRead);
        }
        if (count == 0)
            return bytes;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    Log::failure("attach a file", "it is larger than the limit");
    return tl::unexpected(Refusal::tooLarge);
}

// Guesses from the name and the bytes together. When no type or no MIME type comes back, the file
// counts as not an image and is tried as text.
bool isImageType(const std::filesystem::path& file, const Bytes& bytes) {
    gboolean uncertain = FALSE;
    GLibString type(g_content_type_guess(file.filename().c_str(), bytes.data(), bytes.size(), &uncertain));
    if (!type)
        return false;
    GLibString mime(g_content_type_get_mime_type(type.get()));
    return mime && g_str_has_prefix(mime.get(), "image/");
}

} // namespace

AttachmentReader::Read AttachmentReader::readFile(const std::filesystem::path& file) {
    auto bytes = readRegularFile(file);
    if (!bytes)
        return tl::unexpected(bytes.error());
    if (isImageType(file, *bytes))
        return readImage(*bytes);
    // Whatever is not an image is tried as text, so a binary file usually ends here as
    // nothingToAttach because it is not valid UTF-8.
    auto text = normalizedText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!text)
        return tl::unexpected(Refusal::nothingToAttach);
    return Attachment{std::move(*text), std::nullopt, std::nullopt, false};
}

// An empty Image stands for both kinds of failure, so the flag is what separates a picture that is
// too big, which the user hears about, from one that does not decode.
AttachmentReader::Read AttachmentReader::readImage(const Bytes& data) {
    bool tooManyPixels = false;
    const Image image = decodedImage(data, &tooManyPixels);
    if (!image)
        return tl::unexpected(tooManyPixels ? Refusal::tooManyPixels : Refusal::nothingToAttach);
    // A picture without readable text is still attached, since the sentence is made either way. A
    // scaledPNG that fails leaves out only its own picture.
    return Attachment{recognizedTextSentence(ImageTextRecognizer::recognizedText(image)),
                      scaledPNG(image, thumbnailSide), scaledPNG(image, previewSide), true};
}

// The figures in these sentences are written out, not taken from byteLimit and pixelLimit, so
// changing a limit means changing its sentence too.
std::optional<std::string> AttachmentReader::refusalSentence(Refusal refusal, const std::string& name) {
    switch (refusal) {
    case Refusal::cannotRead:
        return tr("“{name}” can’t be read. Check that you may open it, then attach it again.",
                  {{"name", name}});
    case Refusal::notRegularFile:
        return tr("“{name}” can’t be attached: only files can, not folders, devices or pipes.",
                  {{"name", name}});
    case Refusal::tooLarge:
        return tr("“{name}” is larger than 20 MB, the most Kivo reads. Attach a smaller file.",
                  {{"name", name}});
    case Refusal::tooManyPixels:
        return tr("“{name}” has more than 50 million pixels, the most Kivo reads. Attach a smaller picture.",
                  {{"name", name}});
    case Refusal::nothingToAttach:
        break;
    }
    return std::nullopt;
}

std::optional<std::string> AttachmentReader::normalizedText(std::string_view text) {
    // Given a length, GLib also rejects zero bytes inside the text, not only malformed sequences.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::nullopt;
    // White space is collapsed and trimmed before the cut, so padding uses up none of the
    // character limit.
    auto normalized = UnicodeText::prefixCharacters(
        UnicodeText::trimmingWhitespaceAndNewlines(TextPattern::singleSpaced(text)), textCharacterLimit);
    if (normalized.empty())
        return std::nullopt;
    return normalized;
}

std::string AttachmentReader::recognizedTextSentence(const std::optional<std::string>& recognized) {
    if (recognized) {
        auto text = UnicodeText::trimmingWhitespaceAndNewlines(*recognized);
        if (!text.empty())
            return "Uploaded image OCR text:\n" + text;
    }
    return "Uploaded image with no recognized text.";
}

std::optional<std::pair<int, int>> AttachmentReader::scaledSize(int width, int height, int limit) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // One scale for both sides keeps the proportions: 4000 by 3000 at limit 96 gives 0.024, hence
    // 96 by 72.
    const double scale = double(limit) / double(std::max(width, height));
    if (scale >= 1)
        return std::pair{width, height};
    // Rounding could bring the short side of a thin image to 0: 5000 by 10 at limit 96 gives
    // 0.192, which is raised to 1.
    auto side = [scale](int length) { return std::max(1, static_cast<int>(std::lround(length * scale))); };
    return std::pair{side(width), side(height)};
}

std::optional<Bytes> AttachmentReader::scaledPNG(const Image& image, int limit) {
    if (!image)
        return std::nullopt;
    const auto size =
        scaledSize(gdk_pixbuf_get_width(image.get()), gdk_pixbuf_get_height(image.get()), limit);
    if (!size)
        return std::nullopt;
    // An image already small enough is encoded as it is, through a second reference, without
    // resampling.
    GObjectRef<GdkPixbuf> scaled = GObjectRef<GdkPixbuf>::ref(image.get());
    if (size->first != gdk_pixbuf_get_width(image.get()) ||
        size->second != gdk_pixbuf_get_height(image.get()))
        scaled = GObjectRef<GdkPixbuf>::adopt(
            gdk_pixbuf_scale_simple(image.get(), size->first, size->second, GDK_INTERP_HYPER));
    // Scaling returns null when there is no memory for the new pixels.
    if (!scaled)
        return std::nullopt;
    gchar* buffer = nullptr;
    gsize length = 0;
    GLibError error;
    if (!gdk_pixbuf_save_to_buffer(scaled.get(), &buffer, &length, "png", error.out(), nullptr)) {
        error.log(Log::Level::error, logCategory, "encode an attached image");
        return std::nullopt;
    }
    // Takes over the buffer GdkPixbuf allocated, so it is released after the bytes have been
    // copied into the result.
    GLibString owned(buffer);
    return Bytes(reinterpret_cast<const std::uint8_t*>(buffer),
                 reinterpret_cast<const std::uint8_t*>(buffer) + length);
}

Image AttachmentReader::decodedImage(const Bytes& data, bool* tooManyPixels) {
    GObjectRef<GdkPixbufLoader> loader = GObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    bool tooLarge = false;
    g_signal_connect(loader.get(), "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader* loader, int width, int height, gpointer flag) {
                         // Widened to 64 bits before multiplying, since 50000 by 50000 would
                         // overflow an int. Exactly 50 million pixels, such as 10000 by 5000,
                         // still pass.
                         if (std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) <=
                             pixelLimit)
                             return;
                         *static_cast<bool*>(flag) = true;
                         // No size: the loader stops before it makes the pixels.
                         gdk_pixbuf_loader_set_size(loader, 0, 0);
                     }),
                     &tooLarge);
    // Fed piece by piece, so that a picture too large to hold is refused
    // once its header has told its size.
    constexpr std::size_t piece = 64 * 1024;
    // Remembered apart from the result of closing, because a loader whose write failed may still
    // report a successful close.
    bool failed = false;
    for (std::size_t at = 0; at < data.size() && !tooLarge && !failed; at += piece) {
        GLibError error;
        if (!gdk_pixbuf_loader_write(loader.get(), data.data() + at, std::min(piece, data.size() - at),
                                     error.out())) {
            if (!tooLarge)
                error.log(Log::Level::warning, logCategory, "decode an attached image");
            failed = true;
        }
    }
    GLibError closing;
    // Closing is required before the loader is released, and it also reports data that ended too
    // early.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), closing.out());
    // Tested first: refusing the size can make the write or the close fail as well, and that must
    // not pass for a broken image.
    if (tooLarge) {
        Log::failure("attach an image", "it has more pixels than the limit");
        if (tooManyPixels)
            *tooManyPixels = true;
        return {};
    }
    if (failed)
        return {};
    if (!closed) {
        closing.log(Log::Level::warning, logCategory, "decode an attached image");
        return {};
    }
    // The loader owns this pixbuf. Applying the orientation returns a new reference, which
    // outlives the loader.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf)
        return {};
    // Photographs stand the way their camera says.
    return adoptImage(gdk_pixbuf_apply_embedded_orientation(pixbuf));
}

} // namespace orvane

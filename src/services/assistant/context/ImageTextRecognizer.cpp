#include "services/assistant/context/ImageTextRecognizer.h"

#include "platform/DetachedTask.h"
#include "platform/Log.h"
#include "platform/TextPattern.h"
#include "platform/UnicodeText.h"

#include <glib.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace orvane {

namespace {

// Loading the language model takes longer than reading a screenful, so one
// engine serves the process, one image at a time. Never freed: a worker may
// still be reading while the process exits.
struct Engine {
    std::mutex mutex;
    tesseract::TessBaseAPI* api = nullptr;
    bool failed = false;
};

Engine& engine() {
    static Engine* shared = new Engine();
    return *shared;
}

// Callers hold the engine's mutex.
tesseract::TessBaseAPI* readyEngine(Engine& shared) {
    if (shared.api || shared.failed)
        return shared.api;
    auto* api = new tesseract::TessBaseAPI();
    if (api->Init(nullptr, "eng", tesseract::OEM_DEFAULT) != 0) {
        Log::failure("start text recognition", "the English language data of tesseract is not installed");
        delete api;
        shared.failed = true;
        return nullptr;
    }
    // Tesseract's own messages (resolution estimates and the like) are noise here.
    api->SetVariable("debug_file", "/dev/null");
    api->SetPageSegMode(tesseract::PSM_AUTO);
    shared.api = api;
    return api;
}

// 8-bit grey levels, transparent pixels shown over white as a page would be.
std::vector<unsigned char> greyLevels(GdkPixbuf* pixbuf, int& width, int& height) {
    width = gdk_pixbuf_get_width(pixbuf);
    height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (width <= 0 || height <= 0 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3 ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB)
        return {};
    const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf) && channels >= 4;
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<unsigned char> grey(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        unsigned char* out = grey.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const guint8* p = row + static_cast<std::ptrdiff_t>(x) * channels;
            unsigned luma = (299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u;
            if (hasAlpha)
                luma = (luma * p[3] + 255u * (255u - p[3])) / 255u;
            out[x] = static_cast<unsigned char>(luma);
        }
    }
    return grey;
}

std::vector<std::string> recognizedLines(const unsigned char* grey, int width, int height) {
    // Tesseract asks OpenMP for a fixed team of threads whose waits spin; on a
    // busy machine that made a screenful take seconds instead of a fraction
    // of one. Teams sized to the idle cores (one when there are none) keep it
    // fast either way.
    omp_set_dynamic(1);
    Engine& shared = engine();
    std::lock_guard lock(shared.mutex);
    tesseract::TessBaseAPI* api = readyEngine(shared);
    if (!api)
        return {};
    api->SetImage(grey, width, height, 1, width);
    // Screens are about 96 dots an inch; without a figure tesseract guesses.
    api->SetSourceResolution(96);
    std::vector<std::string> lines;
    if (api->Recognize(nullptr) == 0) {
        const int shortest = static_cast<int>(std::ceil(height * ImageTextRecognizer::minimumTextHeight));
        std::unique_ptr<tesseract::ResultIterator> line(api->GetIterator());
        if (line) {
            do {
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) ||
                    bottom - top < shortest)
                    continue;
                std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (text)
                    lines.emplace_back(text.get());
            } while (line->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api->Clear();
    return lines;
}

} // namespace

std::optional<std::string> ImageTextRecognizer::joinedLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const auto& line : lines) {
        std::string clean = UnicodeText::trimmingWhitespaceAndNewlines(TextPattern::singleSpaced(line));
        if (clean.empty())
            continue;
        if (!joined.empty())
            joined += '\n';
        joined += clean;
    }
    joined = UnicodeText::trimmingWhitespaceAndNewlines(joined);
    if (joined.empty())
        return std::nullopt;
    return UnicodeText::prefixCharacters(joined, characterLimit);
}

std::optional<std::string> ImageTextRecognizer::recognizedText(const Image& image) {
    if (!image)
        return std::nullopt;
    int width = 0, height = 0;
    const auto grey = greyLevels(image.get(), width, height);
    if (grey.empty())
        return std::nullopt;
    return joinedLines(recognizedLines(grey.data(), width, height));
}

void ImageTextRecognizer::recognizeText(Image image,
                                        std::function<void(std::optional<std::string>)> completion) {
    DetachedTask::run<std::optional<std::string>>(
        TaskPriority::userInitiated, [image = std::move(image)] { return recognizedText(image); },
        std::move(completion));
}

} // namespace orvane

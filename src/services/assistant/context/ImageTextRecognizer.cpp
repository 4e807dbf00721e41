#include "services/assistant/context/ImageTextRecognizer.h"

#include "platform/DetachedTask.h"
#include "platform/Log.h"
#include "platform/TextPattern.h"
#include "platform/UnicodeText.h"

#include <dlfcn.h>
#include <glib.h>
#include <tesseract/capi.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace orvane {

namespace {

// Tesseract, with the libraries it brings (curl, TLS, archive and image
// readers, OpenMP), is loaded when text is first read: linked in, loading
// and relocating them held back every start of the program.
struct Library {
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit3) init = nullptr;
    decltype(&TessBaseAPISetVariable) setVariable = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    decltype(&TessResultIteratorGetPageIteratorConst) pageIterator = nullptr;
    decltype(&TessPageIteratorBoundingBox) boundingBox = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) text = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    // OpenMP's, from the runtime tesseract itself loads.
    void (*setDynamic)(int) = nullptr;
};

// Kept loaded for the process once found; none when it is not installed.
const Library* loadedLibrary() {
    static const Library* const library = []() -> const Library* {
        void* handle = dlopen(ORVANE_TESSERACT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            Log::failure("start text recognition", reason ? reason : ORVANE_TESSERACT_LIBRARY);
            return nullptr;
        }
        auto* found = new Library();
        bool complete = true;
        auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            complete = complete && function;
        };
        bind(found->create, "TessBaseAPICreate");
        bind(found->destroy, "TessBaseAPIDelete");
        bind(found->init, "TessBaseAPIInit3");
        bind(found->setVariable, "TessBaseAPISetVariable");
        bind(found->setPageSegMode, "TessBaseAPISetPageSegMode");
        bind(found->setImage, "TessBaseAPISetImage");
        bind(found->setSourceResolution, "TessBaseAPISetSourceResolution");
        bind(found->recognize, "TessBaseAPIRecognize");
        bind(found->iterator, "TessBaseAPIGetIterator");
        bind(found->clear, "TessBaseAPIClear");
        bind(found->pageIterator, "TessResultIteratorGetPageIteratorConst");
        bind(found->boundingBox, "TessPageIteratorBoundingBox");
        bind(found->text, "TessResultIteratorGetUTF8Text");
        bind(found->deleteText, "TessDeleteText");
        bind(found->next, "TessResultIteratorNext");
        bind(found->deleteIterator, "TessResultIteratorDelete");
        bind(found->setDynamic, "omp_set_dynamic");
        if (!complete) {
            Log::failure("start text recognition",
                         std::string(ORVANE_TESSERACT_LIBRARY) + " lacks a function");
            delete found;
            dlclose(handle);
            return nullptr;
        }
        return found;
    }();
    return library;
}

// Loading the language model takes longer than reading a screenful, so one
// engine serves the process, one image at a time. Never freed: a worker may
// still be reading while the process exits.
struct Engine {
    std::mutex mutex;
    TessBaseAPI* api = nullptr;
    bool failed = false;
};

Engine& engine() {
    static Engine* shared = new Engine();
    return *shared;
}

// Callers hold the engine's mutex.
TessBaseAPI* readyEngine(const Library& tess, Engine& shared) {
    if (shared.api || shared.failed)
        return shared.api;
    TessBaseAPI* api = tess.create();
    if (tess.init(api, nullptr, "eng") != 0) {
        Log::failure("start text recognition", "the English language data of tesseract is not installed");
        tess.destroy(api);
        shared.failed = true;
        return nullptr;
    }
    // Tesseract's own messages (resolution estimates and the like) are noise here.
    tess.setVariable(api, "debug_file", "/dev/null");
    tess.setPageSegMode(api, tesseract::PSM_AUTO);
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
    const Library* tess = loadedLibrary();
    if (!tess)
        return {};
    // Tesseract asks OpenMP for a fixed team of threads whose waits spin; on a
    // busy machine that made a screenful take seconds instead of a fraction
    // of one. Teams sized to the idle cores (one when there are none) keep it
    // fast either way.
    tess->setDynamic(1);
    Engine& shared = engine();
    std::lock_guard lock(shared.mutex);
    TessBaseAPI* api = readyEngine(*tess, shared);
    if (!api)
        return {};
    tess->setImage(api, grey, width, height, 1, width);
    // Screens are about 96 dots an inch; without a figure tesseract guesses.
    tess->setSourceResolution(api, 96);
    std::vector<std::string> lines;
    if (tess->recognize(api, nullptr) == 0) {
        const int shortest = static_cast<int>(std::ceil(height * ImageTextRecognizer::minimumTextHeight));
        std::unique_ptr<TessResultIterator, decltype(tess->deleteIterator)> line(tess->iterator(api),
                                                                                 tess->deleteIterator);
        if (line) {
            do {
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!tess->boundingBox(tess->pageIterator(line.get()), tesseract::RIL_TEXTLINE, &left, &top,
                                       &right, &bottom) ||
                    bottom - top < shortest)
                    continue;
                std::unique_ptr<char, decltype(tess->deleteText)> text(
                    tess->text(line.get(), tesseract::RIL_TEXTLINE), tess->deleteText);
                if (text)
                    lines.emplace_back(text.get());
            } while (tess->next(line.get(), tesseract::RIL_TEXTLINE));
        }
    }
    tess->clear(api);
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
